#pragma once

#include "engine/tools/KivTransformTool.h"

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivClosedLineHelper;
class KivImageHelper;
class MainTimer;

// The free transform tool: a frame of four corner handles, four edge handles and
// a pivot around the content to transform. Every change of the frame sends the
// document the projective matrix that maps the content rectangle onto the four
// corners, or the identity while the frame crosses itself or is not convex.
// The frame is also published as numbers ("moveX", "scaleX", "rotateAngle",
// "p1x" ...) that the options panel edits; angles are stored in radians.
// Handle positions have their own undo history on the tool's temporary undo
// manager, which never reaches the document's. A handle drag reshapes the
// frame by the "mode" (1 Scale, 2 Rotate, 3 Move, 4 Skew, 5 Perspective,
// 6 Free); a drag on no handle moves the frame, or turns it about the pivot
// when it starts outside. The offset, scale and angle of the frame are kept in
// the info bar while the tool is active. Main thread only.
class KivFreeTransformTool : public KivTransformTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Transform); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVTransformToolController"); }

    // Set by the command that starts the tool: NO while a layer being transformed
    // takes only affine transforms (a text layer). Without it the corners cannot
    // be typed and the perspective angle is ignored.
    bool perspectiveTransformAllowed() const { return perspectiveTransformAllowed_; }
    void setPerspectiveTransformAllowed(bool allowed) { perspectiveTransformAllowed_ = allowed; }

    void activate() override;
    void deactivate() override;
    // A frame that crosses itself or is not convex applies nothing: the tool is
    // left as by Cancel, so a layer keeps the transform it had.
    void done() override;

    // The handles, corners in the order top-left, top-right, bottom-left, bottom-right.
    std::shared_ptr<KivImageHelper> topLeftHelper() const { return corners_[0]; }
    std::shared_ptr<KivImageHelper> topRightHelper() const { return corners_[1]; }
    std::shared_ptr<KivImageHelper> bottomLeftHelper() const { return corners_[2]; }
    std::shared_ptr<KivImageHelper> bottomRightHelper() const { return corners_[3]; }
    std::shared_ptr<KivImageHelper> edgeLeftHelper() const { return edges_[0]; }
    std::shared_ptr<KivImageHelper> edgeRightHelper() const { return edges_[1]; }
    std::shared_ptr<KivImageHelper> edgeTopHelper() const { return edges_[2]; }
    std::shared_ptr<KivImageHelper> edgeBottomHelper() const { return edges_[3]; }
    std::shared_ptr<KivImageHelper> centerHelper() const { return center_; }
    std::shared_ptr<KivClosedLineHelper> lineHelper() const { return line_; }

    // Handle relations; null for a handle outside the relation.
    std::shared_ptr<KivImageHelper> oppositeHelper(const KivImageHelper* helper) const;
    std::vector<std::shared_ptr<KivImageHelper>> edgeHelpersConnectedToEdgeHelper(const KivImageHelper* edge) const;
    std::shared_ptr<KivImageHelper> cornerHelperConnectedEdge(const KivImageHelper* edge1, const KivImageHelper* edge2) const;

    // Geometry of the frame.
    CGRect contentRectInDocumentSpace() const { return contentRect_; }
    void moveHelpersToRect(CGRect rect);
    // Corners in ring order: top-left, top-right, bottom-right, bottom-left.
    std::vector<CGPoint> cornerPoints() const;
    CGPoint defaultCenterPoint() const;
    bool isPivotPointCentered() const;
    bool isSnappingToPixelsEnabled() const { return snapToPixels_; }
    // The frame onto the image of the content rectangle under the transform.
    void setTransform(const KivPerspectiveTransform& transform);
    KivPerspectiveTransform currentPerspectiveTransform() const;
    // Whether each diagonal of the quadrilateral a b d c (corner order) separates
    // the two other corners: convex and not crossed. Zero, NaN or infinite fail.
    static bool isFrameValid(CGPoint topLeft, CGPoint topRight, CGPoint bottomLeft, CGPoint bottomRight);
    // The matrix last sent to the document.
    const KivPerspectiveTransform& sentTransform() const { return sentTransform_; }
    // Edges, outline, pivot, matrix, numbers and guidelines after a frame change.
    void updateAll();

    // Measured values.
    CGPoint currentMove() const;
    CGPoint currentScale() const;
    bool isFlippedX() const;
    bool isFlippedY() const;
    double currentRotateAngle() const;
    double currentSkewAngle() const;
    double currentPerspectiveAngle() const { return currentSkewAngle(); }
    // Corner 0-3 (corner order) or the pivot (4).
    CGPoint pointLocationAtIndex(int index) const;

    // Numeric setters (each registers the handle-position undo).
    void setMove(CGPoint move);
    void moveWithDelta(double dx, double dy);
    void movePointAtIndex(int index, CGPoint location);
    void setRotateAngle(double angle);
    void setSkewAngle(double angle);
    void setPerspectiveAngle(double angle);
    void setScale(CGPoint scale);

    // Document commands: turning about the pivot (no undo step), mirroring about it.
    void rotate(double radians);
    void flipHorizontal();
    void flipVertical();

    // One-step commands. A nudge moves the frame one document pixel (ten with
    // more), or one screen point at zooms of 0.9 and below; directions 0 up,
    // 1 down, 2 right, 3 left.
    static CGPoint nudgeStep(int direction, bool more, double zoom);
    void moveWithDirection(int direction, bool more);
    void moveUp() override { moveWithDirection(0, false); }
    void moveUpMore() override { moveWithDirection(0, true); }
    void moveDown() override { moveWithDirection(1, false); }
    void moveDownMore() override { moveWithDirection(1, true); }
    void moveRight() override { moveWithDirection(2, false); }
    void moveRightMore() override { moveWithDirection(2, true); }
    void moveLeft() override { moveWithDirection(3, false); }
    void moveLeftMore() override { moveWithDirection(3, true); }
    // Scale steps of 1% of the content size on the larger relative side, the
    // other side in proportion; rotate steps of one degree about the pivot.
    void scaleUp();
    void scaleDown();
    void scaleWithDelta(float delta);
    void rotateLeft();
    void rotateRight();
    void rotateWithDelta(float delta);
    void resetPivotPoint();
    void toggleSnap();
    void showPivotPoint();
    void hidePivotPoint();
    bool isShowPivotEnabled() const;
    // The info bar's lines: offset, scale, angle, each only when not neutral.
    QString infoText() const;
    void updateInfo();
    void hideInfo();

    // Shared drag geometry. Per axis (p − p0) / (p1 − p0), a zero divisor taken
    // as 0.0001; an axis where p and p1 both sit on p0 takes the other's value.
    static CGPoint normalizedDeltaOfPoint(CGPoint p, CGPoint p0, CGPoint p1);
    // (p − p0) / (p1 − p0) on the axis where p0 and p1 differ more.
    static double normalizedDistanceOfPoint(CGPoint p, CGPoint p0, CGPoint p1);
    // How much nearer p1 the point p is than p0.
    static double distanceOfPoint(CGPoint p, CGPoint p0, CGPoint p1);

    // Handle-position undo: corners then pivot, five points.
    std::vector<CGPoint> undoCurrentHelpersLocations() const;
    std::vector<CGPoint> undoInitialHelpersLocations() const;
    void undoSetHelpersLocations(const std::vector<CGPoint>& locations);
    void undo();
    void redo();

    void propertyChanged(const std::optional<QString>& key) override;
    void beginHelper(KivImageHelper& helper) override;
    void moveHelper(KivImageHelper& helper) override;
    void endHelper(KivImageHelper& helper) override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;

protected:
    friend class KivPresetItem;
    KivFreeTransformTool() = default;
    void buildProperties() override;

private:
    bool hasFrame() const { return corners_[0] != nullptr; }
    // The four corners in corner order.
    std::vector<CGPoint> cornerLocations() const;
    int cornerIndex(const KivImageHelper* helper) const;
    int edgeIndex(const KivImageHelper* helper) const;
    void setCorner(int index, CGPoint location);
    void registerHelpersUndo(const std::vector<CGPoint>& locations);
    void registerCurrentHelpersUndo() { registerHelpersUndo(undoCurrentHelpersLocations()); }
    void enableSnappingToPixels();
    void disableSnappingToPixels();
    void moveHelpersToContentBounds();
    void updateEdgeHelpersLocationsBasedOnCornerHelpers();
    void updateLineHelpers();
    void resetCenterHelper();
    void showOrHideCenterHelper();
    void updateMatrices();
    void updateOperation();
    void updateGuidelines();
    void updateProperties();
    void updatePropertiesDefaultValues();
    void configureModeRange();
    // The typed frame change of the key; false for a key that changes no handle.
    bool applyTypedValue(const QString& key);
    // Skew about the pivot's line rather than the bottom edge.
    void skewAboutPivot(double theta);
    // Every corner mirrored about the vertical (or horizontal) line through the pivot.
    void mirrorAboutPivot(bool horizontally);
    // The point projected onto the line a–b in the untransformed content's space, mapped back.
    CGPoint projectInOriginalCoordinates(CGPoint point, CGPoint a, CGPoint b) const;
    CGPoint projectToEdgeLine(CGPoint point, int edge) const;
    // Where along an edge's axis the line through the pivot parallel to it lies,
    // as a fraction from the edge (0) to the opposite edge (1).
    double edgeAxisFractionAtPoint(int edge, CGPoint point) const;

    // Handle drags by mode; false when the drag is degenerate (a length the
    // step divides by is zero) and the frame stays as it was.
    bool moveFrameHandle(KivImageHelper& helper, int corner, int edge);
    bool scaleMoveCornerHelper(int corner);
    bool scaleMoveEdgeHelper(int edge);
    bool rotateMoveHelper(KivImageHelper& helper);
    void moveMoveHelper(KivImageHelper& helper);
    void skewMoveCornerHelper(int corner);
    bool skewMoveEdgeHelper(int edge);
    CGPoint slideEdgeAlongItself(int edge);
    void perspectiveMoveCornerHelper(int corner);
    void moveCenterHelper();
    void moveFrameWithBody(CGPoint delta);
    void rotateFrameWithBody(CGPoint location);
    double steppedAngle(double angle) const;
    void restoreInitialCorners();

    // Geometry on the edges' lines through their corners' initial locations.
    CGPoint initialCorner(int corner) const;
    CGPoint projectPointToEdge(CGPoint point, int edge) const;
    double distancePointToEdge(CGPoint point, int edge) const;
    int nearestEdgeConnectedToCorner(int corner) const;
    void snapHelperToEdge(KivImageHelper& helper, int edge) const;
    static void moveHelperWithDelta(KivImageHelper& helper, CGPoint delta);
    static void moveHelperTowards(KivImageHelper& helper, CGPoint target, double k);
    static void moveHelperAway(KivImageHelper& helper, CGPoint from, double distance);
    void moveHelperTowardsWithDelta(KivImageHelper& helper, CGPoint target, CGPoint k, bool originalSpace) const;
    static void updateSnappingDistanceForHelper(KivImageHelper& helper, CGPoint delta);
    void scheduleInfoTimer();

    std::array<std::shared_ptr<KivImageHelper>, 4> corners_;
    std::array<std::shared_ptr<KivImageHelper>, 4> edges_;
    std::shared_ptr<KivImageHelper> center_;
    std::shared_ptr<KivClosedLineHelper> line_;
    CGRect contentRect_ = CGRectZero;
    CGPoint centerPoint0_ = CGPointZero;
    bool pivotPointCentered_ = true;
    bool snapToPixels_ = false;
    bool flippedX_ = false, flippedY_ = false, useFlippedVariables_ = false;
    bool dragInside_ = false, dragOutside_ = false;
    bool perspectiveTransformAllowed_ = true;
    KivPerspectiveTransform perspTransform_;
    KivPerspectiveTransform perspTransformInverted_;
    KivPerspectiveTransform sentTransform_;
    std::vector<CGPoint> eventBeginHelperLocations_;
    std::shared_ptr<MainTimer> infoTimer_;
    // The corners set from a given transform at activation, and that transform.
    std::optional<std::pair<std::vector<CGPoint>, KivPerspectiveTransform>> activationTransform_;
};
