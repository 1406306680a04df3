/*
 * Keeps radius, edge mode and centre as properties and copies them, together with the document's
 * size, to one operation made in the constructor. The base class looks after the centre, whose
 * permitted range it is given at construction.
 */
#include "engine/adjustments/KivZoomBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/graph/KivZoomBlurOperation.h"

// The rectangle is in document sizes, from −1 to 2 along each axis: in a document 1000 pixels wide
// the centre's x may run from −1000 to 2000.
KivZoomBlurFilter::KivZoomBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivCenteredBlurFilter(std::move(image), std::move(layer), CGRectMake(-1, -1, 3, 3)),
      operation_(KivZoomBlurOperation::createOperation()) {
    operation_->setName(QStringLiteral("Zoom Blur Node"));
}

std::shared_ptr<KivOperation2> KivZoomBlurFilter::filterOperation() const { return operation_; }

void KivZoomBlurFilter::buildProperties() {
    KivFilterable::buildProperties();
    addRadiusProperty(QStringLiteral("radius"), QStringLiteral("Radius"), kMinRadius, kMaxRadius, kDefaultRadius);
    addEdgeModeProperty();
    addCenterProperties();
}

double KivZoomBlurFilter::radius() const { return floatValue(QStringLiteral("radius")); }

void KivZoomBlurFilter::setRadius(double radius) { setPropertyValue(radius, QStringLiteral("radius")); }

int KivZoomBlurFilter::edgeMode() const { return intValue(QStringLiteral("edgeMode")); }

void KivZoomBlurFilter::setEdgeMode(int edgeMode) { setPropertyValue(edgeMode, QStringLiteral("edgeMode")); }

void KivZoomBlurFilter::updateOperationsParameters() {
    operation_->setParameter(edgeMode(), QStringLiteral("edgeMode"));
    operation_->setParameter(radius(), QStringLiteral("radius"));
    operation_->setParameter(center(), QStringLiteral("blurCenter"));
    // Sent along with every update because the streaks' length is measured against the document's
    // longer side.
    KivFilterValues::setDocumentSize(*operation_, documentSize());
}
