#include "engine/graph/KivFullBlendSingleInputOperation.h"

#include "engine/graph/KivParameterKey.h"

void KivFullBlendSingleInputOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(KivParameterKey::forceOpaqueTop);
    addUniform(KivParameterKey::resultMode);
    setGPUProgramWithFragmentShader(QStringLiteral(R"(
_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform highp float inputAlpha;
uniform int forceOpaqueTop;
uniform int resultMode;
void main() {
    highp vec4 top = texture2D(inputImageTexture, textureCoordinate);
    highp float a = forceOpaqueTop == 1 ? 1.0 : top.a;
    gl_FragColor = vec4(top.rgb, resultMode == 2 ? 1.0 : a * inputAlpha);
}
)"));
}

void KivFullBlendSingleInputOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(1.0f, KivParameterKey::inputAlpha);
    autoSetInputAlphaUniform();
    setUniformInt(parameter(KivParameterKey::forceOpaqueTop).intValue(), KivParameterKey::forceOpaqueTop);
    setUniformInt(parameter(KivParameterKey::resultMode).intValue(), KivParameterKey::resultMode);
}
