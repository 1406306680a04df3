#include "engine/tools/KivCrossHelper.h"

#include "engine/tools/KivToolDocument.h"

std::shared_ptr<KivCrossHelper> KivCrossHelper::init() {
    return std::shared_ptr<KivCrossHelper>(new KivCrossHelper());
}

CGPoint KivCrossHelper::locationInViewSpace() const {
    const auto canvas = canvas_.lock();
    return canvas ? canvas->convertPointFromDocumentSpace(location_) : location_;
}

void KivCrossHelper::setLocationInViewSpace(CGPoint location) {
    const auto canvas = canvas_.lock();
    setLocationInDocumentSpace(canvas ? canvas->convertPointToDocumentSpace(location) : location);
}

void KivCrossHelper::setLocationInDocumentSpace(CGPoint location) {
    const auto canvas = canvas_.lock();
    location_ = snap_ && canvas ? canvas->snappedLocation(location) : location;
    if (canvas) canvas->fullRefresh();
}
