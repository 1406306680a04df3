/*
 * Assembles shader texts from templates and feeds the pattern uniforms that several operations
 * share. An operation calls program and addPatternUniforms in its init, then setPatternUniforms
 * from its setUniforms. The two pattern functions must agree on their names: a uniform set in the
 * second is declared in the first.
 */
#include "engine/graph/KivDrawShaders.h"

#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"

#include <cmath>

namespace KivDrawShaders {

namespace {
// The shader gets the slope worked out from the parameter "patternContrast", so this uniform has a
// name of its own.
const QString kPatternContrastSlant = QStringLiteral("patternContrastSlant");
}  // namespace

QString program(const QString& name, BottomRead read, const QString& accumulation) {
    QString text = KivShaderSource::text(name);
    // With FramebufferToo the tag is left in the text that goes to KivOperationShaders::fill.
    if (read == BottomRead::Texture)
        text.replace(QStringLiteral("_BOTTOM_READ_"),
                     QStringLiteral("\n") + KivShaderSource::text(QStringLiteral("bottomTextureRead")));
    text.replace(QStringLiteral("_PATTERN_FUNCTIONS_"), KivShaderSource::text(QStringLiteral("patternFunctions")));
    text.replace(QStringLiteral("_ACCUMULATION_"), accumulation);
    // The shared tags are filled last, so that those inside the inserted pieces are reached too.
    return KivOperationShaders::fill(text);
}

void addPatternUniforms(KivOperation2& operation) {
    for (const QString& name :
         {KivParameterKey::patternBlending, KivParameterKey::patternWidth, KivParameterKey::patternHeight,
          KivParameterKey::patternScale, KivParameterKey::patternInvert, KivParameterKey::patternBrightness,
          kPatternContrastSlant, KivParameterKey::patternOpacity, KivParameterKey::tileOriginXDocSpace,
          KivParameterKey::tileOriginYDocSpace, KivParameterKey::tileSizeDocSpace})
        operation.addUniform(name);
}

double patternContrastSlant(double contrast) {
    double slope = contrast + 1.0;
    // Both branches meet at slope 1, as tan(π/4) is 1. Contrast -0.5 gives 0.5, and 0.5 gives
    // tan(1.178), about 2.41. At contrast 1 the shortened π keeps the angle just under a quarter
    // turn, so the result is huge but positive.
    if (slope > 1.0) slope = std::tan(slope * 3.14159 * 0.25);
    return slope;
}

void setPatternUniforms(KivOperation2& operation, bool opacityFromField) {
    for (const QString& name :
         {KivParameterKey::tileOriginXDocSpace, KivParameterKey::tileOriginYDocSpace, KivParameterKey::tileSizeDocSpace})
        operation.setUniformInt(operation.parameter(name).intValue(), name);
    const int width = operation.parameter(KivParameterKey::patternWidth).intValue();
    if (width < 1) {
        // A GL program keeps its uniform values between draws, so 0 must be written to undo an
        // earlier pattern. The tile geometry above is set either way.
        operation.setUniformInt(0, KivParameterKey::patternWidth);
        return;
    }
    operation.setUniformInt(width, KivParameterKey::patternWidth);
    for (const QString& name : {KivParameterKey::patternBlending, KivParameterKey::patternHeight,
                                KivParameterKey::patternInvert})
        operation.setUniformInt(operation.parameter(name).intValue(), name);
    for (const QString& name : {KivParameterKey::patternScale, KivParameterKey::patternBrightness})
        operation.setUniformFloat(operation.parameter(name).floatValue(), name);
    operation.setUniformFloat(
        float(patternContrastSlant(operation.parameter(KivParameterKey::patternContrast).doubleValue())),
        kPatternContrastSlant);
    if (opacityFromField)
        operation.autoSetPatternOpacityUniform();
    else
        operation.setUniformFloat(operation.parameter(KivParameterKey::patternOpacity).floatValue(),
                                  KivParameterKey::patternOpacity);
}

}  // namespace KivDrawShaders
