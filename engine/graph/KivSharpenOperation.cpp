#include "engine/graph/KivSharpenOperation.h"

#include "engine/graph/KivParameterKey.h"

#include <algorithm>

void KivSharpenOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("texelStep"));
    addUniform(KivParameterKey::strength);
    setGPUProgramWithFragmentShader(QStringLiteral(R"(
_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
uniform highp sampler2D inputImageTexture;
uniform highp vec2 texelStep;
uniform highp float strength;

// The neighbour's colour, pulled towards the centre's by its transparency.
highp vec3 neighbour(highp vec4 centre, highp vec2 offset) {
    highp vec4 n = texture2D(inputImageTexture, textureCoordinate + offset * texelStep);
    return centre.rgb + (n.rgb - centre.rgb) * n.a;
}

void main() {
    highp vec4 centre = texture2D(inputImageTexture, textureCoordinate);
    highp vec3 sum = neighbour(centre, vec2(-1.0, 0.0)) + neighbour(centre, vec2(1.0, 0.0)) +
                     neighbour(centre, vec2(0.0, -1.0)) + neighbour(centre, vec2(0.0, 1.0)) +
                     neighbour(centre, vec2(-1.0, -1.0)) + neighbour(centre, vec2(1.0, -1.0)) +
                     neighbour(centre, vec2(-1.0, 1.0)) + neighbour(centre, vec2(1.0, 1.0));
    highp float wc = 1.0 / (1.0 - strength);
    highp float wn = (1.0 - wc) / 8.0;
    gl_FragColor = vec4(wc * centre.rgb + wn * sum, centre.a);
}
)"));
}

CGRect KivSharpenOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivSharpenOperation::sourceRectFromRect(CGRect rect, int) const { return CGRectInset(rect, -1, -1); }

CGRect KivSharpenOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivSharpenOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

int KivSharpenOperation::processingMode() const { return KivProcessingModeGPU; }

void KivSharpenOperation::setUniforms() {
    KivOperation2::setUniforms();
    const double width = parameter(KivParameterKey::textureWidth).doubleValue();
    const double height = parameter(KivParameterKey::textureHeight).doubleValue();
    setUniformPoint(CGPointMake(width > 0 ? 1.0 / width : 0.0, height > 0 ? 1.0 / height : 0.0),
                    QStringLiteral("texelStep"));
    // Strength 1 would make the centre weight infinite.
    setUniformFloat(static_cast<float>(std::clamp(parameter(KivParameterKey::strength).doubleValue(), 0.0, 0.99)),
                    KivParameterKey::strength);
}
