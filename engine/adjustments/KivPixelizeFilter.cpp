#include "engine/adjustments/KivPixelizeFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelizeOperation.h"

namespace {
const QString kSize = QStringLiteral("size");
const QString kRatio = QStringLiteral("ratio");
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

KivPixelizeFilter::KivPixelizeFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivPixelizeOperation::createOperation()) {
    operation_->setName(QStringLiteral("Pixelize Node"));
}

std::shared_ptr<KivOperation2> KivPixelizeFilter::filterOperation() const { return operation_; }

void KivPixelizeFilter::setSize(double size) {
    size_ = KivFilterValues::clamped(size, kMinSize, kMaxSize, kDefaultSize, 0);
    refresh();
}

void KivPixelizeFilter::setRatio(double ratio) {
    ratio_ = KivFilterValues::clamped(ratio, -1, 1, 0, 2);
    refresh();
}

void KivPixelizeFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivPixelizeFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, KivParameterKey::edgeMode);
    operation_->setParameter(size_, kSize);
    operation_->setParameter(ratio_, kRatio);
}

QVariantMap KivPixelizeFilter::settings() const { return {{kSize, size_}, {kRatio, ratio_}, {kEdgeMode, edgeMode_}}; }

void KivPixelizeFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kSize, [this](double v) { setSize(v); });
    KivFilterValues::restore(settings, kRatio, [this](double v) { setRatio(v); });
    KivFilterValues::restore(settings, kEdgeMode, [this](double v) { setEdgeMode(int(v)); });
}
