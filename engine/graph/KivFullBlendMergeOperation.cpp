#include "engine/graph/KivFullBlendMergeOperation.h"

#include "engine/graph/KivBlendShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivFullBlendMergeOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::resultMode);
    setGPUProgramWithVertexShader(twoInputVertexShader(), KivBlendShaders::twoInputHeader() + KivBlendShaders::drawOverFunction() +
                                                                  QStringLiteral(R"(
uniform int resultMode;
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    if (resultMode == 3) {
        gl_FragColor = top;
        return;
    }
    gl_FragColor = drawOver(bottom, top.rgb, top.a * inputAlpha, false);
    if (resultMode == 1) gl_FragColor.a = bottom.a;
    if (resultMode == 2) gl_FragColor.a = 1.0;
}
)"));
}

void KivFullBlendMergeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::resultMode).intValue(), KivParameterKey::resultMode);
}
