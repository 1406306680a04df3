#include "engine/adjustments/KivPolarCoordinatesFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPolarCoordinatesOperation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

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
    if (operation_ && operation_->plainStorage() == plainSource_) operation_->setPlainStorage(nullptr);
    if (plainSource_) plainSource_->cleanup();
}

std::shared_ptr<KivOperation2> KivPolarCoordinatesFilter::filterOperation() const { return operation_; }

CGRect KivPolarCoordinatesFilter::plainBufferRect() const {
    const auto image = image_.lock();
    if (!image || !layer()) return CGRectNull;
    const CGRect layerRect = layer()->rectInDocumentSpace();
    const auto selection = image->selectable();
    if (!image->hasSelection() || !selection) return layerRect;
    const CGRect bounds = CGRectIntegral(selection->contentBoundsInDocumentSpace());
    return CGRectIntersection(CGRectIntersection(bounds, layerRect), selection->rectInDocumentSpace());
}

void KivPolarCoordinatesFilter::setCoordinateChange(int mode) {
    coordinateChange_ = std::clamp(mode, 1, 2);
    refresh();
}

void KivPolarCoordinatesFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivPolarCoordinatesFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, KivParameterKey::edgeMode);
    operation_->setParameter(coordinateChange_, kCoordinateChange);
    // The unfiltered pixels of the rectangle, read once while the rectangle stays.
    const CGRect rect = CGRectIntegral(plainBufferRect());
    const auto buffer = layer() ? layer()->contentBuffer() : nullptr;
    const auto level = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!level || CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
    if (!plainSource_ || !CGRectEqualToRect(plainSource_->rectInDocumentSpace(), rect)) {
        if (plainSource_) plainSource_->cleanup();
        plainSource_ = level->getRAMStorageWithRect(rect);
        if (plainSource_) plainSource_->setRectInDocumentSpace(rect);
    }
    operation_->setPlainStorage(plainSource_);
}

QVariantMap KivPolarCoordinatesFilter::settings() const {
    return {{kCoordinateChange, coordinateChange_}, {kEdgeMode, edgeMode_}};
}

void KivPolarCoordinatesFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kCoordinateChange, [this](double v) { setCoordinateChange(int(v)); });
    KivFilterValues::restore(settings, kEdgeMode, [this](double v) { setEdgeMode(int(v)); });
}
