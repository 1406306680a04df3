/*
 * Prepares the dab's shader and its inputs; init asks the virtual fragmentShader for the program,
 * so a subclass can replace it and keep the same uniforms.
 */
#include "engine/graph/KivDrawBlurSharpenOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivDrawBlurSharpenOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::blurOrSharpen);
    addUniform(KivParameterKey::textureWidth);
    addUniform(KivParameterKey::textureHeight);
    addUniform(KivParameterKey::inputAlpha);
    setGPUProgramWithVertexShader(twoInputVertexShader(), fragmentShader());
}

QString KivDrawBlurSharpenOperation::fragmentShader() const {
    return KivDrawShaders::program(QStringLiteral("drawBlurSharpen.frag"), KivDrawShaders::BottomRead::Texture);
}

// A negative inset grows the rectangle: 10 × 10 at (0, 0) becomes 12 × 12 at (−1, −1), whatever
// the level.
CGRect KivDrawBlurSharpenOperation::sourceRectFromRect(CGRect rect, int) const { return CGRectInset(rect, -1, -1); }

void KivDrawBlurSharpenOperation::setUniforms() {
    KivOperation2::setUniforms();
    for (const QString& name : {KivParameterKey::blurOrSharpen, KivParameterKey::textureWidth,
                                KivParameterKey::textureHeight})
        setUniformInt(parameter(name).intValue(), name);
    autoSetInputAlphaUniform();
}
