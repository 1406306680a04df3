/*
 * Keeps one process-wide callback, constructed on first use, and asks it anew for the image each
 * time; an empty callback gives null.
 */
#include "engine/graph/KivGraphActiveImage.h"

#include "engine/graph/KivGraphImage.h"

std::shared_ptr<KivGraphImage> KivGraphActiveImage::activeImage() {
    const Source& current = source();
    return current ? current() : nullptr;
}

void KivGraphActiveImage::setSource(Source newSource) { source() = std::move(newSource); }

KivGraphActiveImage::Source& KivGraphActiveImage::source() {
    static Source installed;
    return installed;
}
