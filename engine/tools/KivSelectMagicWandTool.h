#pragma once

#include "engine/tools/KivSelectTool.h"

// Selects, where the finger lifts, the area whose colour is within "tolerance"
// of the colour under it: in the selected layers or all of them ("sample" 1 or
// 2), only the connected area or the whole document ("contiguous"), with hard,
// anti-aliased or smart edges ("edge" 1 to 3). Undo step "Magic Wand".
class KivSelectMagicWandTool : public KivSelectTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::SelectMagicWand); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolSelectMagicWand"); }
    std::optional<QString> controllerName() const override {
        return QStringLiteral("MVSelectMagicWandToolController");
    }

    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

protected:
    friend class KivPresetItem;
    KivSelectMagicWandTool() = default;
    void buildProperties() override;
};
