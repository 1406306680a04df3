#pragma once

#include "engine/tools/KivPaintTool.h"

#include <memory>

class KivDrawableMerger;
class KivImage3;

// The paint tool the brush preview paints with off-screen. Never shown in the
// tool bar and never activated by the user; it asks nothing of the active
// layer, and the preview switches its hard edges on or off before it paints.
class KivBrushPreviewTool : public KivPaintTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::BrushPreview); }
    qint64 toolpack() const override { return 1; }
    std::optional<QString> iconName() const override { return std::nullopt; }
    std::optional<QString> cursorName() const override { return std::nullopt; }
    std::optional<QString> controllerName() const override { return std::nullopt; }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool isBrushPreviewTool() const override { return true; }

    bool forceHardEdge() const { return forceHardEdge_; }
    void setForceHardEdge(bool force) { forceHardEdge_ = force; }
    bool hardEdge() const override { return forceHardEdge_; }

    // Paints the brush's preview stroke on the preview document's drawable with
    // a new preview tool at flow, opacity and normal blending of 1, the
    // randomizers seeded 1234 and 5678, the tip limited to the stroke's tip size
    // and in grey 0.8 (or, with the brush's "showColoredPreview", the active
    // tool's colour, else a blue); the brush's tip is left as it was. False
    // without a brush tip or a stroke drawable. The document installs it as
    // its brush-preview painter through `registerClasses`.
    static bool paintPreview(KivImage3& image, const std::shared_ptr<KivDrawableMerger>& drawable,
                             KivPresetItem& brush, bool allowHardEdge);
    // Appends the preview stroke of a document of the size to the path as
    // bezier nodes, each the next one's out point, with its full length and
    // initial direction.
    static void addPreviewStroke(KivPaintPath& path, CGSize size);

protected:
    friend class KivPresetItem;
    KivBrushPreviewTool() = default;

private:
    bool forceHardEdge_ = false;
};
