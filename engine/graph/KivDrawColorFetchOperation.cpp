/*
 * Lays a coloured tip over the pixel beneath with a GPU program: init declares the alpha uniform
 * and the program, and setUniforms fills that uniform.
 */
#include "engine/graph/KivDrawColorFetchOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDrawColorFetchOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(
        twoInputVertexShader(),
        KivDrawShaders::program(QStringLiteral("drawColorFetch.frag"), KivDrawShaders::BottomRead::FramebufferToo));
}

void KivDrawColorFetchOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
}
