/*
 * Builds the pick-up shader in one of two variants and tells it, per input, whether the pixels
 * need unpacking.
 */
#include "engine/graph/KivWetOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

namespace {
const QString kUnpackInput1 = QStringLiteral("unpackInput1");
const QString kUnpackInput2 = QStringLiteral("unpackInput2");
}  // namespace

void KivWetOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(kUnpackInput1);
    addUniform(kUnpackInput2);
    QString text = KivOperationShaders::program(QStringLiteral("wet.frag"));
    // The variant is fixed in the shader text here. fetchVariant is virtual, so init must run
    // after construction: from this class's constructor a subclass's override would not be
    // reached.
    text.replace(QStringLiteral("_WET_PACKS_"), fetchVariant() ? QStringLiteral("1") : QStringLiteral("0"));
    setGPUProgramWithVertexShader(twoInputVertexShader(), text);
}

void KivWetOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, kUnpackInput1);
    setUniformInt(inputStorage2() && inputStorage2()->halfPacked() ? 1 : 0, kUnpackInput2);
}
