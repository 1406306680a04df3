#include "engine/adjustments/KivCenteredBlurFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"

KivCenteredBlurFilter::KivCenteredBlurFilter(std::shared_ptr<KivImage3> image,
                                             std::shared_ptr<KivLoadContentMerger> layer, CGRect centerRange)
    : KivFilterable(image, std::move(layer)) {
    if (image) documentSize_ = image->size();
    const double w = documentSize_.width, h = documentSize_.height;
    centerRange_ = CGRectMake(centerRange.origin.x * w, centerRange.origin.y * h, centerRange.size.width * w,
                              centerRange.size.height * h);
    center_ = CGPointMake(w / 2, h / 2);
}

void KivCenteredBlurFilter::moveCenterToLocation(CGPoint location) {
    const CGRect r = centerRange_;
    center_ = CGPointMake(KivFilterValues::clamped(location.x, r.origin.x, r.origin.x + r.size.width, center_.x, 1),
                          KivFilterValues::clamped(location.y, r.origin.y, r.origin.y + r.size.height, center_.y, 1));
    refresh();
}
