/*
 * Computes colour balance in a fragment shader and offers the same tone weights as plain functions
 * for CPU use. The strings in valueNames() serve both as parameter keys and as uniform names:
 * init() registers them, and setUniforms() reads each parameter and sends it under the same name.
 * The shader's bell() and tone formulas are repeated in C++ below, so a change to one side must be
 * made on the other or the two results drift apart.
 */
#include "engine/adjustments/KivColorBalanceOperation.h"

#include "engine/graph/KivOperationShaders.h"

#include <cmath>

namespace {

// Must be spelt like the shader's uniform and like the key under which the adjustment sets the
// parameter.
const QString kPreserveLuminosity = QStringLiteral("preserveLuminosity");

// bell() rises from 0 at x = 0 to 1 at x = 1/3 and falls back to 0 at x = 1.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform highp float shaCyanRed;
uniform highp float shaMagentaGreen;
uniform highp float shaYellowBlue;
uniform highp float midCyanRed;
uniform highp float midMagentaGreen;
uniform highp float midYellowBlue;
uniform highp float higCyanRed;
uniform highp float higMagentaGreen;
uniform highp float higYellowBlue;
uniform int preserveLuminosity;

const highp vec3 luminance = vec3(0.2125, 0.7154, 0.0721);

highp vec3 bell(highp vec3 x) {
    highp vec3 y = 0.75 * x;
    highp vec3 s = sin(2.0 * 3.14159 * y);
    return mix(0.5 + 0.5 * s, s, vec3(1.0) - step(vec3(0.25), y));
}

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp vec3 c = p.rgb;
    highp vec3 shadows = bell(vec3(1.0) - pow(vec3(1.0) - c, vec3(1.5)));
    c = clamp(c + 0.25 * vec3(shaCyanRed, shaMagentaGreen, shaYellowBlue) * shadows, 0.0, 1.0);
    highp vec3 midtones = sin(3.14159 * c);
    c = clamp(c + 0.25 * vec3(midCyanRed, midMagentaGreen, midYellowBlue) * midtones, 0.0, 1.0);
    highp vec3 highlights = bell(pow(c, vec3(1.5)));
    c = clamp(c + 0.25 * vec3(higCyanRed, higMagentaGreen, higYellowBlue) * highlights, 0.0, 1.0);
    if (preserveLuminosity == 1) {
        highp float l0 = dot(p.rgb, luminance);
        highp float l1 = dot(c, luminance);
        if (l1 > 0.0001) {
            c = c * (l0 / l1);
            highp float m = max(max(c.r, c.g), c.b);
            if (m > 1.0) c = c / m;
        }
    }
    gl_FragColor = vec4(c, p.a);
}
)";

// The two halves meet where y = 0.25: there s = 1, and 0.5 + 0.5 × 1 is also 1, so the curve has
// no jump. At x = 2/3, y is 0.5 and s about 0, which gives 0.5; at x = 1, s is about −1, which
// gives 0.
float bell(float x) {
    const float y = 0.75f * x;
    const float s = std::sin(2.0f * 3.14159f * y);
    return y < 0.25f ? s : 0.5f + 0.5f * s;
}

}  // namespace

// The order is relied on by index: three names a tone, red, green and blue within each, so the
// highlights value of blue is at 6 + 2 = 8.
const QStringList& KivColorBalanceOperation::valueNames() {
    static const QStringList names{QStringLiteral("shaCyanRed"), QStringLiteral("shaMagentaGreen"),
                                   QStringLiteral("shaYellowBlue"), QStringLiteral("midCyanRed"),
                                   QStringLiteral("midMagentaGreen"), QStringLiteral("midYellowBlue"),
                                   QStringLiteral("higCyanRed"), QStringLiteral("higMagentaGreen"),
                                   QStringLiteral("higYellowBlue")};
    return names;
}

// Peaks at v ≈ 0.24, where 1 − (1 − v)^1.5 reaches 1/3. v must not exceed 1, since pow of a
// negative base with exponent 1.5 is not a number.
float KivColorBalanceOperation::shadowsWeight(float v) { return bell(1.0f - std::pow(1.0f - v, 1.5f)); }

float KivColorBalanceOperation::midtonesWeight(float v) { return std::sin(3.14159f * v); }

// Peaks at v ≈ 0.48, where v^1.5 reaches 1/3, and falls slowly towards white. v must not be
// negative, for the same reason as above.
float KivColorBalanceOperation::highlightsWeight(float v) { return bell(std::pow(v, 1.5f)); }

void KivColorBalanceOperation::init() {
    KivOperation2::init();
    for (const QString& name : valueNames()) addUniform(name);
    addUniform(kPreserveLuminosity);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivColorBalanceOperation::setUniforms() {
    KivOperation2::setUniforms();
    for (const QString& name : valueNames()) setUniformFloat(parameter(name).floatValue(), name);
    // The shader declares an int and compares it with 1, so the switch goes over as exactly 1 or
    // 0.
    setUniformInt(parameter(kPreserveLuminosity).boolValue() ? 1 : 0, kPreserveLuminosity);
}
