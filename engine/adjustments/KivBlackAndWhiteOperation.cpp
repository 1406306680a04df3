/*
 * Computes the black and white formula in a fragment shader. init declares the uniforms and
 * installs the shader, and setUniforms copies the operation's current parameters into them.
 * Parameters and uniforms share their names, so a renamed key has to change in the shader text, in
 * this code and in KivBlackAndWhiteAdjustment, which sets the parameters.
 */
#include "engine/adjustments/KivBlackAndWhiteOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

namespace {

const QString kMethod = QStringLiteral("method");
const QString kTint = QStringLiteral("tint");

// The hue is worked out only when delta is above 0, as delta is its divisor; greys keep hue 0,
// harmless because every weight is multiplied by delta. For pure green, dR and dB are 2/3 and h is
// 1/3, exactly on the green family: its weight counts 1/6 × 24 = 4 times, while yellow and cyan, a
// sixth away, add nothing. A green weight of -0.1 thus turns 0.7154 into 0.7154 × 0.6 = 0.429.
const char* const kFragmentShader = R"(_ONE_INPUT_HEADER_
uniform int method;
uniform int tint;
uniform highp vec3 inputColor;
uniform highp float red;
uniform highp float yellow;
uniform highp float green;
uniform highp float cyan;
uniform highp float blue;
uniform highp float magenta;

highp float lum(highp vec3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

highp float weight(highp float distance) { return max(0.0, 1.0 / 6.0 - distance) * 24.0; }

void main() {
    highp vec4 p = texture2D(inputImageTexture, textureCoordinate);
    highp float mn = min(min(p.r, p.g), p.b);
    highp float mx = max(max(p.r, p.g), p.b);
    highp float g;
    if (method == 2)
        g = (mx + mn) / 2.0;
    else if (method == 3)
        g = (p.r + p.g + p.b) / 3.0;
    else if (method == 4)
        g = mn;
    else if (method == 5)
        g = mx;
    else
        g = dot(p.rgb, vec3(0.2125, 0.7154, 0.0721));
    highp float delta = mx - mn;
    highp float h = 0.0;
    if (delta > 0.0) {
        highp float dR = ((mx - p.r) / 6.0 + delta / 2.0) / delta;
        highp float dG = ((mx - p.g) / 6.0 + delta / 2.0) / delta;
        highp float dB = ((mx - p.b) / 6.0 + delta / 2.0) / delta;
        if (p.r == mx)
            h = dB - dG;
        else if (p.g == mx)
            h = 1.0 / 3.0 + dR - dB;
        else
            h = 2.0 / 3.0 + dG - dR;
        if (h < 0.0)
            h += 1.0;
        else if (h > 1.0)
            h -= 1.0;
    }
    g *= 1.0 + weight(min(h, 1.0 - h)) * red * delta;
    g *= 1.0 + weight(abs(1.0 / 6.0 - h)) * yellow * delta;
    g *= 1.0 + weight(abs(2.0 / 6.0 - h)) * green * delta;
    g *= 1.0 + weight(abs(3.0 / 6.0 - h)) * cyan * delta;
    g *= 1.0 + weight(abs(4.0 / 6.0 - h)) * blue * delta;
    g *= 1.0 + weight(abs(5.0 / 6.0 - h)) * magenta * delta;
    highp vec3 c = vec3(g);
    if (tint == 1) {
        c = inputColor + (g - lum(inputColor));
        highp float l = lum(c);
        highp float n = min(min(c.r, c.g), c.b);
        highp float x = max(max(c.r, c.g), c.b);
        if (n < 0.0 && abs(l - n) > 0.0001) c = l + (c - l) * l / (l - n);
        if (x > 1.0 && abs(x - l) > 0.0001) c = l + (c - l) * (1.0 - l) / (x - l);
        c = clamp(c, 0.0, 1.0);
    }
    gl_FragColor = vec4(c, p.a);
}
)";

}  // namespace

// The position carries meaning: KivBlackAndWhiteAdjustment::adjustRow takes entry i as the family
// at hue i / 6, so reordering the list would change its result. In this class the names only
// declare and set uniforms, where order is irrelevant.
const QStringList& KivBlackAndWhiteOperation::familyNames() {
    static const QStringList names{QStringLiteral("red"),  QStringLiteral("yellow"), QStringLiteral("green"),
                                   QStringLiteral("cyan"), QStringLiteral("blue"),   QStringLiteral("magenta")};
    return names;
}

void KivBlackAndWhiteOperation::init() {
    KivOperation2::init();
    addUniform(kMethod);
    addUniform(kTint);
    addUniform(KivParameterKey::inputColor);
    for (const QString& name : familyNames()) addUniform(name);
    // The shader text opens with a placeholder that is not GLSL, so it has to pass through fill
    // before it can be used.
    setGPUProgramWithFragmentShader(KivOperationShaders::fill(QString::fromUtf8(kFragmentShader)));
}

void KivBlackAndWhiteOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
    setUniformInt(parameter(kMethod).intValue(), kMethod);
    // The shader tests tint == 1, so the switch is sent as exactly 1 or 0.
    setUniformInt(parameter(kTint).boolValue() ? 1 : 0, kTint);
    for (const QString& name : familyNames()) setUniformFloat(parameter(name).floatValue(), name);
}
