#pragma once

#include "engine/properties/KivActionTarget.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "platform/Color.h"

#include <QImage>

#include <optional>
#include <vector>

class KivObserver;
class Notification;

// Picks a colour from the image for every tool that uses one. While the finger
// or stylus is down the cursor is a loupe (a ring in the sampled colour, or the
// pixels around the point magnified) and the info bar shows the colour's
// components; the colour reaches the tools when the touch ends. The canvas's
// Option-key eyedropper uses the same tool with both cursor flags set.
class KivEyedropperTool : public KivTool, public KivActionTarget {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static const QString AddPresetItemAction;  // "addPresetItem"
    // Where nothing has been sampled since activation.
    static constexpr CGPoint kNoLocation = CGPoint{-999999, -999999};
    // The cursor image's side in points.
    static constexpr int kCursorSide = 126;

    qint64 type() const override { return static_cast<qint64>(KivToolType::Eyedropper); }
    qint64 toolpack() const override { return 12; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolEyedropper"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPanIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVEyedropperToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return 0; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return true; }
    bool receiveBeginEventWithoutMoving() const override { return true; }
    bool longTapEyedropper() const override { return false; }
    CGPoint eventOffsetInScreenSpace() const override { return iosCursorOffset_; }
    CGPoint IOSCursorOffsetInScreenSpace() const override { return iosCursorOffset_; }

    void activate() override;
    void deactivate() override;
    void performAction(const QString& actionName) override;

    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override;

    // Samples the colour and the loupe's area, unless the point has not moved.
    void updateSampleColorWithEvent(KivEvent& event);
    // The colour under the event, of the active layer alone with "sample" 1.
    void sampleColorWithEvent(KivEvent& event);
    // The event's document location at the eyedropper offset.
    CGPoint sampledLocationFromEvent(KivEvent& event);
    // Shows the sampled colour's components in the info bar.
    void updateInfo();
    // The loupe as the tool's cursor, when there is a colour to show.
    void updateCursor() override;
    // Adds the tool's colour to the current group of the colour library.
    void addPresetItem();
    void canvasTransformChanged(const Notification& notification);

    // The loupe: a ring in the colour, or (with the zoomed-eyedropper setting)
    // the area's pixels magnified in a circle; a null image without a colour or area.
    static QImage cursorImageWithColor(const std::optional<Color>& color, const std::vector<Color>& area);
    // How many pixels across the loupe shows at so many points per document
    // pixel: 25 up to 4.1, then fewer and larger, always odd, at least 3.
    static int loupeSideForPointsPerPixel(float pointsPerPixel);

    const std::optional<Color>& sampledColor() const { return sampledColor_; }
    CGPoint sampledLocation() const { return sampledLocation_; }
    const std::vector<Color>& sampleArea13x13() const { return sampleArea13x13_; }
    bool bigCursor() const { return bigCursor_; }
    void setBigCursor(bool big) { bigCursor_ = big; }
    bool dontResetCursorInEndEvent() const { return dontResetCursorInEndEvent_; }
    void setDontResetCursorInEndEvent(bool keep) { dontResetCursorInEndEvent_ = keep; }

protected:
    friend class KivPresetItem;
    KivEyedropperTool() = default;
    void buildProperties() override;

private:
    void sampleColorAtLocation(CGPoint location);

    std::optional<Color> sampledColor_;
    CGPoint sampledLocation_ = kNoLocation;
    bool bigCursor_ = false;
    bool dontResetCursorInEndEvent_ = false;
    std::shared_ptr<KivObserver> canvasTransformObserver_;
    std::vector<Color> sampleArea13x13_;
    CGPoint iosCursorOffset_ = CGPointMake(0, 0);
};
