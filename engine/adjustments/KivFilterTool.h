#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

// The tool active while a filter is edited: it draws nothing, names the
// filter's panel and title for the dock, switches the preview, and cancels the
// edit when another tool takes over. "Apply Last Filter" is titled from it.
class KivFilterTool : public KivTool {
public:
    static const KivToolClass& itemClass();
    static void registerClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Filter); }
    qint64 toolpack() const override { return 1; }
    int requiredLayerMode() const override { return 1; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool saveAllowedWhenActive() const override { return false; }
    bool iOSFullscreen() const override { return true; }
    bool usesBigDock() const override { return true; }
    int drawableMode() const override { return 1; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    std::optional<QString> controllerName() const override;
    void activate() override { KivTool::activate(); }
    void deactivate() override;

    // The preview switch of the panel: held down, the layer shows its own pixels.
    bool supportsPreview() const;
    void hideFilterPreview();
    void showFilterPreview();

    // The running filter's name, "???" when none runs.
    QString filterName() const;
    // "Apply Last Filter" before any filter, else the last filter's title.
    QString lastFilterName() const;

protected:
    friend class KivPresetItem;
    KivFilterTool() = default;
};
