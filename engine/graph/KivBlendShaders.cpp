#include "engine/graph/KivBlendShaders.h"

#include "engine/graph/KivBlending.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivShaderSource.h"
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
    return KivShaderSource::text(QStringLiteral("blendingFunctions"));
}

QString noiseFunctions(bool seeded) {
    QString text = KivShaderSource::text(QStringLiteral("noiseFunctions"));
    if (seeded) {
        text.replace(QStringLiteral("_SEED_"), QStringLiteral(" * ditherSeed"));
        text.prepend(QStringLiteral("uniform highp float ditherSeed;\n"));
    } else {
        text.remove(QStringLiteral("_SEED_"));
    }
    return text;
}

const QString& twoInputHeader() {
    return KivShaderSource::text(QStringLiteral("twoInputHeader"));
}

const QString& bottomRead() {
    return KivShaderSource::text(QStringLiteral("bottomRead"));
}

const QString& drawOverFunction() {
    return KivShaderSource::text(QStringLiteral("drawOverFunction"));
}

QString twoInputProgram(const QString& declarations, const QString& body) {
    return twoInputHeader() + declarations + KivShaderSource::text(QStringLiteral("twoInputMainStart")) + body + QStringLiteral("}\n");
}

const QString& ditherCoverageFunction() {
    return KivShaderSource::text(QStringLiteral("ditherCoverageFunction"));
}

const QString& toneFunctions() {
    return KivShaderSource::text(QStringLiteral("toneFunctions"));
}

const QString& strokeTemplate() {
    static const QString text = [] {
        QString s = KivShaderSource::text(QStringLiteral("stroke.frag"));
        s.replace(QStringLiteral("_TWO_INPUT_HEADER_"), twoInputHeader());
        s.replace(QStringLiteral("_NOISE_FUNCTIONS_"), noiseFunctions(true));
        s.replace(QStringLiteral("_DRAW_OVER_FUNCTION_"), drawOverFunction());
        s.replace(QStringLiteral("_BOTTOM_READ_"), bottomRead());
        return s;
    }();
    return text;
}

const QString& layerTemplate() {
    static const QString text = [] {
        QString s = KivShaderSource::text(QStringLiteral("layer.frag"));
        s.replace(QStringLiteral("_TWO_INPUT_HEADER_"), twoInputHeader());
        s.replace(QStringLiteral("_NOISE_FUNCTIONS_"), noiseFunctions(false));
        s.replace(QStringLiteral("_BOTTOM_READ_"), bottomRead());
        return s;
    }();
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
