#include "engine/graph/KivFullBlendDissolveOperation.h"

void KivFullBlendDissolveOperation::setUniforms() {
    KivFullBlendOperation::setUniforms();
    const QString key = QStringLiteral("dissolveSeed");
    setUniformFloat(hasParameter(key) ? parameter(key).floatValue() : 0.9f, key);
}
