/*
 * Draws the box kept by KivSelectShapeTool as a rectangle outline while it is dragged, and selects
 * it in the document once it is finished.
 */
#include "engine/tools/KivSelectRectTool.h"

#include "engine/tools/KivRectangleHelper.h"
#include "engine/tools/KivToolDocument.h"

const KivToolClass& KivSelectRectTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSelectRectTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSelectRectTool>()); },
        &KivSelectShapeTool::itemClass(), static_cast<qint64>(KivToolType::SelectRect), QStringLiteral("selectrect"));
    return c;
}

void KivSelectRectTool::updateShapeHelpers() {
    if (!rectangleHelper_) {
        rectangleHelper_ = std::make_shared<KivRectangleHelper>();
        addHelper(rectangleHelper_);
    }
    rectangleHelper_->setRectangleBounds(shapeDocumentBounds());
}

void KivSelectRectTool::finalizeShape() {
    const CGRect box = shapeDocumentBounds();
    // A tap leaves CGRectZero in place of a box, so it neither selects nor makes handles.
    if (!CGRectEqualToRect(box, CGRectZero))
        if (const auto document = KivToolDocument::active()) {
            // The handles come first, so the undo step of a first selection keeps them.
            createEditingHelpers();
            document->selectRectangle(box);
        }
    // A handle drag relies on this call to take its outline away; after a drawn box endWithEvent
    // has already done so and nothing happens here.
    removeHelpersIfExist();
}

void KivSelectRectTool::removeHelpersIfExist() {
    if (!rectangleHelper_) return;
    removeHelper(rectangleHelper_);
    rectangleHelper_.reset();
}
