/*
 * Offers a fixed small blur as a filter: the constructor creates and names the operation, and
 * updateOperationsParameters hands it the clamping edge mode, the one setting this class passes
 * on.
 */
#include "engine/adjustments/KivBlurSimpleFilter.h"

#include "engine/graph/Kiv1pxBlurOperation.h"
#include "engine/graph/KivEdgeMode.h"

KivBlurSimpleFilter::KivBlurSimpleFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(Kiv1pxBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Simple Blur Node"));
}

std::shared_ptr<KivOperation2> KivBlurSimpleFilter::filterOperation() const { return operation_; }

void KivBlurSimpleFilter::updateOperationsParameters() {
    operation_->setParameter(KivEdgeModeClamp, QStringLiteral("edgeMode"));
}
