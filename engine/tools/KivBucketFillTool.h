#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

class KivBucketDrawable;

// Fills, where the finger lifts, the area around the point whose colour is
// close to the tapped pixel's, through the active layer's bucket drawable. The
// settings are copied into the drawable only when a fill starts; a lift outside
// the image does nothing. The undo step is titled with the tool's name.
class KivBucketFillTool : public KivTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::BucketFill); }
    qint64 toolpack() const override { return 7; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolBucket"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPaintIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVBucketFillToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Fill); }
    QString drawableClass() const override { return QStringLiteral("KivBucketDrawable"); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Raster); }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return true; }
    bool fingerAllowedInPencilOnlyMode() const override { return false; }

    void activate() override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    // Copies the settings into the drawable, titles its commit with the tool's
    // name and fills from the document point. False when it could not fill
    // (no drawable, no pattern, or refused by the storage limits, with an alert).
    bool bucketFill(CGPoint location);

protected:
    friend class KivPresetItem;
    KivBucketFillTool() = default;
    void buildProperties() override;
    // Whether the lift at the document point lies inside the active image.
    static bool isInsideImage(CGPoint location);
    // Copies the tool's settings into the drawable; false when it cannot fill.
    virtual bool updateParametersOfDrawable(KivBucketDrawable& drawable);
};
