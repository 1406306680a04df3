/*
 * Builds and feeds the program shared by the wet dab operations. The subclass's monoFamily and
 * fetchVariant are written into the shader text once, in init. Whether the inputs are half-packed
 * can differ between draws, so setUniforms reads that from the storages and passes it as flags.
 */
#include "engine/graph/KivDrawWetOperation.h"

#include "engine/graph/KivDrawShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivStorage2.h"

namespace {
const QString kUnpackInput1 = QStringLiteral("unpackInput1");
const QString kUnpackWet = QStringLiteral("unpackWet");
}  // namespace

void KivDrawWetOperation::init() {
    KivOperation2::init();
    for (const QString& name : {KivParameterKey::inputAlpha, KivParameterKey::inputAlpha2, KivParameterKey::inputColor,
                                KivParameterKey::wetAngle, KivParameterKey::wetScaleX, KivParameterKey::wetScaleY,
                                kUnpackInput1, kUnpackWet})
        addUniform(name);
    KivDrawShaders::addPatternUniforms(*this);
    // The bottom read is the same for both variants; what differs is set by the two tags replaced
    // below.
    QString text = KivDrawShaders::program(QStringLiteral("drawWet.frag"), KivDrawShaders::BottomRead::FramebufferToo);
    text.replace(QStringLiteral("_WET_MONO_"), monoFamily() ? QStringLiteral("1") : QStringLiteral("0"));
    text.replace(QStringLiteral("_WET_PACKS_"), fetchVariant() ? QStringLiteral("1") : QStringLiteral("0"));
    setGPUProgramWithVertexShader(twoInputVertexShader(), text);
}

const KivStorage2* KivDrawWetOperation::wetStorage() const {
    // This choice must match the _WET_MONO_ value in the shader, or the unpack flag would describe
    // the tip instead of the wet content.
    return (monoFamily() ? auxStorage2() : inputStorage2()).get();
}

void KivDrawWetOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    autoSetInputAlpha2Uniform();
    autoSetUniformColorForInputColor();
    for (const QString& name : {KivParameterKey::wetAngle, KivParameterKey::wetScaleX, KivParameterKey::wetScaleY})
        setUniformFloat(parameter(name).floatValue(), name);
    // A missing storage counts as not packed, here and for the wet content.
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, kUnpackInput1);
    const KivStorage2* wet = wetStorage();
    setUniformInt(wet && wet->halfPacked() ? 1 : 0, kUnpackWet);
    KivDrawShaders::setPatternUniforms(*this, true);
}
