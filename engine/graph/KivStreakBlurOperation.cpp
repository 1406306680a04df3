/*
 * Builds the fragment program of a streak blur from a template and works out how far a pass reads
 * beyond its output, with both steps relying on a sanitised radius or a fixed step limit.
 */
#include "engine/graph/KivStreakBlurOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"

#include <algorithm>
#include <cmath>

void KivStreakBlurOperation::buildProgram(const QString& name) {
    QString text = KivOperationShaders::program(name);
    text.replace(QStringLiteral("_BLUR_SAMPLING_FUNCTIONS_"), KivShaderSource::text(QStringLiteral("blurSamplingFunctions")));
    text.replace(QStringLiteral("_MAX_STEPS_"), QString::number(kMaxSteps));
    setGPUProgramWithFragmentShader(text);
}

double KivStreakBlurOperation::radius() const {
    // NaN or infinity counts as 0, keeping the rectangle margin finite.
    const double r = parameter(KivParameterKey::radius).doubleValue();
    return std::isfinite(r) ? std::max(r, 0.0) : 0.0;
}

CGRect KivStreakBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    // A radius of 2.3 grows each side by 3, whatever the level.
    const double margin = std::ceil(radius());
    return CGRectInset(rect, -margin, -margin);
}

int KivStreakBlurOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }
