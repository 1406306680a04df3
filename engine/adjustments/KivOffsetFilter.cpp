/*
 * Shifts a layer by two whole-pixel offsets, whose ranges are fixed at construction from the
 * image's size and the largest texture. buildProperties() reads those limits, and
 * updateOperationsParameters() hands the current values to the operation.
 */
#include "engine/adjustments/KivOffsetFilter.h"

#include "engine/document/KivImage3.h"
#include "engine/graph/KivEdgeMode.h"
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
    // Without an image both limits stay 0, which leaves 0 as the only offset in range.
    if (!image) return;
    const int limit = offsetLimit(maxTextureSize > 0 ? maxTextureSize : KivGPUContext::maxTextureSize());
    // An image of 1000 × 800 with a limit of 15852 allows ±1000 across and ±800 down.
    maxOffsetX_ = std::min(int(image->size().width), limit);
    maxOffsetY_ = std::min(int(image->size().height), limit);
}

// A texture size of 16384 gives 15852; one of 500 would give −32 and is raised to 0, so the range
// built from it never has its minimum above its maximum.
int KivOffsetFilter::offsetLimit(int maxTextureSize) {
    return std::max(int(static_cast<float>(maxTextureSize) - 512.0f - 20.0f), 0);
}

std::shared_ptr<KivOperation2> KivOffsetFilter::filterOperation() const { return operation_; }

void KivOffsetFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), KivParameterKey::edgeMode);
    // The cast drops the fraction towards zero: 3.7 becomes 3 and −3.7 becomes −3.
    operation_->setParameter(int(offsetX()), kOffsetX);
    operation_->setParameter(int(offsetY()), kOffsetY);
}

void KivOffsetFilter::buildProperties() {
    KivFilterable::buildProperties();
    addNumberProperty(kOffsetX, QStringLiteral("Offset X"), -maxOffsetX_, maxOffsetX_, 0, 1, KivUnitPixel);
    addNumberProperty(kOffsetY, QStringLiteral("Offset Y"), -maxOffsetY_, maxOffsetY_, 0, 1, KivUnitPixel);
    // Wrap is passed explicitly as this filter's default edge mode.
    addEdgeModeProperty(KivEdgeModeWrap);
}

double KivOffsetFilter::offsetX() const { return floatValue(kOffsetX); }

void KivOffsetFilter::setOffsetX(double value) { setPropertyValue(value, kOffsetX); }

double KivOffsetFilter::offsetY() const { return floatValue(kOffsetY); }

void KivOffsetFilter::setOffsetY(double value) { setPropertyValue(value, kOffsetY); }

int KivOffsetFilter::edgeMode() const { return intValue(kEdgeMode); }

void KivOffsetFilter::setEdgeMode(int value) { setPropertyValue(value, kEdgeMode); }
