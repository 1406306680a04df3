/*
 * Keeps the one gradient maker in a function-local static, created empty on first use, so
 * installing it never depends on the order of static initialisation.
 */
#include "engine/document/KivGradientPresetItemInterface.h"

namespace {
KivGradientPresetItemInterface::Maker& installedMaker() {
    static KivGradientPresetItemInterface::Maker maker;
    return maker;
}
}  // namespace

std::shared_ptr<KivGradientPresetItemInterface> KivGradientPresetItemInterface::defaultGradient() {
    const auto& maker = installedMaker();
    return maker ? maker() : nullptr;
}

void KivGradientPresetItemInterface::setDefaultGradientMaker(Maker maker) { installedMaker() = std::move(maker); }
