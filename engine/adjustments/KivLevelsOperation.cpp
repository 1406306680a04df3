/*
 * Runs levels as a single fragment shader with one uniform for each level, plus a switch for
 * alpha. levelNames() is the one list of uniform names: init() registers them, setUniforms()
 * copies the parameter of the same name into each, and the adjustment uses the same list for its
 * property keys. A new level therefore needs an entry there and a matching declaration in the
 * shader text.
 */
#include "engine/adjustments/KivLevelsOperation.h"

#include "engine/graph/KivOperationShaders.h"

namespace {

const QString kProcessAlpha = QStringLiteral("processAlpha");

// channelLevel tests m == M first, since the division would be by zero, and then returns the input
// white level rather than an output level. masterLevel has no such test; main() makes it once for
// all three colours and only calls masterLevel when the two levels differ. With blackLevel 0.2,
// whiteLevel 0.6 and gamma 1, a colour of 0.5 gives t = 0.75. Alpha never goes through the master
// step.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform int processAlpha;
uniform highp float blackLevel;
uniform highp float whiteLevel;
uniform highp float gamma;
uniform highp float outputBlackLevel;
uniform highp float outputWhiteLevel;
uniform highp float minRLevel;
uniform highp float maxRLevel;
uniform highp float gammaR;
uniform highp float outputMinRLevel;
uniform highp float outputMaxRLevel;
uniform highp float minGLevel;
uniform highp float maxGLevel;
uniform highp float gammaG;
uniform highp float outputMinGLevel;
uniform highp float outputMaxGLevel;
uniform highp float minBLevel;
uniform highp float maxBLevel;
uniform highp float gammaB;
uniform highp float outputMinBLevel;
uniform highp float outputMaxBLevel;
uniform highp float minALevel;
uniform highp float maxALevel;
uniform highp float gammaA;
uniform highp float outputMinALevel;
uniform highp float outputMaxALevel;

highp float channelLevel(highp float c, highp float m, highp float M, highp float g, highp float o, highp float O,
                         bool power) {
    if (m == M) return M;
    if (c == M) return O;
    highp float t = clamp((c - m) / (M - m), 0.0, 1.0);
    if (power) t = pow(t, 1.0 / g);
    return o + (O - o) * t;
}

highp float masterLevel(highp float c) {
    highp float t = clamp((c - blackLevel) / (whiteLevel - blackLevel), 0.0, 1.0);
    return outputBlackLevel + (outputWhiteLevel - outputBlackLevel) * pow(t, 1.0 / gamma);
}

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float r = channelLevel(p.r, minRLevel, maxRLevel, gammaR, outputMinRLevel, outputMaxRLevel, true);
    highp float g = channelLevel(p.g, minGLevel, maxGLevel, gammaG, outputMinGLevel, outputMaxGLevel, true);
    highp float b = channelLevel(p.b, minBLevel, maxBLevel, gammaB, outputMinBLevel, outputMaxBLevel, true);
    highp float a = p.a;
    // Fully transparent pixels stay transparent.
    if (processAlpha == 1 && a > 0.0)
        a = channelLevel(a, minALevel, maxALevel, gammaA, outputMinALevel, outputMaxALevel, gammaA != 1.0);
    if (whiteLevel == blackLevel) {
        r = whiteLevel;
        g = whiteLevel;
        b = whiteLevel;
    } else {
        r = masterLevel(r);
        g = masterLevel(g);
        b = masterLevel(b);
    }
    gl_FragColor = clamp(vec4(r, g, b, a), 0.0, 1.0);
}
)";

}  // namespace

// Callers compute positions as group × 5 + role, so reordering or inserting a name shifts every
// value after it: index 7 is "gammaR", index 20 is "minALevel".
const QStringList& KivLevelsOperation::levelNames() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const QStringList names = [] {
        QStringList all{QStringLiteral("blackLevel"), QStringLiteral("whiteLevel"), QStringLiteral("gamma"),
                        QStringLiteral("outputBlackLevel"), QStringLiteral("outputWhiteLevel")};
        for (const QString& c : {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"), QStringLiteral("A")})
            all << QStringLiteral("min%1Level").arg(c) << QStringLiteral("max%1Level").arg(c)
                << QStringLiteral("gamma%1").arg(c) << QStringLiteral("outputMin%1Level").arg(c)
                << QStringLiteral("outputMax%1Level").arg(c);
        return all;
    }();
    return names;
}

// The names registered here must match the uniforms declared in the shader letter for letter. The
// shader text goes through fill() before it is set, as it uses inputImageTexture and
// textureCoordinate without declaring them.
void KivLevelsOperation::init() {
    KivOperation2::init();
    addUniform(kProcessAlpha);
    for (const QString& name : levelNames()) addUniform(name);
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivLevelsOperation::setUniforms() {
    KivOperation2::setUniforms();
    // Sent as an integer because the shader compares it with 1.
    setUniformInt(parameter(kProcessAlpha).boolValue() ? 1 : 0, kProcessAlpha);
    // A missing parameter reads as 0.
    for (const QString& name : levelNames()) setUniformFloat(parameter(name).floatValue(), name);
}
