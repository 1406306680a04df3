#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <functional>
#include <memory>

class KivGuideline;
class KivImage3;

// Moves what is selected in the active document by dragging or with the arrow
// keys: the selected layers (a group with its layers) together with the
// selection mask, or the selected part of a single raster layer when the drag
// starts on a selected pixel. It can duplicate what it moves, pick the layer
// or top-level group under the touch first, drag the user's guidelines (one
// released over its ruler band is deleted), and snaps the moved bounds to the
// guidelines and the dynamic guides through nine probes: the corners, the
// edge middles and the centre of the bounds. Shift held alone holds a drag to
// one axis. Main thread only.
class KivMoveTool : public KivTool {
public:
    enum Mode : int { Pick = 1, Move = 2, PickLayerAndMove = 3, PickTopGroupAndMove = 4 };
    // The hardware key codes of the arrows.
    enum KeyCode : int { UpKey = 126, DownKey = 125, RightKey = 124, LeftKey = 123 };
    // How near a touch or the pointer picks a guideline, in screen points.
    static constexpr double GuidelinePickRadius = 16.0;

    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    std::optional<QString> iconName() const override { return QStringLiteral("ToolMove"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolMoveCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVMoveToolController"); }
    qint64 toolpack() const override { return 2; }
    qint64 type() const override { return static_cast<qint64>(KivToolType::Move); }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool snapToDynamicGuides() const override { return true; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    bool forceShowingDynamicGuidelines() const override { return showingLayerBounds_; }

    // Sizes of every layer stay locked while the tool is active.
    void activate() override;
    void deactivate() override;
    // In "Move" mode the selected layers must be movable and none position-locked;
    // a refusal posts its alert. The picking modes always accept.
    bool isCorrectLayerSelectedForTool() const override;
    bool doubleTapAction() override;

    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void rightMouseEvent(const std::shared_ptr<KivEvent>& event) override;
    void keyCommandFlagChanged() override;
    QVariantList keyCommands() const override;
    // The eight arrow commands [key, modifier, title]: "Move Up", "Move Up More" with Shift, and so on.
    static QVariantList arrowKeyCommands();
    // The arrows nudge by one pixel, by ten with Shift.
    bool keyDown(int key) override;

    int mode() const;
    // The "duplicate" option, or Option held.
    bool duplicate() const;
    // Asks for the list of layers under the event to pick one from: the request's
    // object is a list of {"identifier", "name"} maps, topmost first.
    void showLayersToPickWithEvent(const std::shared_ptr<KivEvent>& event);
    // Moves what would be moved by the delta as one step (scaled up below zoom 0.9).
    void moveWithDelta(CGPoint delta);
    void moveUp() { moveWithDelta({0, -1}); }
    void moveUpMore() { moveWithDelta({0, -10}); }
    void moveDown() { moveWithDelta({0, 1}); }
    void moveDownMore() { moveWithDelta({0, 10}); }
    void moveRight() { moveWithDelta({1, 0}); }
    void moveRightMore() { moveWithDelta({10, 0}); }
    void moveLeft() { moveWithDelta({-1, 0}); }
    void moveLeftMore() { moveWithDelta({-10, 0}); }

    // Whether the dragged guideline is over the canvas rather than its ruler band.
    bool mouseOnCanvas(const KivEvent& event) const;
    bool movingLayerPart() const { return movingLayerPart_; }
    CGPoint snappedDelta() const { return snappedDelta_; }
    CGRect movingBounds() const;
    const std::shared_ptr<KivGuideline>& guidelineBelowMouse() const { return guidelineBelowMouse_; }

    // The offset the bounds move by: the probe that snaps best (two axes before
    // one, 0.51 pixel ahead) gives it, else the raw delta; Shift keeps the larger
    // component only (equal ones keep y); rounded half away from zero.
    static CGPoint snappedDeltaFor(CGPoint delta, CGRect bounds, bool shift,
                                   const std::function<CGSize(CGPoint)>& snappingDistance,
                                   const std::function<CGPoint(CGPoint)>& snappedLocation);

protected:
    friend class KivPresetItem;
    KivMoveTool() = default;
    void buildProperties() override;

private:
    void updateSnappedDelta();
    void updateInfo(const KivEvent* event);
    void prepareDynamicGuides(const std::shared_ptr<KivImage3>& image, bool forGuideline) const;
    void endGuidelineGesture(const std::shared_ptr<KivEvent>& event);

    bool movingLayerPart_ = false;
    bool movingLayerPartDuplicate_ = false;
    CGPoint delta_{};
    CGPoint snappedDelta_{};
    CGRect movingInitialBounds_ = CGRectNull;
    std::shared_ptr<KivGuideline> guidelineBelowMouse_;
    std::shared_ptr<KivGuideline> draggedGuideline_;
    bool showingLayerBounds_ = false;
};
