/*
 * Feeds the pattern shader from one table of names: init() registers each as a uniform and
 * setUniforms() copies the parameter of the same name into it, so a new float uniform needs only a
 * new table entry.
 */
#include "engine/graph/KivPatternOperation.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"

namespace {
// Holds addresses rather than copies, so it does not depend on the keys being constructed before
// this table.
const QString* const kFloatUniforms[] = {&KivParameterKey::scale,
                                         &KivParameterKey::patternWidth,
                                         &KivParameterKey::patternHeight,
                                         &KivParameterKey::tileSize,
                                         &KivParameterKey::tileOriginXDocSpace,
                                         &KivParameterKey::tileOriginYDocSpace,
                                         &KivParameterKey::tileSizeDocSpace};
}  // namespace

void KivPatternOperation::init() {
    KivOperation2::init();
    for (const QString* name : kFloatUniforms) addUniform(*name);
    setGPUProgramWithFragmentShader(KivShaderSource::text(QStringLiteral("pattern.frag")));
}

void KivPatternOperation::setUniforms() {
    KivOperation2::setUniforms();
    // An unset parameter is sent as 0.
    for (const QString* name : kFloatUniforms) setUniformFloat(parameter(*name).floatValue(), *name);
}
