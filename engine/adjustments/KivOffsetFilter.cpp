#include "engine/adjustments/KivOffsetFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivOffsetOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"

#include <algorithm>

namespace {
const QString kOffsetX = QStringLiteral("offsetX");
const QString kOffsetY = QStringLiteral("offsetY");
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

KivOffsetFilter::KivOffsetFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                                 int maxTextureSize)
    : KivFilterable(image, std::move(layer)), operation_(KivOffsetOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
    if (!image) return;
    const int limit = offsetLimit(maxTextureSize > 0 ? maxTextureSize : KivGPUContext::maxTextureSize());
    maxOffsetX_ = std::min(int(image->size().width), limit);
    maxOffsetY_ = std::min(int(image->size().height), limit);
}

int KivOffsetFilter::offsetLimit(int maxTextureSize) {
    return std::max(int(static_cast<float>(maxTextureSize) - 512.0f - 20.0f), 0);
}

std::shared_ptr<KivOperation2> KivOffsetFilter::filterOperation() const { return operation_; }

void KivOffsetFilter::setOffsetX(double offset) {
    offsetX_ = KivFilterValues::clamped(offset, -maxOffsetX_, maxOffsetX_, 0, 0);
    refresh();
}

void KivOffsetFilter::setOffsetY(double offset) {
    offsetY_ = KivFilterValues::clamped(offset, -maxOffsetY_, maxOffsetY_, 0, 0);
    refresh();
}

void KivOffsetFilter::setEdgeMode(int edgeMode) {
    edgeMode_ = KivFilterValues::edgeMode(edgeMode);
    refresh();
}

void KivOffsetFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode_, KivParameterKey::edgeMode);
    operation_->setParameter(int(offsetX_), kOffsetX);
    operation_->setParameter(int(offsetY_), kOffsetY);
}

QVariantMap KivOffsetFilter::settings() const {
    return {{kOffsetX, offsetX_}, {kOffsetY, offsetY_}, {kEdgeMode, edgeMode_}};
}

void KivOffsetFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kOffsetX, [this](double v) { setOffsetX(v); });
    KivFilterValues::restore(settings, kOffsetY, [this](double v) { setOffsetY(v); });
    KivFilterValues::restore(settings, kEdgeMode, [this](double v) { setEdgeMode(int(v)); });
}
