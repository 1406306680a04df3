/*
 * Holds one replaceable maker in a function-local static; an empty maker tests false, so
 * defaultPattern() returns null instead of calling it, which would throw.
 */
#include "engine/document/KivPatternPresetItemInterface.h"

namespace {
KivPatternPresetItemInterface::Maker& installedMaker() {
    static KivPatternPresetItemInterface::Maker maker;
    return maker;
}
}  // namespace

std::shared_ptr<KivPatternPresetItemInterface> KivPatternPresetItemInterface::defaultPattern() {
    const auto& maker = installedMaker();
    return maker ? maker() : nullptr;
}

void KivPatternPresetItemInterface::setDefaultPatternMaker(Maker maker) { installedMaker() = std::move(maker); }
