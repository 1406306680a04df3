/*
 * Multiplies no pixels itself: it hands the adjust mode, input alpha and dither settings to the
 * shader, or the mode to the CPU rasterizer's merge, and picks between them at processing time.
 */
#include "engine/graph/KivDodgeBurnMergeOperation.h"

#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDodgeBurnMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::adjustMode);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("dodgeBurnMerge.frag")));
}

void KivDodgeBurnMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    // A starting value of 1; the automatic setting must come after it to have the last word.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::adjustMode).intValue(), KivParameterKey::adjustMode);
    autoSetDitherUniforms();
}

void KivDodgeBurnMergeOperation::processGPU() {
    const KivDabRasterizer::Merge pass{.kind = KivDabRasterizer::MergeKind::DodgeBurn,
                                       .mode = parameter(KivParameterKey::adjustMode).intValue()};
    if (movesBottomIntoRAM_) KivBlendOperation::moveBottomIntoRAM(*this);
    // The draw also serves as the fallback when the CPU merge answers false; without CPU loops the
    // merge is not even tried.
    if (!pixelLoopsOnTheCPU() || !KivDabRasterizer::mergeOfOperation(*this, pass)) KivOperation2::processGPU();
}
