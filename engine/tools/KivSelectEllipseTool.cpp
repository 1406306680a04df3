/*
 * Previews an elliptical selection during a drag and applies it at the end. updateShapeHelpers
 * creates the two outlines on first use and then moves them with the box; finalizeShape hands the
 * final box to the active document and removes the outlines.
 */
#include "engine/tools/KivSelectEllipseTool.h"

#include "engine/tools/KivEllipseHelper.h"
#include "engine/tools/KivRectangleHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivProperties.h"

const QString KivSelectEllipseTool::HardEdgesKey = QStringLiteral("hardEdges");

const KivToolClass& KivSelectEllipseTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSelectEllipseTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSelectEllipseTool>()); },
        &KivSelectShapeTool::itemClass(), static_cast<qint64>(KivToolType::SelectEllipse),
        QStringLiteral("selectellipse"));
    return c;
}

void KivSelectEllipseTool::buildProperties() {
    KivSelectShapeTool::buildProperties();
    KivAddToolOptions(*properties(), {{"hardEdges", "Hard Edges", KivToolOption::Choice, 0, 1, 0}});
}

void KivSelectEllipseTool::updateShapeHelpers() {
    // The helpers are created once per drag and reused on later updates; removeHelpersIfExist
    // resets them, so the next drag starts with new ones.
    if (!ellipseHelper_) {
        ellipseHelper_ = std::make_shared<KivEllipseHelper>();
        addHelper(ellipseHelper_);
    }
    if (!rectangleHelper_) {
        rectangleHelper_ = std::make_shared<KivRectangleHelper>();
        addHelper(rectangleHelper_);
    }
    ellipseHelper_->setEllipseBounds(shapeDocumentBounds());
    // Both helpers get the same bounds, so the rectangle frames the ellipse exactly.
    rectangleHelper_->setRectangleBounds(shapeDocumentBounds());
}

void KivSelectEllipseTool::finalizeShape() {
    const CGRect box = shapeDocumentBounds();
    const auto& own = properties();
    if (!CGRectEqualToRect(box, CGRectZero))
        if (const auto document = KivToolDocument::active()) {
            // The handles come first, so the undo step of a first selection keeps them.
            createEditingHelpers();
            // Without properties the edges are soft.
            document->selectEllipse(box, own && own->integerForKey(HardEdgesKey) != 0);
        }
    // Runs even if the box was zero or no document was active, so no outline stays behind.
    removeHelpersIfExist();
}

void KivSelectEllipseTool::removeHelpersIfExist() {
    if (ellipseHelper_) removeHelper(ellipseHelper_);
    if (rectangleHelper_) removeHelper(rectangleHelper_);
    ellipseHelper_.reset();
    rectangleHelper_.reset();
}
