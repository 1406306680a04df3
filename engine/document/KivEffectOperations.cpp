/*
 * Keeps one replaceable factory function for the whole process and runs it anew for each blur
 * requested, giving null while it is empty.
 */
#include "engine/document/KivEffectOperations.h"

#include "engine/graph/KivOperation2.h"

KivEffectOperations::Maker& KivEffectOperations::gaussianBlurMaker() {
    static Maker maker;
    return maker;
}

void KivEffectOperations::setGaussianBlurMaker(Maker maker) { gaussianBlurMaker() = std::move(maker); }

std::shared_ptr<KivOperation2> KivEffectOperations::makeGaussianBlur() {
    const Maker& maker = gaussianBlurMaker();
    return maker ? maker() : nullptr;
}
