/*
 * Prepares the two-pass block shader: the size limit is written into its text, and size and ratio
 * are clamped before they become uniforms. The same limit bounds the margin of source pixels asked
 * for.
 */
#include "engine/graph/KivPixelizeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kSize = QStringLiteral("size");
const QString kRatio = QStringLiteral("ratio");
const QString kMipmapSize = QStringLiteral("mipmapSize");
}  // namespace

void KivPixelizeOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(kMipmapSize);
    addUniform(kRatio);
    QString text = KivOperationShaders::program(QStringLiteral("pixelize.frag"));
    // The shader gets the limit as literal text, so this must come before the program is set.
    text.replace(QStringLiteral("_MAX_SIZE_"), QString::number(kMaxSize));
    setGPUProgramWithFragmentShader(text);
}

int KivPixelizeOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

CGRect KivPixelizeOperation::sourceRectFromRect(CGRect rect, int) const {
    const double size = parameter(kSize).doubleValue();
    // One whole block on every side, rounded up: size 12.4 gives 13.
    const double margin = std::isfinite(size) ? std::ceil(std::clamp(size, 0.0, double(kMaxSize))) : 0.0;
    return CGRectInset(rect, -margin, -margin);
}

void KivPixelizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    const double size = std::clamp(parameter(kSize).doubleValue(), 0.0, double(kMaxSize));
    // The size is clamped in level-1 pixels and only then converted to the input's level. NaN
    // passes through std::clamp, hence the test afterwards.
    setUniformFloat(static_cast<float>(value(std::isfinite(size) ? size : 0.0, mipmapLevelOfInputStorage())), kMipmapSize);
    setUniformFloat(std::clamp(parameter(kRatio).floatValue(), -1.0f, 1.0f), kRatio);
}
