/*
 * Feeds the zoom blur shader its texture uniforms, centre and radius.
 */
#include "engine/graph/KivZoomBlurOperation.h"

#include "engine/graph/KivParameterKey.h"

namespace {
const QString kCenter = QStringLiteral("center");
const QString kBlurCenter = QStringLiteral("blurCenter");
}  // namespace

void KivZoomBlurOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(kCenter);
    addUniform(KivParameterKey::radius);
    buildProgram(QStringLiteral("zoomBlur.frag"));
}

void KivZoomBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    // The "blurCenter" parameter goes to the uniform named "center".
    setUniformPoint(parameter(kBlurCenter).pointValue(), kCenter);
    // The radius goes through value with the input's mipmap level, so the uniform can differ from
    // the plain parameter.
    setUniformFloat(static_cast<float>(value(radius(), mipmapLevelOfInputStorage())), KivParameterKey::radius);
}
