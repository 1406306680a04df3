/*
 * Sets up and feeds a shader pass that shifts its input by the whole-pixel amounts held in two
 * parameters, and widens the rectangle asked of the input to cover the pixels shifted in.
 */
#include "engine/graph/KivOffsetOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

namespace {
const QString kOffsetX = QStringLiteral("offsetX");
const QString kOffsetY = QStringLiteral("offsetY");
}  // namespace

void KivOffsetOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(kOffsetX);
    addUniform(kOffsetY);
    // Comes last, because this call looks up the locations of the uniforms listed so far.
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("offset.frag")));
}

int KivOffsetOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

CGRect KivOffsetOperation::sourceRectFromRect(CGRect rect, int) const {
    const double dx = parameter(kOffsetX).intValue(), dy = parameter(kOffsetY).intValue();
    // With an offset of (10, 0), x 0 to 100 reads x -10 to 90, so the union spans -10 to 100.
    return CGRectUnion(CGRectOffset(rect, -dx, -dy), rect);
}

void KivOffsetOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformInt(parameter(kOffsetX).intValue(), kOffsetX);
    setUniformInt(parameter(kOffsetY).intValue(), kOffsetY);
}
