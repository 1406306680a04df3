/*
 * Merges an eraser stroke into a layer, either by CPU pixel loops or by the two-input GPU program
 * that init installs and setUniforms feeds.
 */
#include "engine/graph/KivEraserMergeOperation.h"

#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivEraserMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::lockAlpha);
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("eraserMerge.frag")));
}

void KivEraserMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    // The default goes in first so that autoSetInputAlphaUniform can replace it; swapped, the
    // stroke would always count at full opacity.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::lockAlpha).intValue(), KivParameterKey::lockAlpha);
}

void KivEraserMergeOperation::processGPU() {
    const KivDabRasterizer::Merge pass{.kind = KivDabRasterizer::MergeKind::Eraser};
    if (movesBottomIntoRAM_) KivBlendOperation::moveBottomIntoRAM(*this);
    // The rasterizer is tried only where pixel loops run on the CPU; if it returns false, the
    // ordinary draw takes over.
    if (!pixelLoopsOnTheCPU() || !KivDabRasterizer::mergeOfOperation(*this, pass)) KivOperation2::processGPU();
}
