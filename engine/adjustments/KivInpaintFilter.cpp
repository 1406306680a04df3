/*
 * Connects the inpaint operation to the filter machinery: it works out which rectangle to process
 * and turns the operation's outcome into a message for the user. The operation is created once and
 * kept, so refusal() can ask the same object that did the work. The image is held weakly, and once
 * it is gone the rectangle is empty.
 */
#include "engine/adjustments/KivInpaintFilter.h"

#include "engine/adjustments/KivInpaintOperation.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivSelectable.h"

#include <algorithm>

KivInpaintFilter::KivInpaintFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(image, std::move(layer)), image_(image), operation_(KivInpaintOperation::createOperation()) {
    operation_->setName(QStringLiteral("Content Fill Node"));
}

std::shared_ptr<KivOperation2> KivInpaintFilter::filterOperation() const { return operation_; }

// The margin gives the fill unselected pixels to copy from: bounds of 200 × 80 grow by 80 on each
// side to 360 × 240, and are then cut to the layer and to the selection's own rectangle.
CGRect KivInpaintFilter::plainBufferRect() const {
    const auto image = image_.lock();
    const auto selection = image ? image->selectable() : nullptr;
    // Empty rather than null: without a selection there is nothing to fill, never the whole layer tile by tile.
    if (!image || !layer() || !selection || !image->hasSelection()) return CGRectZero;
    const CGRect bounds = selection->contentBoundsInDocumentSpace();
    if (CGRectIsNull(bounds) || CGRectIsEmpty(bounds)) return CGRectZero;
    const double margin = std::min(bounds.size.width, bounds.size.height);
    const CGRect grown = CGRectIntegral(CGRectInset(bounds, -margin, -margin));
    const CGRect rect =
        CGRectIntersection(CGRectIntersection(grown, layer()->rectInDocumentSpace()), selection->rectInDocumentSpace());
    // Rectangles that do not meet give a null intersection, which is turned into the empty one for
    // the reason given above.
    return CGRectIsNull(rect) ? CGRectZero : rect;
}

void KivInpaintFilter::updateOperationsParameters() { operation_->resetOutcome(); }

QString KivInpaintFilter::refusal() const {
    switch (operation_->outcome()) {
    case KivInpaintOperation::Outcome::Filled:
        return {};
    case KivInpaintOperation::Outcome::NoUsableSurroundings:
        return QStringLiteral("There are no visible unselected pixels around the selection to fill it from.");
    case KivInpaintOperation::Outcome::OutOfMemory:
        return QStringLiteral("There is not enough memory to inpaint this selection.");
    // An operation that returned before looking at the mask is reported like an empty selection.
    case KivInpaintOperation::Outcome::NothingSelected:
    case KivInpaintOperation::Outcome::NotRun:
        break;
    }
    return QStringLiteral("Nothing on this layer is selected: select the area to fill first.");
}
