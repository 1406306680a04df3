/*
 * Keeps a blur centre within a range worked out once, in the constructor, from the document's
 * size; the properties hold the centre itself.
 */
#include "engine/adjustments/KivCenteredBlurFilter.h"

#include "engine/document/KivImage3.h"

KivCenteredBlurFilter::KivCenteredBlurFilter(std::shared_ptr<KivImage3> image,
                                             std::shared_ptr<KivLoadContentMerger> layer, CGRect centerRange)
    : KivFilterable(image, std::move(layer)) {
    // Without an image the size stays 0 × 0 and the range collapses to zero. On an 800 × 600
    // document a range of (−0.5, −0.5, 2, 2) becomes (−400, −300, 1600, 1200).
    if (image) documentSize_ = image->size();
    const double w = documentSize_.width, h = documentSize_.height;
    centerRange_ = CGRectMake(centerRange.origin.x * w, centerRange.origin.y * h, centerRange.size.width * w,
                              centerRange.size.height * h);
}

void KivCenteredBlurFilter::addCenterProperties() {
    // The qualified name is needed because this class's version without arguments hides the
    // base's.
    KivFilterable::addCenterProperties(centerRange_, middle());
}

void KivCenteredBlurFilter::propertiesBuilt() { startCenterAt(middle()); }

CGPoint KivCenteredBlurFilter::center() const { return centerValue(); }

void KivCenteredBlurFilter::moveCenterToLocation(CGPoint location) { moveCenterValueTo(location); }
