/*
 * Supplies the shader texts of the blend operations and fills the program templates with them.
 * Formulas and helper functions are fetched by name from KivShaderSource, while the stroke and
 * layer templates are assembled once by KivOperationShaders with their tags still open.
 * fillTemplate then puts one mode's formula and the shared functions into a copy. Those functions
 * rely on two uniforms telling which inputs are 8-bit, so an operation using them has to add both
 * and set them for its draws.
 */
#include "engine/graph/KivBlendShaders.h"

#include "engine/graph/KivBlending.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <QHash>

namespace KivBlendShaders {

const QString& blendingFormula(int blending) {
    // The formula of each mode is "blend<Mode>.formula.glsl".
    static const QHash<int, QString> modes = {
        {KivBlendingDarken, QStringLiteral("Darken")},
        {KivBlendingMultiply, QStringLiteral("Multiply")},
        {KivBlendingColorBurn, QStringLiteral("ColorBurn")},
        {KivBlendingLinearBurn, QStringLiteral("LinearBurn")},
        {KivBlendingDarkerColor, QStringLiteral("DarkerColor")},
        {KivBlendingLighten, QStringLiteral("Lighten")},
        {KivBlendingScreen, QStringLiteral("Screen")},
        {KivBlendingColorDodge, QStringLiteral("ColorDodge")},
        {KivBlendingLinearDodge, QStringLiteral("LinearDodge")},
        {KivBlendingLighterColor, QStringLiteral("LighterColor")},
        {KivBlendingOverlay, QStringLiteral("Overlay")},
        {KivBlendingSoftLight, QStringLiteral("SoftLight")},
        {KivBlendingHardLight, QStringLiteral("HardLight")},
        {KivBlendingVividLight, QStringLiteral("VividLight")},
        {KivBlendingLinearLight, QStringLiteral("LinearLight")},
        {KivBlendingPinLight, QStringLiteral("PinLight")},
        {KivBlendingHardMix, QStringLiteral("HardMix")},
        {KivBlendingDifference, QStringLiteral("Difference")},
        {KivBlendingExclusion, QStringLiteral("Exclusion")},
        {KivBlendingSubtract, QStringLiteral("Subtract")},
        {KivBlendingDivide, QStringLiteral("Divide")},
        {KivBlendingHue, QStringLiteral("Hue")},
        {KivBlendingSaturation, QStringLiteral("Saturation")},
        {KivBlendingColor, QStringLiteral("Color")},
        {KivBlendingLuminosity, QStringLiteral("Luminosity")},
    };
    // Normal and Dissolve have no entry on purpose: they reach the fallback just as an unknown
    // number does, so all of them load "blendNormal.formula", while Multiply loads
    // "blendMultiply.formula".
    const auto it = modes.constFind(blending);
    return KivShaderSource::text(QStringLiteral("blend%1.formula")
                                     .arg(it == modes.constEnd() ? QStringLiteral("Normal") : it.value()));
}

const QString& blendingFunctions() {
    // Divisions by zero are defined: a black bottom stays black under Color Dodge
    // and Divide, a white bottom stays white under Color Burn, and a zero divisor
    // otherwise gives the limit (0 for Color Burn, 1 for Color Dodge and Divide).
    return KivShaderSource::text(QStringLiteral("blendingFunctions"));
}

QString noiseFunctions(bool seeded) {
    // This is a copy, so the edits below leave the shared source text as it was.
    QString text = KivShaderSource::text(QStringLiteral("noiseFunctions"));
    if (seeded) {
        text.replace(QStringLiteral("_SEED_"), QStringLiteral(" * ditherSeed"));
        // The declaration goes to the very front because GLSL needs it ahead of the first use.
        text.prepend(QStringLiteral("uniform highp float ditherSeed;\n"));
    } else {
        // The tag must vanish here too, or it would stay in the program as part of the code.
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

const QString& ditherCoverageFunction() {
    return KivShaderSource::text(QStringLiteral("ditherCoverageFunction"));
}

const QString& toneFunctions() {
    return KivShaderSource::text(QStringLiteral("toneFunctions"));
}

const QString& strokeTemplate() {
    static const QString text = KivOperationShaders::program(QStringLiteral("stroke.frag"));
    return text;
}

const QString& layerTemplate() {
    static const QString text = KivOperationShaders::program(QStringLiteral("layer.frag"));
    return text;
}

namespace {

// Both names must match the uniforms declared in the blendingFunctions text.
const QString kBottomIs8Bit = QStringLiteral("bottomIs8Bit");
const QString kTopIs8Bit = QStringLiteral("topIs8Bit");

int isEightBit(const std::shared_ptr<KivStorage2>& storage) {
    // A missing input counts as not 8-bit, and so does a half-packed RGBA8 storage; their colours
    // are not snapped to multiples of 1/255.
    return storage && storage->format() == KivPixelFormat::RGBA8 && !storage->halfPacked() ? 1 : 0;
}

}  // namespace

void addEightBitInputUniforms(KivOperation2& operation) {
    operation.addUniform(kBottomIs8Bit);
    operation.addUniform(kTopIs8Bit);
}

// Reads the inputs as they are at the time of the call, so it belongs with the other uniforms of
// each draw.
void setEightBitInputUniforms(KivOperation2& operation) {
    operation.setUniformInt(isEightBit(operation.inputStorage1()), kBottomIs8Bit);
    operation.setUniformInt(isEightBit(operation.inputStorage2()), kTopIs8Bit);
}

QString fillTemplate(const QString& shaderTemplate, const QString& formula) {
    QString text = shaderTemplate;
    // The formula goes in before the functions, and each replace fills every occurrence of its
    // tag.
    text.replace(QStringLiteral("_BLENDING_FORMULA_"), formula);
    text.replace(QStringLiteral("_BLENDING_FUNCTIONS_"), blendingFunctions());
    return text;
}

}  // namespace KivBlendShaders
