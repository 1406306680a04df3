/*
 * Gives the diffuse program its one number, the limited amount, and grows the source rectangle by
 * that same number, so the pixels it reaches for are there to be read.
 */
#include "engine/graph/KivDiffuseOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kAmount = QStringLiteral("amount");
}  // namespace

void KivDiffuseOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(kAmount);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("diffuse.frag")));
}

int KivDiffuseOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

int KivDiffuseOperation::amount() const {
    const double amount = parameter(kAmount).doubleValue();
    // NaN and infinities count as 0, since a NaN passes through std::clamp and its conversion to
    // int is undefined; 3.7 gives 3 and 700 gives 500.
    return std::isfinite(amount) ? int(std::clamp(amount, 0.0, double(kMaxAmount))) : 0;
}

CGRect KivDiffuseOperation::sourceRectFromRect(CGRect rect, int) const {
    const double margin = amount() + 1;
    return CGRectInset(rect, -margin, -margin);
}

void KivDiffuseOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformInt(amount(), kAmount);
}
