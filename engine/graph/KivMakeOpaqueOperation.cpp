#include "engine/graph/KivMakeOpaqueOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"

void KivMakeOpaqueOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::inputColor);
    setGPUProgramWithFragmentShader(KivOperationShaders::oneInputFragmentShader(QStringLiteral(R"(
uniform highp vec3 inputColor;
)"), QStringLiteral(R"(
    gl_FragColor = b.a < 1.0 ? vec4(mix(inputColor, b.rgb, b.a), 1.0) : b;
)")));
}

void KivMakeOpaqueOperation::setUniforms() {
    KivOperation2::setUniforms();
    autoSetUniformColorForInputColor();
}
