/*
 * Draws a second tip's coverage on the GPU, with the dab's alpha as its one added uniform.
 */
#include "engine/graph/KivDrawGLOneComponentOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDrawGLOneComponentOperation::init() {
    KivOperation2::init();
    // The build-up relies on blending; without it the last dab would overwrite earlier ones.
    setGlBlending(true);
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(
        twoInputVertexShader(),
        KivDrawShaders::program(QStringLiteral("drawGLOneComponent.frag"), KivDrawShaders::BottomRead::Texture));
}

void KivDrawGLOneComponentOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
}
