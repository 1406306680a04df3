/*
 * Runs the life of a pending transform, which is held by the active image or its selection while
 * the tool keeps only the flag that chooses between them. canActivate checks that there is
 * something to transform, activate starts the transform and prepares the canvas, and deactivate
 * ends it and restores the canvas. Done applies the result before switching tools, and Cancel just
 * switches. The flag must stay the same from activate to deactivate, since both use it to pick
 * which transform to start or end.
 */
#include "engine/tools/KivTransformTool.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kInterpolation = QStringLiteral("interpolation");

// Returns false in every case, so that a check can post its alert and refuse in one statement.
bool refuse(const char* title, const char* description) {
    KivRequestShowAlert(QString::fromLatin1(title), QString::fromLatin1(description));
    return false;
}

// Does nothing when no tools container exists yet.
void returnToPreviousTool() {
    if (const auto container = KivPresetManager::sharedInstance()->existingToolsContainer())
        container->setActiveToolToPrevious();
}

}  // namespace

// Gives null both when no document is active and when the active one is not an image document, so
// callers check it. Each call looks the document up afresh.
std::shared_ptr<KivImage3> KivTransformTool::activeImage() {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    return document ? document->image() : nullptr;
}

// The answer follows the flag: a transform of the selection alone does not depend on the active
// layer, so it accepts any.
int KivTransformTool::requiredLayerMode() const {
    return static_cast<int>(transformSelectionOnly_ ? KivRequiredLayerMode::Any : KivRequiredLayerMode::Visible);
}

void KivTransformTool::buildProperties() {
    KivTool::buildProperties();
    KivProperties& p = *properties();
    KivAddToolOptions(p, {{"interpolation", "Interpolation", KivToolOption::Choice, 1, 5, 2, 0,
                           "interpolationsContainer"}});
    // The property is looked up by its key, so this must come after the option has been added
    // above.
    p.propertyForKey(kInterpolation)->setSave(false);
}

// The property is read as a float and its fraction is cut off, not rounded: 2.9 gives 2.
int64_t KivTransformTool::transformInterpolation() const {
    return static_cast<int64_t>(std::trunc(properties()->floatForKey(kInterpolation)));
}

bool KivTransformTool::canActivate() const {
    // This returns before the image is looked up, so it succeeds even without an image document;
    // activate then finds no image and starts nothing.
    if (transformSelectionOnly_) return true;
    const auto image = activeImage();
    // The one refusal without an alert.
    if (!image) return false;
    const auto& mask = image->selectable();
    // A selection takes precedence: its mask alone decides the bounds, even when the layers hold
    // content elsewhere.
    const CGRect bounds = image->hasSelection() && mask
                              ? mask->contentBoundsInDocumentSpace()
                              : image->contentBoundsOfSelectedTransformableLayersInclLayersFromSelectedGroup();
    // The negated comparisons also refuse a NaN size, which a test for <= 0 would let through.
    // Bounds 40 wide and 0 high are refused.
    if (CGRectIsNull(bounds) || !(bounds.size.width > 0) || !(bounds.size.height > 0))
        return refuse("Select not empty content", "Transform function works only with not empty layers/areas.");
    const auto layers = image->selectedTransformableLayersInclLayersFromSelectedGroup();
    if (layers.empty())
        return refuse("Select raster/text layers, or group containing them",
                      "Transform function works only with groups, raster and text layers.");
    // One locked layer refuses the whole transform, even when the others could move.
    if (std::any_of(layers.begin(), layers.end(), [](const auto& layer) { return layer->isPositionLocked(); }))
        return refuse("Unlock selected layers", "Transform function cannot transform locked layers.");
    return true;
}

void KivTransformTool::activate() {
    KivTool::activate();
    const auto image = activeImage();
    if (!image) return;
    const auto canvas = image->canvas();
    if (transformSelectionOnly_) {
        if (canvas) canvas->allowSmallZoom(true);
        // The selection object may be absent; the canvas setting above is changed all the same.
        if (const auto& select = image->select()) select->startTransforming();
        return;
    }
    // Without selected layers neither the canvas nor the image is touched.
    if (!image->hasSelectedLayers()) return;
    if (canvas) {
        canvas->allowSmallZoom(true);
        canvas->startLayerModification();
    }
    // The canvas is told of the layer modification before the image starts its transform.
    image->startTransforming();
}

// Ends the transform without applying it, so anything to be kept must have been applied before
// this runs.
void KivTransformTool::deactivate() {
    KivTool::deactivate();
    const auto image = activeImage();
    if (!image) return;
    const auto canvas = image->canvas();
    if (transformSelectionOnly_) {
        if (const auto& select = image->select()) select->endTransforming();
        if (canvas) {
            canvas->allowSmallZoom(false);
            canvas->finishLayerModification();
        }
        return;
    }
    image->endTransforming();
    // Tests for selected layers as activate does before it sets up the canvas. The content update
    // comes last, after the transform has ended and the modification is finished.
    if (image->hasSelectedLayers() && canvas) {
        canvas->allowSmallZoom(false);
        canvas->finishLayerModification();
        canvas->updateCanvasContent();
    }
}

// Applying must come before the return to the previous tool, because leaving this tool ends the
// pending transform.
void KivTransformTool::done() {
    if (const auto image = activeImage()) {
        if (!transformSelectionOnly_)
            image->applyTransformingWithUndoTitle(QStringLiteral("Transform"));
        else if (const auto& select = image->select())
            select->applyTransformingWithUndoTitle(QStringLiteral("Transform Selection"));
    }
    // Reached even when there was no image or selection to apply to, so Done still asks to leave
    // the tool.
    returnToPreviousTool();
}

// Nothing is undone here; the pending transform is dropped when the tool is deactivated.
void KivTransformTool::cancel() { returnToPreviousTool(); }

// Each command becomes a list of key, modifier and title, in that order. Shift with Up is 126, 0,
// "Move Up More".
QVariantList KivTransformTool::keyCommands() const {
    struct Command {
        int key, modifier;
        const char* title;
    };
    // Shift's code is 0 and the code for no modifier is 4, so a zero here does not mean an
    // unmodified key.
    static constexpr Command commands[] = {
        {DoneKey, NoModifierKeyCommand, "Done"},           {CancelKey, NoModifierKeyCommand, "Cancel"},
        {UpKey, NoModifierKeyCommand, "Move Up"},          {UpKey, ShiftModifierKeyCommand, "Move Up More"},
        {DownKey, NoModifierKeyCommand, "Move Down"},      {DownKey, ShiftModifierKeyCommand, "Move Down More"},
        {RightKey, NoModifierKeyCommand, "Move Right"},    {RightKey, ShiftModifierKeyCommand, "Move Right More"},
        {LeftKey, NoModifierKeyCommand, "Move Left"},      {LeftKey, ShiftModifierKeyCommand, "Move Left More"},
    };
    QVariantList list;
    for (const Command& c : commands) list.append(QVariant(QVariantList{c.key, c.modifier, QString::fromLatin1(c.title)}));
    return list;
}

// Shift affects only the arrows; Done and Cancel act the same with it held. With Shift down, 126
// calls moveUpMore, otherwise moveUp. An arrow counts as handled even where its nudge is left
// empty, and other keys return false.
bool KivTransformTool::keyDown(int key) {
    const bool more = isShiftKeyDown();
    switch (key) {
        case DoneKey: done(); return true;
        case CancelKey: cancel(); return true;
        case UpKey: more ? moveUpMore() : moveUp(); return true;
        case DownKey: more ? moveDownMore() : moveDown(); return true;
        case RightKey: more ? moveRightMore() : moveRight(); return true;
        case LeftKey: more ? moveLeftMore() : moveLeft(); return true;
        default: return false;
    }
}
