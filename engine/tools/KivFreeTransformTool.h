#pragma once

#include "engine/tools/KivTransformTool.h"

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivClosedLineHelper;
class KivImageHelper;

// The free transform tool: a frame of four corner handles, four edge handles and
// a pivot around the content to transform. Every change of the frame sends the
// document the projective matrix that maps the content rectangle onto the four
// corners, or the identity while the frame crosses itself or is not convex.
// The frame is also published as numbers ("moveX", "scaleX", "rotateAngle",
// "p1x" ...) that the options panel edits; angles are stored in radians.
// Handle positions have their own undo history on the tool's temporary undo
// manager, which never reaches the document's. Main thread only.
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
    CGPoint projectToEdgeLine(CGPoint point, int edge) const;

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
    // The corners set from a given transform at activation, and that transform.
    std::optional<std::pair<std::vector<CGPoint>, KivPerspectiveTransform>> activationTransform_;
};
