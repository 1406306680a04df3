/*
 * Draws wet content through a tip with a shader, after choosing from the state of the two inputs
 * whether the shader needs to run at all.
 */
#include "engine/graph/KivWetFinalizeOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

namespace {
const QString kUnpackInput1 = QStringLiteral("unpackInput1");
}  // namespace

void KivWetFinalizeOperation::init() {
    KivOperation2::init();
    for (const QString& name :
         {KivParameterKey::wetAngle, KivParameterKey::wetScaleX, KivParameterKey::wetScaleY, kUnpackInput1})
        addUniform(name);
    setDontProcessPlainInput2(false);
    setGPUProgramWithVertexShader(twoInputVertexShader(), KivOperationShaders::program(QStringLiteral("wetFinalize.frag")));
}

int KivWetFinalizeOperation::processingMode() const {
    // Tested before the missing and empty cases, so half-packed content goes to the shader
    // whatever input 2 is.
    if (inputStorage1() && inputStorage1()->halfPacked()) return KivProcessingModeGPU;
    if (!inputStorage1() || !inputStorage2()) return KivProcessingModeClear;
    // Empty wet content is passed on as it is, while an empty tip covers nothing and clears the
    // result.
    if (inputStorage1()->isEmpty()) return KivProcessingModePassInput1;
    if (inputStorage2()->isEmpty()) return KivProcessingModeClear;
    return KivProcessingModeGPU;
}

void KivWetFinalizeOperation::setUniforms() {
    KivOperation2::setUniforms();
    for (const QString& name : {KivParameterKey::wetAngle, KivParameterKey::wetScaleX, KivParameterKey::wetScaleY})
        setUniformFloat(parameter(name).floatValue(), name);
    // Read from the storage at each call, since packing belongs to the input and not to a
    // parameter.
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, kUnpackInput1);
}
