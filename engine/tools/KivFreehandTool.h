#pragma once

#include "engine/tools/KivTool.h"

#include "engine/brush/KivPaintPath.h"
#include "engine/brush/KivRandom.h"
#include "engine/properties/KivActionTarget.h"

#include "foundation/KivPrPoint.h"
#include "platform/CGRect.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class KivImageHelper;
class KivLineHelper;
class KivPaintNode;
class KivToolDrawable;
class MainTimer;

// The base of every brush-driven tool. It keeps the last samples of a stroke as
// curve nodes, pulls them along a smoothing string when the brush asks for
// smoothing, low-passes them, and paints each finished node at once on the
// active layer's drawable; at the end of a stroke it measures the last segment
// first so that the dabs know the stroke's full length, paints it, and commits
// the stroke as one undo step. It also paints the device's predicted samples
// and then forgets every trace of them, repeats dabs while a finger rests
// (airbrush), and changes the brush size from the keyboard. A tool that paints
// mirrored strokes shows the document's symmetry axis with handles to drag it.
// Main thread only.
class KivFreehandTool : public KivTool, public KivActionTarget {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // Brush drawing modes.
    enum DrawingMode : qint64 { Freehand = 1, Line = 2, Rectangle = 3, Ellipse = 4, Polygon = 5 };
    // Key codes of "[" and "]", and the key command modifier meaning none.
    static constexpr int DecreaseBrushSizeKey = 33;
    static constexpr int IncreaseBrushSizeKey = 30;
    static constexpr int NoModifierKeyCommand = 4;
    // The end of the stroke is not being painted yet.
    static constexpr float EndingNotStarted = 999999.0f;

    // The random sources of the main and the second tip. Setting one starts its
    // spacing (and for the main tip the stroke's length and start) afresh.
    const std::shared_ptr<KivRandom>& randomizer() const { return randomizer_; }
    void setRandomizer(const std::shared_ptr<KivRandom>& randomizer);
    const std::shared_ptr<KivRandom>& randomizer2() const { return randomizer2_; }
    void setRandomizer2(const std::shared_ptr<KivRandom>& randomizer);

    bool receiveBeginEventWithoutMoving() const override { return false; }
    int requiredLayerMode() const override { return 1; }
    bool snapToDynamicGuides() const override;
    void activate() override;
    void deactivate() override;
    void prepare() override;

    // Where prepare() sends its tips to the GPU (their smallest levels made and
    // uploaded ahead of the first dab): at once while no queue is set, else the
    // work goes to the queue, which runs it when it will. A start sets one so
    // that its first picture does not wait for tips nobody has used yet. The
    // work holds the tips weakly: a tip gone by then is skipped, and a tip not
    // prepared is still made ready by its first dab.
    using TipPreparationQueue = std::function<void(std::function<void()> work)>;
    static void setTipPreparationQueue(TipPreparationQueue queue);

    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithPredictedEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    bool revokeWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override;

    // The freehand mode.
    void freehandBeginWithEvent(const KivEvent& event);
    void freehandMoveWithEvent(const KivEvent& event);
    void freehandEndWithEvent(const std::shared_ptr<KivEvent>& event);
    void freehandPredictedMoveWithEvent(const KivEvent& event);

    // Paints the middle node of the window and shifts the window on.
    void paintPoints(bool stylus, bool touch3d);
    // Paints one node on the active drawable; airbrush 0 draws the node's
    // curve, 1 one dab of the main tip at its anchor, 2 one of the second tip.
    void paintNode(const std::shared_ptr<KivPaintNode>& node, bool stylus, bool touch3d, int airbrush);
    // The one place dabs are made and drawn: hands the stroke state to the
    // path, draws its dabs on `drawable` (when there is one, and not while the
    // end of the stroke is measured) and takes the carried state back.
    void paintPath(KivPaintPath& path, const std::shared_ptr<KivToolDrawable>& drawable);
    // One dab at the sample, for a tap.
    void drawDotWithEvent(const KivEvent& event);

    void startCalculatingFullLength();
    void endCalculatingFullLength();
    void savePaintPointsData();
    void restorePaintPointsData();
    bool isAddingLastSegment() const { return lastSegment_; }

    // Airbrush: a dab 0.125 s after the last one, then one every 1/15 s.
    virtual bool canStartAirbrushTimer() const;
    void startAirbrushTimerIfNecessary();
    void restartAirbrushTimerIfNecessary();
    void cancelAirbrushTimer();
    void airbrushTimerAction();
    bool airbrushTimerPending() const;

    // Brush size from the keyboard.
    QVariantList keyCommands() const override;
    bool keyDown(int key) override;
    void increaseBrushSize();
    void decreaseBrushSize();
    static int brushSizeIncrementStepForSize(int size);
    static int brushSizeDecrementStepForSize(int size);

    // Whether the tool draws mirrored strokes.
    virtual bool symmetryAllowed() const { return false; }
    // Hands the tool's and the brush's settings to the drawable before dabs are drawn.
    virtual void updateParametersOfDrawable(KivToolDrawable& drawable);
    // The off-screen tool that draws brush previews, which keeps no stroke start.
    virtual bool isBrushPreviewTool() const { return false; }

    // Shapes: lines, rectangles and ellipses follow one gesture as an outline;
    // a polygon gets a vertex with every touch and is finished by a touch on
    // its start dot (closed) or its end dot (open). When the finger lifts the
    // shape is painted as a chain of straight paths at full pressure and
    // committed as one undo step; a shape without length or area paints nothing.
    void lineBeginWithEvent(const KivEvent& event);
    void lineMoveWithEvent(const KivEvent& event);
    void lineEndWithEvent(const KivEvent& event);
    void rectangleBeginWithEvent(const KivEvent& event);
    void rectangleMoveWithEvent(const KivEvent& event);
    void rectangleEndWithEvent(const KivEvent& event);
    void ellipseBeginWithEvent(const KivEvent& event);
    void ellipseMoveWithEvent(const KivEvent& event);
    void ellipseEndWithEvent(const KivEvent& event);
    void polygonBeginWithEvent(const KivEvent& event);
    void polygonMoveWithEvent(const KivEvent& event);
    void polygonEndWithEvent(const KivEvent& event);
    // The rubber band under a hovering pointer.
    void polygonMouseMoveWithEvent(const KivEvent& event);
    // The end dot's place when the event touches it, else the start dot's, else the event's snapped location.
    CGPoint pointSnappedToPolygonStartOrEnd(const KivEvent& event) const;
    void paintLineFrom(CGPoint from, CGPoint to, bool stylus);
    void paintPolygon(const std::vector<CGPoint>& points, bool stylus);
    // Removes the outline and the polygon's dots, abandoning a polygon under way.
    void removeHelpersIfExist();
    const std::shared_ptr<KivLineHelper>& lineHelper() const { return lineHelper_; }
    CGRect shapeBounds() const { return shapeBounds_; }
    const std::shared_ptr<KivImageHelper>& polygonStartHelper() const { return polygonStartHelper_; }
    const std::shared_ptr<KivImageHelper>& polygonEndHelper() const { return polygonEndHelper_; }
    bool canFinishPolygon() const { return canFinishPolygon_; }

    // Symmetry axis: the actions "symmHorizontal" and "symmVertical" reset it
    // through the centre and show it; the switch actions invert the document's
    // switches; the panel calls updateSymmFromSwitch after it changed one.
    void buildProperties() override;
    void buildSymmetryProperties();
    void performAction(const QString& actionName) override;
    void symmHorizontal();
    void symmVertical();
    void symmEnable();
    void symmVisible();
    void symmEditable();
    void updateSymmFromSwitch();
    // The axis line and the handles on its ends and its middle, rebuilt from the
    // document's switches: none unless symmetry is on and shown, the handles
    // hidden and fixed unless it is editable.
    void addSymmetryHelpersIfNecessary();
    void removeSymmHelpersIfExist();
    // The line and handles placed on the document's axis.
    void updateSymmHelpersFromProperties();
    void updateSymmLineHelpers();
    // The dots' places written into the document's axis.
    void updateSymmPointsPropertiesFromPointsHelpers();
    void updateInfoAfterMovingSymmCenterHelper();
    void updateInfoAfterMovingSymmPointHelper(const KivImageHelper& helper);
    void beginHelper(KivImageHelper& helper) override;
    void moveHelper(KivImageHelper& helper) override;
    void endHelper(KivImageHelper& helper) override;
    const std::vector<std::shared_ptr<KivLineHelper>>& symmLineHelpers() const { return symmLineHelpers_; }
    const std::shared_ptr<KivImageHelper>& symmP1DotHelper() const { return symmP1DotHelper_; }
    const std::shared_ptr<KivImageHelper>& symmP2DotHelper() const { return symmP2DotHelper_; }
    const std::shared_ptr<KivImageHelper>& symmCenterPivotHelper() const { return symmCenterPivotHelper_; }
    bool movingSymmetryHelper() const { return movingSymmetryHelper_; }

    // Stroke state, for the drawing modes and for tests.
    int pointsIndex() const { return pointsIndex_; }
    const std::shared_ptr<KivPaintNode>& pointToSmooth(int slot) const { return pointsToSmooth_.at(slot); }
    float lastRemainder() const { return lastRemainder_; }
    float lastRemainder2() const { return lastRemainder2_; }
    float strokeLength() const { return strokeLength_; }
    float strokeFullLength() const { return strokeFullLength_; }
    float strokeLengthWhenEndingStarted() const { return strokeLengthWhenEndingStarted_; }
    float initialVelocity() const { return initialVelocity_; }
    float initialDirection() const { return initialDirection_; }
    bool pathStarted() const { return pathStarted_; }
    CGPoint prevLocation() const { return prevLocation_; }
    CGPoint prevScreenLocation() const { return prevScreenLocation_; }

protected:
    KivFreehandTool() = default;
    void commonInit() override;

private:
    using Nodes = std::array<std::shared_ptr<KivPaintNode>, 5>;
    static Nodes copyNodes(const Nodes& nodes);
    // What a stroke carries from node to node; backups hold copies of the nodes.
    struct CarriedState {
        Nodes nodes;
        int pointsIndex = 0;
        bool pathStarted = false;
        float initialVelocity = 0.0f;
        float initialDirection = 0.0f;
        float lastRemainder = 0.0f;
        float lastRemainder2 = 0.0f;
        float strokeLength = 0.0f;
    };
    CarriedState carriedState() const;
    void setCarriedState(const CarriedState& state);

    qint64 drawingMode() const;
    qint64 brushInteger(const QString& key) const;
    bool dualTip() const;
    void scheduleAirbrushTimer(double delay);
    // A node for a sample at `location` after the first move.
    KivPrPoint nodePointForEvent(const KivEvent& event, CGPoint location) const;

    Nodes pointsToSmooth_;
    int pointsIndex_ = 0;
    float lastRemainder_ = 0.0f;
    float lastRemainder2_ = 0.0f;
    float strokeLength_ = 0.0f;
    float strokeLengthWhenEndingStarted_ = EndingNotStarted;
    float strokeFullLength_ = 0.0f;
    float initialVelocity_ = -1.0f;
    float initialDirection_ = -10.0f;
    bool pathStarted_ = false;
    bool lastSegment_ = false;
    bool refreshCanvas_ = false;
    bool predicted_ = false;
    bool calculatingFullLength_ = false;
    // Whether the stroke under way has drawn real dabs (an airbrush may draw
    // before any sample leaves the smoothing string).
    bool strokeDrew_ = false;

    // Held while the end of the stroke is measured: the carried state, the
    // display flag and both ends of the smoothing string.
    CarriedState measuringBackup_;
    bool refreshCanvasBak_ = false;
    CGPoint prevLocationBak_;
    CGPoint prevScreenLocationBak_;

    CGPoint prevLocation_;
    CGPoint prevScreenLocation_;
    std::shared_ptr<MainTimer> airbrushTimer_;

    // Held while predicted samples are painted, with both random states.
    CarriedState predictionBackup_;
    bool predictedSaved_ = false;

    std::shared_ptr<KivRandom> randomizer_;
    std::shared_ptr<KivRandom> randomizer2_;
    // The last sample's dabs of each tip, made again in place by the next sample.
    KivPaintPath::Dabs mainDabs_;
    KivPaintPath::Dabs secondDabs_;

    // The stroke state every stroke and shape starts from.
    void resetStrokeState();
    void startOutline(CGPoint location, std::size_t points);
    void paintShape(const std::vector<CGPoint>& points, bool stylus);
    void commitShape();
    CGPoint polygonStartLocation() const;
    std::shared_ptr<KivLineHelper> lineHelper_;
    CGRect shapeBounds_ = CGRectZero;
    std::shared_ptr<KivImageHelper> polygonStartHelper_;
    std::shared_ptr<KivImageHelper> polygonEndHelper_;
    bool canFinishPolygon_ = false;

    bool isSymmetryHelper(const KivImageHelper& helper) const;
    // How far the pivot is from where its drag started.
    CGPoint pivotDelta() const;
    // The angle of the axis through the dots, in degrees to one decimal.
    float symmetryAxisAngle() const;
    std::vector<std::shared_ptr<KivLineHelper>> symmLineHelpers_;
    std::shared_ptr<KivImageHelper> symmP1DotHelper_;
    std::shared_ptr<KivImageHelper> symmP2DotHelper_;
    std::shared_ptr<KivImageHelper> symmCenterPivotHelper_;
    bool movingSymmetryHelper_ = false;
};
