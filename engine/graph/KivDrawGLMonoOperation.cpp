/*
 * Draws a dab's coverage into a tile on the GPU, with its alpha and colour set as uniforms.
 */
#include "engine/graph/KivDrawGLMonoOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDrawGLMonoOperation::init() {
    KivOperation2::init();
    // Blending does the accumulating: without it a dab would replace what lies beneath.
    setGlBlending(true);
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::inputColor);
    setGPUProgramWithVertexShader(
        twoInputVertexShader(),
        KivDrawShaders::program(QStringLiteral("drawGLMono.frag"), KivDrawShaders::BottomRead::Texture));
}

void KivDrawGLMonoOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    autoSetUniformColorForInputColor();
}
