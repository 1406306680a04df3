/*
 * Runs the base setup first, then overwrites the dissolve seed of 0 it leaves; the order matters.
 */
#include "engine/graph/KivFullBlendDissolveOperation.h"

#include "engine/graph/KivParameterKey.h"

void KivFullBlendDissolveOperation::setUniforms() {
    KivFullBlendOperation::setUniforms();
    const QString& key = KivParameterKey::dissolveSeed;
    setUniformFloat(hasParameter(key) ? parameter(key).floatValue() : 0.9f, key);
}
