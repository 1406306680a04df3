/*
 * Declares the uniforms of the motion blur program, then fills them for a draw.
 */
#include "engine/graph/KivMotionBlurOperation.h"

#include "engine/graph/KivParameterKey.h"

namespace {
const QString kAngle = QStringLiteral("angle");
}  // namespace

void KivMotionBlurOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(kAngle);
    addUniform(KivParameterKey::radius);
    buildProgram(QStringLiteral("motionBlur.frag"));
}

void KivMotionBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(parameter(kAngle).floatValue(), kAngle);
    // The radius is converted for the mipmap level of the input, so the streak keeps its length
    // relative to the document.
    setUniformFloat(static_cast<float>(value(radius(), mipmapLevelOfInputStorage())), KivParameterKey::radius);
}
