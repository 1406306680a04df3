#include "engine/graph/KivBlendShaders.h"

#include "engine/graph/KivBlending.h"
#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <QHash>

namespace KivBlendShaders {

const QString& blendingFormula(int blending) {
    static const QHash<int, QString> formulas = {
        {KivBlendingDarken, QStringLiteral("B = min(b, t);")},
        {KivBlendingMultiply, QStringLiteral("B = b * t;")},
        {KivBlendingColorBurn,
         QStringLiteral("B = vec3(colorBurn(b.r, t.r), colorBurn(b.g, t.g), colorBurn(b.b, t.b));")},
        {KivBlendingLinearBurn, QStringLiteral("B = max(vec3(0.0), t + b - 1.0);")},
        {KivBlendingDarkerColor, QStringLiteral("B = blendLum(b) < blendLum(t) ? b : t;")},
        {KivBlendingLighten, QStringLiteral("B = max(b, t);")},
        {KivBlendingScreen, QStringLiteral("B = b + t - b * t;")},
        {KivBlendingColorDodge,
         QStringLiteral("B = vec3(colorDodge(b.r, t.r), colorDodge(b.g, t.g), colorDodge(b.b, t.b));")},
        {KivBlendingLinearDodge, QStringLiteral("B = min(vec3(1.0), b + t);")},
        {KivBlendingLighterColor, QStringLiteral("B = blendLum(b) > blendLum(t) ? b : t;")},
        {KivBlendingOverlay,
         QStringLiteral("B = mix(2.0 * b * t, 1.0 - 2.0 * (1.0 - b) * (1.0 - t), floor(b + 0.5));")},
        {KivBlendingSoftLight, QStringLiteral("B = mix(2.0 * b * t + b * b * (1.0 - 2.0 * t), "
                                              "sqrt(b) * (2.0 * t - 1.0) + 2.0 * b * (1.0 - t), step(0.5, t));")},
        {KivBlendingHardLight,
         QStringLiteral("B = mix(2.0 * b * t, 1.0 - 2.0 * (1.0 - b) * (1.0 - t), step(0.5, t));")},
        {KivBlendingVividLight,
         QStringLiteral("B = vec3(vividLight(b.r, t.r), vividLight(b.g, t.g), vividLight(b.b, t.b));")},
        {KivBlendingLinearLight, QStringLiteral("B = mix(max(b + 2.0 * t - 1.0, vec3(0.0)), "
                                                "min(b + 2.0 * (t - 0.5), vec3(1.0)), step(0.5, t));")},
        {KivBlendingPinLight, QStringLiteral("B = mix(min(b, 2.0 * t), max(b, 2.0 * (t - 0.5)), step(0.5, t));")},
        // The fill factor 0.8 keeps Hard Mix from being a plain threshold.
        {KivBlendingHardMix, QStringLiteral("B = clamp((b + 0.8 * (t - 1.0)) / (1.0 - 0.8), 0.0, 1.0);")},
        {KivBlendingDifference, QStringLiteral("B = abs(b - t);")},
        {KivBlendingExclusion, QStringLiteral("B = b + t - 2.0 * b * t;")},
        {KivBlendingSubtract, QStringLiteral("B = max(vec3(0.0), b - t);")},
        {KivBlendingDivide, QStringLiteral("B = vec3(divide(b.r, t.r), divide(b.g, t.g), divide(b.b, t.b));")},
        {KivBlendingHue, QStringLiteral("B = setLuminosity(b, setSaturation(t, b));")},
        {KivBlendingSaturation, QStringLiteral("B = mix(vec3(blendLum(b)), b, 5.0 * blendSat(t));")},
        {KivBlendingColor, QStringLiteral("B = setLuminosity(b, t);")},
        {KivBlendingLuminosity, QStringLiteral("B = setLuminosity(t, b);")},
    };
    static const QString normal = QStringLiteral("B = t;");
    const auto it = formulas.constFind(blending);
    return it == formulas.constEnd() ? normal : it.value();
}

const QString& blendingFunctions() {
    // Divisions by zero are defined: a black bottom stays black under Color Dodge
    // and Divide, a white bottom stays white under Color Burn, and a zero divisor
    // otherwise gives the limit (0 for Color Burn, 1 for Color Dodge and Divide).
    static const QString text = QStringLiteral(R"(
uniform int bottomIs8Bit;
uniform int topIs8Bit;
// This GPU samples 8-bit texels slightly low (up to about 0.13/255 near 1), which
// the formulas dividing by small values magnify many times: colours of 8-bit
// inputs are put back on their exact levels first.
highp vec3 exactLevels(highp vec3 c, int eightBit) { return eightBit == 1 ? floor(c * 255.0 + 0.5) / 255.0 : c; }

highp float blendLum(highp vec3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
highp float blendSat(highp vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }

highp vec3 clipColor(highp vec3 c) {
    highp float l = blendLum(c);
    highp float n = min(min(c.r, c.g), c.b);
    highp float x = max(max(c.r, c.g), c.b);
    if (n < 0.0 && l > n) c = l + (c - l) * l / (l - n);
    if (x > 1.0 && x > l) c = l + (c - l) * (1.0 - l) / (x - l);
    return clamp(c, 0.0, 1.0);
}

highp vec3 setSaturation(highp vec3 base, highp vec3 other) {
    highp float s = blendSat(base);
    if (s <= 0.0) return base;
    highp float p = sqrt(blendLum(base));
    return p + (base - p) * min(blendSat(other) / s, 1.0);
}

highp vec3 setLuminosity(highp vec3 base, highp vec3 other) {
    return clipColor(other + (blendLum(base) - blendLum(other)));
}

highp float colorBurn(highp float b, highp float t) {
    if (b >= 1.0) return 1.0;
    if (t <= 0.0) return 0.0;
    return max(0.0, 1.0 - (1.0 - b) / t);
}

highp float colorDodge(highp float b, highp float t) {
    if (b <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    return min(1.0, b / (1.0 - t));
}

highp float divide(highp float b, highp float t) {
    if (b <= 0.0) return 0.0;
    if (t <= 0.0) return 1.0;
    return min(1.0, b / t);
}

highp float vividLight(highp float b, highp float t) {
    highp float t0 = t <= 0.0 ? 0.1 : t;
    highp float low = t <= 0.0 ? 0.0 : 1.0 - (1.0 - b) / (2.0 * t0);
    highp float t1 = t >= 1.0 ? 0.9 : t;
    highp float high = t >= 1.0 ? 1.0 : b / (1.0 - 2.0 * (t1 - 0.5));
    return clamp(t < 0.5 ? low : high, 0.0, 1.0);
}
)");
    return text;
}

QString noiseFunctions(bool seeded) {
    QString text = QStringLiteral(R"(
highp float noiseHash(highp float n) { return fract(sin(n) * 43758.5453_SEED_); }
highp float noiseRand(highp vec2 co) {
    return fract(sin(12.9898 * noiseHash(co.x) + 78.233 * noiseHash(co.y)) * 43758.5453);
}
)");
    if (seeded) {
        text.replace(QStringLiteral("_SEED_"), QStringLiteral(" * ditherSeed"));
        text.prepend(QStringLiteral("uniform highp float ditherSeed;\n"));
    } else {
        text.remove(QStringLiteral("_SEED_"));
    }
    return text;
}

const QString& twoInputHeader() {
    static const QString text = QStringLiteral(R"(
_IOS_VERSION_precision highp float;_IOS_VERSION_
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform highp float inputAlpha;
)");
    return text;
}

const QString& bottomRead() {
    static const QString text = QStringLiteral(R"(
    _NOTFETCH_VERSION_highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);_NOTFETCH_VERSION_
    _FETCH_VERSION_highp vec4 bottom = gl_LastFragData[0];_FETCH_VERSION_
)");
    return text;
}

const QString& drawOverFunction() {
    static const QString text = QStringLiteral(R"(
highp vec4 drawOver(highp vec4 bottom, highp vec3 colour, highp float k, bool keepAlpha) {
    if (keepAlpha) return vec4(mix(bottom.rgb, colour, k), bottom.a);
    highp float a = mix(bottom.a, 1.0, k);
    return vec4(mix(bottom.rgb, colour, a > 0.0 ? k / a : 0.0), a);
}
)");
    return text;
}

QString twoInputProgram(const QString& declarations, const QString& body) {
    return twoInputHeader() + declarations + QStringLiteral(R"(
void main() {
    highp vec4 bottom = texture2D(inputImageTexture, textureCoordinate);
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
)") + body + QStringLiteral("}\n");
}

const QString& ditherCoverageFunction() {
    static const QString text = QStringLiteral(R"(
highp float ditherCoverage(highp float k, highp float levels) {
    if (levels <= 0.1 || k <= 0.00001) return k;
    highp float x = k * levels;
    return (floor(x) + step(noiseRand(textureCoordinate), fract(x))) / levels;
}
)");
    return text;
}

const QString& toneFunctions() {
    static const QString text = QStringLiteral(R"(
highp float sinusLow(highp float v) {
    highp float a = 2.0 * 3.14159 * v;
    if (v < 0.25) return sin(a);
    if (v < 0.75) return 0.5 + 0.5 * sin(a);
    return 0.0;
}
highp float sinusMid(highp float v) { return 0.5 + 0.5 * sin(2.0 * 3.14159 * (v - 0.25)); }
highp float sinusHigh(highp float v) { return sinusLow(1.0 - v); }
highp float linearHigh(highp float v) { return v < 0.3 ? 0.0 : (v - 0.3) / 0.7; }
highp float maxOf(highp vec3 c) { return max(max(c.r, c.g), c.b); }
highp float minOf(highp vec3 c) { return min(min(c.r, c.g), c.b); }
)");
    return text;
}

const QString& strokeTemplate() {
    static const QString text = twoInputHeader() + QStringLiteral(R"(
uniform int lockAlpha;
uniform highp float ditherStrength;
)") + noiseFunctions(true) + drawOverFunction() + QStringLiteral(R"(
_BLENDING_FUNCTIONS_
void main() {)") + bottomRead() + QStringLiteral(R"(
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp vec3 b = exactLevels(bottom.rgb, bottomIs8Bit);
    highp vec3 t = exactLevels(top.rgb, topIs8Bit);
    highp vec3 B = t;
    _BLENDING_FORMULA_
    // Over transparent bottom pixels the stroke keeps its own colour.
    highp vec3 blended = mix(t, B, bottom.a);
    highp float k = top.a * inputAlpha;
    if (ditherStrength > 0.1 && k > 0.00001) {
        highp float x = k * ditherStrength;
        highp float f = fract(x);
        k = (f > noiseRand(textureCoordinate) ? floor(x) + 1.0 : floor(x)) / ditherStrength;
    }
    gl_FragColor = drawOver(bottom, blended, k, lockAlpha == 1);
}
)");
    return text;
}

const QString& layerTemplate() {
    static const QString text = twoInputHeader() + QStringLiteral(R"(
uniform highp vec3 inputColor;
uniform int forceOpaqueTop;
uniform int resultMode;
uniform int merge;
uniform highp float dissolveSeed;
)") + noiseFunctions(false) + QStringLiteral(R"(
_BLENDING_FUNCTIONS_
// Removes the seed colour from a pixel, leaving the rest as partial transparency.
highp vec4 colorToAlpha(highp vec4 p, highp vec3 s) {
    highp vec3 d = abs(p.rgb - s);
    highp float q = max(max(d.r, d.g), d.b);
    if (q > 0.0) return vec4((p.rgb - s) / q + s, q * p.a);
    return vec4(p.rgb, 0.0);
}

highp float safeRatio(highp float x, highp float y) { return y > 0.0 ? x / y : 0.0; }

void main() {)") + bottomRead() + QStringLiteral(R"(
    if (inputAlpha == 0.0) {
        gl_FragColor = bottom;
        return;
    }
    highp vec4 top = texture2D(inputImageTexture2, textureCoordinate2);
    highp vec3 b = exactLevels(bottom.rgb, bottomIs8Bit);
    highp vec3 t = exactLevels(top.rgb, topIs8Bit);
    highp vec3 B = t;
    _BLENDING_FORMULA_
    highp vec3 B0 = B;
    highp float m = inputAlpha;
    highp float at = top.a;
    if (dissolveSeed > 0.0) {
        highp float d = at * inputAlpha;
        if (d > 0.0 && d < 1.0) d = d >= noiseRand(textureCoordinate2 * dissolveSeed) ? 1.0 : 0.0;
        at = d;
        m = 1.0;
    }
    if (forceOpaqueTop == 1) at = 1.0;
    B = mix(t, B0, bottom.a);
    if (merge == 0) {
        gl_FragColor = vec4(B, at * m);
    } else if (merge == 1) {
        if (resultMode == 3) {
            gl_FragColor = vec4(B0, at);
        } else {
            highp float k = at * m;
            highp float a = mix(bottom.a, 1.0, k);
            highp float alpha = resultMode == 1 ? bottom.a : (resultMode == 2 ? 1.0 : a);
            gl_FragColor = vec4(mix(b, B, safeRatio(k, a)), alpha);
        }
    } else if (merge == 2) {
        if (at > 0.0) {
            highp float a = mix(m, 1.0, bottom.a);
            gl_FragColor = vec4(mix(B, b, safeRatio(bottom.a, a)), a);
        } else {
            gl_FragColor = bottom;
        }
    } else {
        if (at > 0.0) {
            highp float k = m * at;
            highp float fa = mix(bottom.a, 1.0, k);
            highp vec3 f = mix(b, t, safeRatio(k, fa));
            highp vec4 c = colorToAlpha(bottom, inputColor);
            highp float alpha = mix(fa, 1.0, c.a);
            gl_FragColor = vec4(mix(f, c.rgb, safeRatio(c.a, alpha)), alpha);
        } else {
            gl_FragColor = bottom;
        }
    }
}
)");
    return text;
}

namespace {

const QString kBottomIs8Bit = QStringLiteral("bottomIs8Bit");
const QString kTopIs8Bit = QStringLiteral("topIs8Bit");

int isEightBit(const std::shared_ptr<KivStorage2>& storage) {
    return storage && storage->format() == KivPixelFormat::RGBA8 && !storage->halfPacked() ? 1 : 0;
}

}  // namespace

void addEightBitInputUniforms(KivOperation2& operation) {
    operation.addUniform(kBottomIs8Bit);
    operation.addUniform(kTopIs8Bit);
}

void setEightBitInputUniforms(KivOperation2& operation) {
    operation.setUniformInt(isEightBit(operation.inputStorage1()), kBottomIs8Bit);
    operation.setUniformInt(isEightBit(operation.inputStorage2()), kTopIs8Bit);
}

QString fillTemplate(const QString& shaderTemplate, const QString& formula) {
    QString text = shaderTemplate;
    text.replace(QStringLiteral("_BLENDING_FORMULA_"), formula);
    text.replace(QStringLiteral("_BLENDING_FUNCTIONS_"), blendingFunctions());
    return text;
}

}  // namespace KivBlendShaders
