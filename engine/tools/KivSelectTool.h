#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"

#include <array>

// The base of the selection tools. Its "combineMode" says how the next shape
// combines with the selection and reaches the mask at the end of every
// gesture. In New mode a touch that starts on a selected pixel drags the
// selection instead of drawing: the ants follow the finger (snapped to guides
// by the selection's corners, edges and centre, held to one axis with Shift,
// kept inside the document) and the mask moves once, when the gesture ends.
// A double tap deselects.
class KivSelectTool : public KivTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static const QString CombineModeKey;  // "combineMode"

    std::optional<QString> iconName() const override { return QStringLiteral("ToolSelection"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSelectionIcon"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVSelectToolController"); }
    qint64 toolpack() const override { return 6; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return 0; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    float minStylusDistanceForMoveEvent() const override { return 5.0f; }

    void activate() override;
    void deactivate() override;
    bool doubleTapAction() override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

    // YES when the touch draws a new shape, NO when it drags the selection;
    // with the begin event it decides, with none it repeats the decision.
    bool canSelectWithBeginEvent(const KivEvent* event);
    bool selectingInProgress() const { return selectingInProgress_; }
    void setSelectingInProgress(bool inProgress) { selectingInProgress_ = inProgress; }
    bool movingSelection() const { return movingSelection_; }
    // A gesture that never moved and ended this close to its start is a tap (screen points).
    bool isTapWithEndEvent(const KivEvent& event) const;
    CGPoint movingSnappedDelta() const { return movingSnappedDelta_; }

    // The drag offset as applied: one axis dropped with Shift (x on a tie),
    // rounded half away from zero, then held so the bounds stay inside the
    // document, the left and top limits first.
    static CGPoint constrainedDelta(CGPoint delta, bool shift, CGRect initialBounds, CGSize documentSize);
    // The nine points that snap during a drag: four corners, then the left,
    // right, top and bottom edges and the centre (at whole midpoints).
    static std::array<CGPoint, 9> movingHandlePoints(CGRect bounds);

protected:
    friend class KivPresetItem;
    KivSelectTool() = default;
    void buildProperties() override;
    // The offset the selection shows while dragged; subclasses move their handles.
    virtual void selectionWasMovedWithDelta(CGPoint delta) { (void)delta; }

private:
    void applyMovingDelta();
    void applyDeltaIfNecessary();
    void updateSnappedDelta();
    void updateInfo();
    void resetDeltas();

    bool movingSelection_ = false;
    bool selectingInProgress_ = false;
    CGPoint movingDelta_{};
    CGPoint movingSnappedDelta_{};
    CGRect movingInitialBounds_{};
};
