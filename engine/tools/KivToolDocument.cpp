/*
 * Holds one process-wide callback that yields the active document, and answers lookups through it,
 * so a caller gets null instead of a stale document when no source is installed.
 */
#include "engine/tools/KivToolDocument.h"

#include <limits>

std::shared_ptr<KivToolDocument> KivToolDocument::active() {
    const Source& s = source();
    return s ? s() : nullptr;
}

void KivToolDocument::setSource(Source source) {
    KivToolDocument::source() = std::move(source);
}

KivToolDocument::Source& KivToolDocument::source() {
    // Built at the first call, so setSource also works while other files' statics are still
    // initialising.
    static Source s;
    return s;
}

std::shared_ptr<KivCanvas> KivToolDocument::activeCanvas() {
    const auto document = active();
    return document ? document->canvas() : nullptr;
}

namespace {
constexpr double kNoSnapping = std::numeric_limits<double>::max();
}  // namespace

CGSize KivToolDocument::snappingDistance(CGPoint point) const {
    (void)point;
    return CGSize{kNoSnapping, kNoSnapping};
}

CGSize KivToolDocument::snappingDistanceOnLine(CGPoint point, CGPoint p1, CGPoint p2) const {
    (void)p1, (void)p2;
    // A virtual call: an override of snappingDistance alone changes this result too.
    return snappingDistance(point);
}
