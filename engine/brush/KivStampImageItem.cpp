/*
 * Holds one process-wide maker, empty until set and replaced whole, never merged.
 */
#include "engine/brush/KivStampImageItem.h"

namespace {

KivStampImageItem::Maker& installedMaker() {
    // Built on first call, so setting it during static initialization works.
    static KivStampImageItem::Maker maker;
    return maker;
}

}  // namespace

// The returned reference sees later replacements.
const KivStampImageItem::Maker& KivStampImageItem::maker() {
    return installedMaker();
}

void KivStampImageItem::setMaker(Maker maker) {
    installedMaker() = std::move(maker);
}

void KivStampImageItem::resetMaker() {
    installedMaker() = Maker();
}
