#pragma once

#include "engine/tools/KivBucketFillTool.h"

class KivPatternItem;

// The bucket fill with the current pattern in place of the colour, always with
// anti-aliased edges. The fill runs once the "Please wait" alert is on screen,
// and the alert goes again whatever the fill's outcome.
class KivPatternBucketFillTool : public KivBucketFillTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::PatternBucketFill); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolPatternBucket"); }
    std::optional<QString> controllerName() const override {
        return QStringLiteral("MVPatternBucketFillToolController");
    }
    QString drawableClass() const override { return QStringLiteral("KivPatternBucketDrawable"); }
    bool needsColor() const override { return false; }
    bool needsPattern() const override { return true; }

    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

    // The pattern the tool fills with while its pattern object is not a
    // pattern the drawable can draw (until the pattern library provides one).
    void setFillPattern(const std::shared_ptr<KivPatternItem>& pattern) { fillPattern_ = pattern; }
    // The tool's pattern: its pattern object, else the one set on the tool,
    // else the default pattern; null when there is none.
    std::shared_ptr<KivPatternItem> currentPattern() const;

protected:
    friend class KivPresetItem;
    KivPatternBucketFillTool() = default;
    void buildProperties() override;
    bool updateParametersOfDrawable(KivBucketDrawable& drawable) override;

private:
    std::shared_ptr<KivPatternItem> fillPattern_;
};
