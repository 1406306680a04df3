/*
 * Keeps one process-wide callback and calls it anew for each request, so the answer is not cached
 * here.
 */
#include "engine/properties/KivActiveImage.h"

#include "engine/properties/KivPropertiesImage.h"

KivActiveImage::Source& KivActiveImage::source() {
    static Source current;
    return current;
}

std::shared_ptr<KivPropertiesImage> KivActiveImage::activeImage() {
    return source() ? source()() : nullptr;
}

void KivActiveImage::setSource(Source newSource) {
    source() = std::move(newSource);
}
