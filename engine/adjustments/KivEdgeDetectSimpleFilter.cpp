/*
 * Runs the same edge detection operation as the adjustable filter, but with constants in place of
 * properties. The constants are written to the operation each time updateOperationsParameters() is
 * called.
 */
#include "engine/adjustments/KivEdgeDetectSimpleFilter.h"

#include "engine/adjustments/KivEdgeDetectOperation.h"
#include "engine/graph/KivEdgeMode.h"

KivEdgeDetectSimpleFilter::KivEdgeDetectSimpleFilter(std::shared_ptr<KivImage3> image,
                                                     std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivEdgeDetectOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivEdgeDetectSimpleFilter::filterOperation() const { return operation_; }

void KivEdgeDetectSimpleFilter::updateOperationsParameters() {
    operation_->setParameter(KivEdgeModeClamp, QStringLiteral("edgeMode"));
    // A radius of 0 turns the blur off, so the gradient is taken from the layer's unblurred pixels
    // and reaches one pixel.
    operation_->setParameter(0.0f, QStringLiteral("blurRadius"));
    operation_->setParameter(0, QStringLiteral("threshold"));
    // The amount is a fraction, so 1 is 100 %.
    operation_->setParameter(1.0f, QStringLiteral("amount"));
    operation_->setParameter(false, QStringLiteral("color"));
    operation_->setParameter(false, QStringLiteral("black"));
}
