#include "engine/adjustments/KivWavesFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivWavesOperation.h"

KivWavesFilter::KivWavesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivWavesOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivWavesFilter::filterOperation() const { return operation_; }

void KivWavesFilter::setLength(double length) {
    length_ = KivFilterValues::clamped(length, kMinLength, kMaxLength, kDefaultLength);
    refresh();
}

void KivWavesFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivWavesFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, KivParameterKey::edgeMode);
    operation_->setParameter(length_, QStringLiteral("length"));
}
