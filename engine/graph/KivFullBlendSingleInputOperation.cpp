/*
 * Draws one layer through the fullBlendSingleInput shader, or through KivDabRasterizer when pixel
 * loops run on the CPU. Both routes read the same forceOpaqueTop and resultMode parameters, so a
 * change to what either means has to reach both. givesBytesBack() and givesInputBack() tell
 * beforehand whether the pass would leave the pixels as they are.
 */
#include "engine/graph/KivFullBlendSingleInputOperation.h"

#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

void KivFullBlendSingleInputOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::forceOpaqueTop);
    addUniform(KivParameterKey::resultMode);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("fullBlendSingleInput.frag")));
}

void KivFullBlendSingleInputOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Written before autoSetInputAlphaUniform(), so that full opacity is what stays if that call
    // sets nothing.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::forceOpaqueTop).intValue(), KivParameterKey::forceOpaqueTop);
    setUniformInt(parameter(KivParameterKey::resultMode).intValue(), KivParameterKey::resultMode);
}

void KivFullBlendSingleInputOperation::processGPU() {
    const KivDabRasterizer::Merge pass{.kind = KivDabRasterizer::MergeKind::Single,
                                       .forceOpaqueTop = parameter(KivParameterKey::forceOpaqueTop).intValue() == 1,
                                       .opaqueResult = parameter(KivParameterKey::resultMode).intValue() == 2};
    // The shader draw is also the fallback on the CPU, when mergeOfOperation() returns false.
    if (!pixelLoopsOnTheCPU() || !KivDabRasterizer::mergeOfOperation(*this, pass)) KivOperation2::processGPU();
}

bool KivFullBlendSingleInputOperation::givesBytesBack() const {
    if (glBlending() || !pixelLoopsOnTheCPU()) return false;
    // Asked for every tile of every sample: the three are read from their slots.
    if (effectiveInputAlpha() != 1.0f) return false;
    // Either flag can change alpha, so pixels may differ even at full opacity.
    return parameter(KivParameterKey::forceOpaqueTop).intValue() != 1 &&
           parameter(KivParameterKey::resultMode).intValue() != 2;
}

bool KivFullBlendSingleInputOperation::givesInputBack(int64_t outputFormat) const {
    const StoragePtr& input = inputStorage1();
    if (!input || input->isCleanedUp() || !input->data8() || input->halfPacked()) return false;
    // A partial texture rectangle would pick out or rescale pixels, so only the full 0 to 1 square
    // counts as unchanged.
    if (input->format() != KivPixelFormat::RGBA8 || outputFormat != KivPixelFormat::RGBA8 ||
        !CGRectEqualToRect(input->textureCoords(), CGRectMake(0, 0, 1, 1)))
        return false;
    return givesBytesBack();
}
