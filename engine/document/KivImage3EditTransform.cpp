// KivImage3: the Edit menu's transforms of the selected layers, which hand them
// to the free transform tool, and the one-shot turns and mirrors committed at once.

#include "engine/document/KivImage3.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivSelectionTools.h"

#include <algorithm>
#include <functional>
#include <numbers>

namespace {

// Changes the free transform tool's handles once and commits the change with
// the title; inside a transform edit that is already open only the handles change.
void changeOnce(KivImage3& image, const QString& title, const std::function<void(KivSelectionTools&)>& change) {
    image.startSpecialTransform();
    const auto tools = KivSelectionTools::shared();
    if (!tools || !tools->isFreeTransformToolActive()) {
        image.editState().specialTransforming = false;
        return;
    }
    change(*tools);
    image.endSpecialTransformWithUndoTitle(title);
}

}  // namespace

bool KivImage3::editCanTransform() const {
    const MergerList layers = selectedTransformableLayersInclLayersFromSelectedGroup();
    if (layers.empty()) return false;
    if (std::any_of(layers.begin(), layers.end(), [](const auto& layer) { return layer->isPositionLocked(); }))
        return false;
    return std::any_of(layers.begin(), layers.end(), [](const auto& layer) { return layer->isReallyVisible(); });
}

bool KivImage3::perspectiveTransformAllowed() const {
    const MergerList layers = selectedTransformableLayersInclLayersFromSelectedGroup();
    return std::all_of(layers.begin(), layers.end(),
                       [](const auto& layer) { return layer->perspectiveTransformAllowed(); });
}

CGRect KivImage3::contentBoundsOfSelectedTransformableLayersInclLayersFromSelectedGroup() const {
    CGRect bounds = CGRectNull;
    for (const auto& merger : selectedTransformableLayersInclLayersFromSelectedGroup())
        if (const auto content = std::dynamic_pointer_cast<KivContentMerger>(merger))
            bounds = CGRectUnion(bounds, content->contentBoundsInDocumentSpace());
    return bounds;
}

std::shared_ptr<KivMerger> KivImage3::mergerForDirectTransform() const {
    const MergerList layers = selectedTransformableLayersInclLayersFromSelectedGroup();
    return layers.size() == 1 && layers.front()->transformMethod() == 3 ? layers.front() : nullptr;
}

void KivImage3::editTransform() {
    if (const auto tools = KivSelectionTools::shared())
        (void)tools->activateFreeTransformOnLayers(perspectiveTransformAllowed());
}

void KivImage3::editTransformRotate90Right() {
    changeOnce(*this, QStringLiteral("Rotate 90° Right"), [](KivSelectionTools& tools) { tools.rotate(std::numbers::pi / 2); });
}

void KivImage3::editTransformRotate90Left() {
    changeOnce(*this, QStringLiteral("Rotate 90° Left"), [](KivSelectionTools& tools) { tools.rotate(-std::numbers::pi / 2); });
}

void KivImage3::editTransformRotate180() {
    changeOnce(*this, QStringLiteral("Rotate 180°"), [](KivSelectionTools& tools) { tools.rotate(std::numbers::pi); });
}

void KivImage3::editTransformFlipHorizontal() {
    changeOnce(*this, QStringLiteral("Flip Horizontal"), [](KivSelectionTools& tools) { tools.flipHorizontal(); });
}

void KivImage3::editTransformFlipVertical() {
    changeOnce(*this, QStringLiteral("Flip Vertical"), [](KivSelectionTools& tools) { tools.flipVertical(); });
}

void KivImage3::startSpecialTransform() {
    if (editState_.transforming) {
        // The open edit takes the change as a move of its handles and stays uncommitted.
        editState_.specialTransforming = false;
        return;
    }
    editState_.specialTransforming = true;
    if (const auto tools = KivSelectionTools::shared())
        (void)tools->activateFreeTransformOnLayers(perspectiveTransformAllowed());
}

void KivImage3::endSpecialTransformWithUndoTitle(const QString& title) {
    if (!editState_.specialTransforming) return;
    const auto tools = KivSelectionTools::shared();
    if (!tools) return;
    // Quarter turns and mirrors land on whole pixels: committed without
    // interpolation, whatever the tool is set to.
    std::optional<int64_t> interpolation;
    if (tools->isFreeTransformToolActive()) {
        interpolation = tools->freeTransformInterpolation();
        tools->setFreeTransformInterpolationQuiet(1);
    }
    tools->applyTransformingWithUndoTitle(title);
    if (interpolation && tools->isFreeTransformToolActive()) tools->setFreeTransformInterpolationQuiet(*interpolation);
    tools->setActiveToolToPrevious();
}
