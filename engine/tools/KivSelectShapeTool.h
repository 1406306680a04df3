#pragma once

#include "engine/tools/KivSelectTool.h"

#include "platform/CGRect.h"

#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivImageHelper;
class KivToolDocument;

// What the rectangle and ellipse selection tools share: a box dragged from
// the touch-down point to the finger, held to an aspect ratio ("aspectRatio":
// 1 free, 2 the document's own, 3 "aspectX" : "aspectY", 4 to 8 fixed ratios)
// along the diagonal nearer the finger, drawn around the start with
// "fromCenter", shown in the info bar. A tap deselects. Subclasses draw the
// outline and select the finished box. In New mode four handles stay on the
// corners of the last box (within the mask); dragging one reshapes the box and
// selects it again. The selection's undo steps keep the handles' places.
class KivSelectShapeTool : public KivSelectTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static const QString AspectRatioKey;  // "aspectRatio"
    static const QString AspectXKey;      // "aspectX"
    static const QString AspectYKey;      // "aspectY"
    static const QString FromCenterKey;   // "fromCenter"
    static const QString EditingHelpersPointsKey;  // "editingHelpersPoints"

    std::optional<QString> controllerName() const override {
        return QStringLiteral("MVSelectShapeToolController");
    }

    // Also removes the outlines and the handles.
    void deactivate() override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void propertyChanged(const std::optional<QString>& key) override;
    void beginHelper(KivImageHelper& helper) override;
    void moveHelper(KivImageHelper& helper) override;
    void endHelper(KivImageHelper& helper) override;

    // The handles' places: empty without handles, else "editingHelpersPoints"
    // with the top-left x, y and bottom-right x, y; and as they were when the
    // last gesture or handle drag began.
    QVariantMap editingHelpersDictionary() const;
    const QVariantMap& oldEditingHelpersDictionary() const { return oldEditingHelpersDictionary_; }
    // Puts handles (New mode only) on the box the dictionary spans; none for an empty one.
    void setEditingHelpersWihDictionary(const QVariantMap& dictionary);
    void removeEditingHelpersIfExist();
    // Top-left, top-right, bottom-left, bottom-right; empty without handles.
    const std::vector<std::shared_ptr<KivImageHelper>>& editingCornerHelpers() const { return editingCornerHelpers_; }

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
    // Handles on the box, in New mode only.
    void createEditingHelpers();
    void selectionWasMovedWithDelta(CGPoint delta) override;

private:
    void updateShapeDocumentBounds(CGPoint p, CGPoint p0, bool fromCenter);
    void updateAspectRatioTextfields();
    void updateAspectXYProperties(int x, int y);
    void updateInfo();
    void moveEditingHelpersToRect(CGRect rect);
    int editingHelperIndex(const KivImageHelper& helper) const;

    CGRect shapeDocumentBounds_ = CGRectZero;
    std::vector<std::shared_ptr<KivImageHelper>> editingCornerHelpers_;
    QVariantMap oldEditingHelpersDictionary_;
    bool drawing_ = false;
};
