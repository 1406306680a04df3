/*
 * Connects block size, aspect ratio and edge mode to the operation that does the pixelizing.
 * buildProperties registers the three as editable properties, and the accessors read and write
 * them by key. updateOperationsParameters then copies their current values into the one operation
 * made in the constructor, which filterOperation hands out.
 */
#include "engine/adjustments/KivPixelizeFilter.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelizeOperation.h"

namespace {
// This key and kRatio name both the property and the operation's parameter, so renaming either
// means changing the operation as well.
const QString kSize = QStringLiteral("size");
const QString kRatio = QStringLiteral("ratio");
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

KivPixelizeFilter::KivPixelizeFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivPixelizeOperation::createOperation()) {
    operation_->setName(QStringLiteral("Pixelize Node"));
}

std::shared_ptr<KivOperation2> KivPixelizeFilter::filterOperation() const { return operation_; }

void KivPixelizeFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), KivParameterKey::edgeMode);
    operation_->setParameter(size(), kSize);
    operation_->setParameter(ratio(), kRatio);
}

void KivPixelizeFilter::buildProperties() {
    KivFilterable::buildProperties();
    addNumberProperty(kSize, QStringLiteral("Size"), kMinSize, kMaxSize, kDefaultSize, 1, KivUnitPixel);
    addPercentProperty(kRatio, QStringLiteral("Aspect Ratio"), -1, 1, 0);
    addEdgeModeProperty();
}

double KivPixelizeFilter::size() const { return floatValue(kSize); }

void KivPixelizeFilter::setSize(double value) { setPropertyValue(value, kSize); }

double KivPixelizeFilter::ratio() const { return floatValue(kRatio); }

void KivPixelizeFilter::setRatio(double value) { setPropertyValue(value, kRatio); }

int KivPixelizeFilter::edgeMode() const { return intValue(kEdgeMode); }

void KivPixelizeFilter::setEdgeMode(int value) { setPropertyValue(value, kEdgeMode); }
