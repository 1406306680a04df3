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

std::shared_ptr<KivCanvas> KivToolDocument::activeCanvas() {
    const auto document = active();
    return document ? document->canvas() : nullptr;
}
