/*
 * Keeps a length and an edge mode as properties and copies both to a single operation, created
 * with the filter and returned by filterOperation(). The accessors work on the properties, so the
 * operation's parameters change only when updateOperationsParameters() runs.
 */
#include "engine/adjustments/KivWavesFilter.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivWavesOperation.h"

namespace {
const QString kLength = QStringLiteral("length");
// Must be the key under which addEdgeModeProperty() stores its property, since the accessors look
// it up by this string.
const QString kEdgeMode = QStringLiteral("edgeMode");
}  // namespace

KivWavesFilter::KivWavesFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(std::move(image), std::move(layer)), operation_(KivWavesOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
}

std::shared_ptr<KivOperation2> KivWavesFilter::filterOperation() const { return operation_; }

void KivWavesFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), KivParameterKey::edgeMode);
    operation_->setParameter(length(), QStringLiteral("length"));
}

void KivWavesFilter::buildProperties() {
    KivFilterable::buildProperties();
    // Length is built as a pixel value, from 10 to 1000 and starting at 100.
    addNumberProperty(kLength, QStringLiteral("Length"), kMinLength, kMaxLength, kDefaultLength, 1, KivUnitPixel);
    addEdgeModeProperty();
}

double KivWavesFilter::length() const { return floatValue(kLength); }

void KivWavesFilter::setLength(double value) { setPropertyValue(value, kLength); }

int KivWavesFilter::edgeMode() const { return intValue(kEdgeMode); }

void KivWavesFilter::setEdgeMode(int value) { setPropertyValue(value, kEdgeMode); }
