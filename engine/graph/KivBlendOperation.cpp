/*
 * Merges a fresh stroke or fill into a layer's content, with a shader program or, for the Normal
 * formula, with CPU loops where those apply. A mode subclass's init passes in the formula, which
 * fixes both the program and the Normal flag. Processing then tries the loops first and otherwise
 * falls through to the base class's draw, which needs the uniforms registered here.
 */
#include "engine/graph/KivBlendOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

void KivBlendOperation::setGPUProgramWithBlendingFormula(const QString& formula) {
    // The texts are compared, not numbers, so the formula fetched for Dissolve, which is Normal's,
    // sets this flag too.
    normal_ = formula == KivBlendShaders::blendingFormula(KivBlendingNormal);
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::lockAlpha);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    KivBlendShaders::addEightBitInputUniforms(*this);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivBlendShaders::fillTemplate(KivBlendShaders::strokeTemplate(), formula));
}

void KivBlendOperation::setUniforms() {
    KivOperation2::setUniforms();
    // The default goes in first, so that the operation's own inputAlpha can replace it.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    autoSetDitherUniforms();
    setUniformInt(parameter(KivParameterKey::lockAlpha).intValue(), KivParameterKey::lockAlpha);
    KivBlendShaders::setEightBitInputUniforms(*this);
}

void KivBlendOperation::moveBottomIntoRAM(KivOperation2& merge) {
    if (merge.glBlending() || !merge.pixelLoopsOnTheCPU()) return;
    const auto& bottom = merge.inputStorage1();
    const auto& output = merge.outputStorage();
    if (!bottom || !output || bottom == output || bottom->isAux() || !output->data8()) return;
    if (KivDabRasterizer::readsBackFromTexture(*bottom, merge.ramPixelsOfInputs())) (void)bottom->keepInRAM();
}

void KivBlendOperation::moveBottomIntoRAMIfAsked() {
    if (movesBottomIntoRAM_) moveBottomIntoRAM(*this);
}

void KivBlendOperation::processGPU() {
    // The move has to precede the merge, or this merge would still read the texture.
    if (normal_) moveBottomIntoRAMIfAsked();
    if (normal_ && pixelLoopsOnTheCPU() && KivDabRasterizer::mergeOfOperation(*this, {})) return;
    KivOperation2::processGPU();
}
