#include "engine/tools/KivToolDocument.h"

std::shared_ptr<KivToolDocument> KivToolDocument::active() {
    const Source& s = source();
    return s ? s() : nullptr;
}

void KivToolDocument::setSource(Source source) {
    KivToolDocument::source() = std::move(source);
}

KivToolDocument::Source& KivToolDocument::source() {
    static Source s;
    return s;
}
