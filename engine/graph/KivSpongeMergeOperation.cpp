/*
 * Merges a sponge stroke into the layer below it, by a two-input shader or by the CPU merge of the
 * dab rasterizer. init registers the uniforms that setUniforms fills. processGPU first moves the
 * bottom into RAM if that was asked for, then tries the CPU merge and falls back to the shader
 * when it is not wanted or refuses.
 */
#include "engine/graph/KivSpongeMergeOperation.h"

#include "engine/graph/KivBlendOperation.h"
#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivSpongeMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::spongeMode);
    addUniform(KivParameterKey::ditherSeed);
    addUniform(KivParameterKey::ditherStrength);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("spongeMerge.frag")));
}

void KivSpongeMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Set before the automatic call, so that 1 is the starting value and whatever that call sets
    // replaces it.
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::spongeMode).intValue(), KivParameterKey::spongeMode);
    autoSetDitherUniforms();
}

void KivSpongeMergeOperation::processGPU() {
    const KivDabRasterizer::Merge pass{.kind = KivDabRasterizer::MergeKind::Sponge,
                                       .mode = parameter(KivParameterKey::spongeMode).intValue()};
    if (movesBottomIntoRAM_) KivBlendOperation::moveBottomIntoRAM(*this);
    // The order of the test matters: the merge is attempted just where pixel loops run on the CPU,
    // and its false result still leads to the draw.
    if (!pixelLoopsOnTheCPU() || !KivDabRasterizer::mergeOfOperation(*this, pass)) KivOperation2::processGPU();
}
