#include "engine/adjustments/KivPolarCoordinatesFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPolarCoordinatesOperation.h"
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
    if (const auto copy = plainCopyOfRect(plainSource_, CGRectIntegral(plainBufferRect()))) operation_->setPlainStorage(copy);
}

QVariantMap KivPolarCoordinatesFilter::settings() const {
    return {{kCoordinateChange, coordinateChange_}, {kEdgeMode, edgeMode_}};
}

void KivPolarCoordinatesFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kCoordinateChange, [this](double v) { setCoordinateChange(int(v)); });
    KivFilterValues::restore(settings, kEdgeMode, [this](double v) { setEdgeMode(int(v)); });
}
