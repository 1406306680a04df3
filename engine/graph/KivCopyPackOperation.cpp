#include "engine/graph/KivCopyPackOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

void KivCopyPackOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputAlpha);
    addUniform(QStringLiteral("unpackInput1"));
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QStringLiteral(R"(
uniform highp float inputAlpha;
uniform int unpackInput1;
_HALFPACK_FUNCTIONS_
)"), QStringLiteral(R"(
    if (unpackInput1 == 1 && inputAlpha == 1.0) {
        gl_FragColor = b;
    } else {
        if (unpackInput1 == 1) b = halfUnpack(b);
        b.a *= inputAlpha;
        gl_FragColor = halfPack(b);
    }
)")));
}

void KivCopyPackOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetInputAlphaUniform();
    setUniformInt(inputStorage1() && inputStorage1()->halfPacked() ? 1 : 0, QStringLiteral("unpackInput1"));
}
