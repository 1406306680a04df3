/*
 * Sharpens with fixed settings: the class adds no properties of its own, and its update passes
 * constants to the operation made in the constructor.
 */
#include "engine/adjustments/KivSharpenSimpleFilter.h"

#include "engine/adjustments/KivSharpenFilter.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivSharpenOperation.h"

KivSharpenSimpleFilter::KivSharpenSimpleFilter(std::shared_ptr<KivImage3> image,
                                               std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivSharpenOperation::createOperation()) {
    operation_->setName(QStringLiteral("Sharpen Node"));
}

std::shared_ptr<KivOperation2> KivSharpenSimpleFilter::filterOperation() const { return operation_; }

void KivSharpenSimpleFilter::updateOperationsParameters() {
    operation_->setParameter(KivEdgeModeClamp, QStringLiteral("edgeMode"));
    // Borrows the default and the mapping of KivSharpenFilter, giving (50 − 1) / 100 = 0.49;
    // changing either there changes this filter too.
    operation_->setParameter(KivSharpenFilter::operationStrength(KivSharpenFilter::kDefaultStrength),
                             QStringLiteral("strength"));
}
