/*
 * Feeds a polar mapping operation with a mode, an edge mode and a plain copy of the pixels it
 * maps. plainBufferRect decides which part of the document is copied, and
 * updateOperationsParameters refreshes the copy and hands it to the operation. The filter keeps
 * the copy in plainSource_ and cleans it up when destroyed.
 */
#include "engine/adjustments/KivPolarCoordinatesFilter.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPolarCoordinatesOperation.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>

namespace {
const QString kCoordinateChange = QStringLiteral("coordinateChange");
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

KivPolarCoordinatesFilter::KivPolarCoordinatesFilter(std::shared_ptr<KivImage3> image,
                                                     std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(image, std::move(layer)), image_(image), operation_(KivPolarCoordinatesOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

KivPolarCoordinatesFilter::~KivPolarCoordinatesFilter() {
    // The operation is shared and may outlive the filter, so it has to let go of the copy before
    // cleanup runs. A storage that someone else has set since is left in place.
    if (operation_ && operation_->plainStorage() == plainSource_) operation_->setPlainStorage(nullptr);
    if (plainSource_) plainSource_->cleanup();
}

std::shared_ptr<KivOperation2> KivPolarCoordinatesFilter::filterOperation() const { return operation_; }

CGRect KivPolarCoordinatesFilter::plainBufferRect() const {
    const auto image = image_.lock();
    // Without an image or layer the null rectangle stands for "nothing to read".
    if (!image || !layer()) return CGRectNull;
    const CGRect layerRect = layer()->rectInDocumentSpace();
    const auto selection = image->selectable();
    if (!image->hasSelection() || !selection) return layerRect;
    // Rounding outwards keeps partly covered edge pixels: bounds from 10.4 to 20.2 become 10 to
    // 21. The intersections then cut off what this adds beyond the layer or the selection's own
    // rectangle.
    const CGRect bounds = CGRectIntegral(selection->contentBoundsInDocumentSpace());
    return CGRectIntersection(CGRectIntersection(bounds, layerRect), selection->rectInDocumentSpace());
}

// When no copy comes back, the operation keeps the storage it already had.
void KivPolarCoordinatesFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), KivParameterKey::edgeMode);
    operation_->setParameter(coordinateChange(), kCoordinateChange);
    // The unfiltered pixels of the rectangle, read once while the rectangle stays.
    if (const auto copy = plainCopyOfRect(plainSource_, CGRectIntegral(plainBufferRect()))) operation_->setPlainStorage(copy);
}

void KivPolarCoordinatesFilter::buildProperties() {
    KivFilterable::buildProperties();
    addNumberProperty(kCoordinateChange, QStringLiteral("Mode"), 1, 2, 1, 1)
        ->setDataObj(KivPresetManager::sharedInstance()->coordinateChangesPresetContainer());
    addEdgeModeProperty();
}

int KivPolarCoordinatesFilter::coordinateChange() const { return intValue(kCoordinateChange); }

void KivPolarCoordinatesFilter::setCoordinateChange(int value) { setPropertyValue(value, kCoordinateChange); }

int KivPolarCoordinatesFilter::edgeMode() const { return intValue(kEdgeMode); }

void KivPolarCoordinatesFilter::setEdgeMode(int value) { setPropertyValue(value, kEdgeMode); }
