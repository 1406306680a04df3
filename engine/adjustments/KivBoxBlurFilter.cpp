/*
 * Offers a box blur with an adjustable radius and edge mode. Both values live in the filter's
 * properties, which the accessors read and write by key; updateOperationsParameters then copies
 * them to the operation under the same keys. The setters here write the property and leave the
 * operation alone.
 */
#include "engine/adjustments/KivBoxBlurFilter.h"

#include "engine/graph/KivBoxBlurOperation.h"

KivBoxBlurFilter::KivBoxBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivBoxBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Box Blur Node"));
}

std::shared_ptr<KivOperation2> KivBoxBlurFilter::filterOperation() const { return operation_; }

// Asks the operation instead of giving a fixed answer, so the filter follows wherever the
// operation writes its output.
bool KivBoxBlurFilter::operationWritesInRAM() const { return operation_->writesOutputOnTheCPU(); }

void KivBoxBlurFilter::buildProperties() {
    KivFilterable::buildProperties();
    addRadiusProperty(QStringLiteral("radius"), QStringLiteral("Radius"), kMinRadius, kMaxRadius, kDefaultRadius);
    addEdgeModeProperty();
}

double KivBoxBlurFilter::radius() const { return floatValue(QStringLiteral("radius")); }

void KivBoxBlurFilter::setRadius(double radius) { setPropertyValue(radius, QStringLiteral("radius")); }

int KivBoxBlurFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivBoxBlurFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivBoxBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(radius(), QStringLiteral("radius"));
}
