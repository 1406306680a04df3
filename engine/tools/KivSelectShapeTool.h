#pragma once

#include "engine/tools/KivSelectTool.h"

#include "platform/CGRect.h"

#include <optional>
#include <utility>

class KivToolDocument;

// What the rectangle and ellipse selection tools share: a box dragged from
// the touch-down point to the finger, held to an aspect ratio ("aspectRatio":
// 1 free, 2 the document's own, 3 "aspectX" : "aspectY", 4 to 8 fixed ratios)
// along the diagonal nearer the finger, drawn around the start with
// "fromCenter", shown in the info bar. A tap deselects. Subclasses draw the
// outline and select the finished box.
class KivSelectShapeTool : public KivSelectTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static const QString AspectRatioKey;  // "aspectRatio"
    static const QString AspectXKey;      // "aspectX"
    static const QString AspectYKey;      // "aspectY"
    static const QString FromCenterKey;   // "fromCenter"

    std::optional<QString> controllerName() const override {
        return QStringLiteral("MVSelectShapeToolController");
    }

    // Also removes the outlines.
    void deactivate() override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void propertyChanged(const std::optional<QString>& key) override;

    CGRect shapeDocumentBounds() const { return shapeDocumentBounds_; }
    void setShapeDocumentBounds(CGRect bounds) { shapeDocumentBounds_ = bounds; }
    // Exchanges "aspectX" and "aspectY"; a fixed ratio becomes Custom.
    void swapAspectRatio();

    // The box from the start p0 to the finger p, both first held inside the
    // document; with a ratio (x / y) p moves onto the nearer diagonal through
    // p0 (and back inside the document along it), snaps to a guide on that
    // line when the document has one, and is rounded; fromCenter mirrors p0.
    static CGRect boxForPoints(CGPoint p, CGPoint p0, bool fromCenter, std::optional<double> ratio,
                               CGSize documentSize, const KivToolDocument* snapping);
    // The smallest ratio j : i with i, j up to 20 equal to the size's; else the size itself.
    static std::pair<double, double> simpleAspectRatioForSize(CGSize size);

protected:
    friend class KivPresetItem;
    KivSelectShapeTool() = default;
    void buildProperties() override;
    // Draws the outline of the box; selects the finished box. Abstract here.
    virtual void updateShapeHelpers();
    virtual void finalizeShape();
    virtual void removeHelpersIfExist() {}

private:
    void updateShapeDocumentBounds(CGPoint p, CGPoint p0, bool fromCenter);
    void updateAspectRatioTextfields();
    void updateAspectXYProperties(int x, int y);
    void updateInfo();

    CGRect shapeDocumentBounds_ = CGRectZero;
    bool drawing_ = false;
};
