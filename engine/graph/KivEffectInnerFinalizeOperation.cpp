/*
 * Registers the uniforms of the inner effect's shader once, in init, and refills them from the
 * parameters in setUniforms. Whether the GPU runs depends on the bottom input alone, while the
 * auxiliary storage decides whether the shader is told of a pattern. A few values are normalised
 * on their way to the shader.
 */
#include "engine/graph/KivEffectInnerFinalizeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

namespace {

const QString kInputColor2 = QStringLiteral("inputColor2");
const QString kReversed = QStringLiteral("reversed");
const QString kPatternMono = QStringLiteral("patternMono");

}  // namespace

void KivEffectInnerFinalizeOperation::init() {
    KivOperation2::init();
    setDontProcessPlainInput2(false);
    // These are the names setUniforms writes, so a new uniform has to be added in both places.
    for (const QString& name : {KivParameterKey::inputColor, kInputColor2, kReversed, kPatternMono,
                                KivParameterKey::patternWidth, KivParameterKey::patternHeight,
                                KivParameterKey::patternScale, KivParameterKey::tileOriginXDocSpace,
                                KivParameterKey::tileOriginYDocSpace, KivParameterKey::tileSizeDocSpace})
        addUniform(name);
    setGPUProgramWithVertexShader(twoInputVertexShader(),
                                  KivOperationShaders::program(QStringLiteral("effectInnerFinalize.frag")));
}

int KivEffectInnerFinalizeOperation::processingMode() const {
    // A transparent bottom still gives colour in the modes that invert or fill.
    return inputStorage1() ? KivProcessingModeGPU : KivProcessingModeClear;
}

void KivEffectInnerFinalizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformColor(parameter(KivParameterKey::inputColor).colorValue(), KivParameterKey::inputColor);
    setUniformColor(parameter(kInputColor2).colorValue(), kInputColor2);
    setUniformInt(parameter(kReversed).intValue(), kReversed);
    // Any non-zero value is passed as 1, so 7 and -1 both give a grey pattern.
    setUniformInt(parameter(kPatternMono).intValue() != 0 ? 1 : 0, kPatternMono);
    // Without a pattern storage there is no pattern to read, whatever its size says.
    setUniformInt(auxStorage() ? parameter(KivParameterKey::patternWidth).intValue() : 0, KivParameterKey::patternWidth);
    // A missing pattern is signalled by the width alone; the height is passed on unchanged even
    // then.
    setUniformInt(parameter(KivParameterKey::patternHeight).intValue(), KivParameterKey::patternHeight);
    // A scale of 0 or less is sent as 1, and so is NaN: -2 becomes 1 while 0.5 stays 0.5.
    const float scale = parameter(KivParameterKey::patternScale).floatValue();
    setUniformFloat(scale > 0.0f ? scale : 1.0f, KivParameterKey::patternScale);
    setUniformInt(parameter(KivParameterKey::tileOriginXDocSpace).intValue(), KivParameterKey::tileOriginXDocSpace);
    setUniformInt(parameter(KivParameterKey::tileOriginYDocSpace).intValue(), KivParameterKey::tileOriginYDocSpace);
    setUniformInt(parameter(KivParameterKey::tileSizeDocSpace).intValue(), KivParameterKey::tileSizeDocSpace);
}
