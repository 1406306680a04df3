#include "engine/adjustments/KivBoxBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivBoxBlurOperation.h"

KivBoxBlurFilter::KivBoxBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivBoxBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Box Blur Node"));
}

std::shared_ptr<KivOperation2> KivBoxBlurFilter::filterOperation() const { return operation_; }

bool KivBoxBlurFilter::operationWritesInRAM() const { return operation_->writesOutputOnTheCPU(); }

void KivBoxBlurFilter::setRadius(double radius) {
    radius_ = KivFilterValues::clamped(radius, kMinRadius, kMaxRadius, kDefaultRadius, 1);
    refresh();
}

void KivBoxBlurFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivBoxBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, QStringLiteral("edgeMode"));
    operation_->setParameter(radius_, QStringLiteral("radius"));
}

QVariantMap KivBoxBlurFilter::settings() const {
    return {{QStringLiteral("radius"), radius_}, {QStringLiteral("edgeMode"), edgeMode_}};
}

void KivBoxBlurFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, QStringLiteral("radius"), [this](double v) { setRadius(v); });
    KivFilterValues::restore(settings, QStringLiteral("edgeMode"), [this](double v) { setEdgeMode(int(v)); });
}
