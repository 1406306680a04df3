/*
 * Sends one dab's parameters to the fragment program that computes the new displacement field on
 * the GPU. init registers the uniform names and installs the program; setUniforms then copies the
 * current parameter values under the same names. A name added to one method therefore has to be
 * added to the other and to the shader.
 */
#include "engine/graph/KivElastifyPaintOperation.h"

#include "engine/graph/KivElastifyOperation.h"

namespace {

const QString kResetOnly = QStringLiteral("resetOnly");
const QString kElastifyScale = QStringLiteral("elastifyScale");
const QString kPaintLocation = QStringLiteral("paintLocation");
const QString kPaintDirection = QStringLiteral("paintDirection");
const QString kPaintRadius = QStringLiteral("paintRadius");
// Exists only as a parameter: it is not registered as a uniform, because setUniforms turns it into
// kPaintRadius.
const QString kPaintSize = QStringLiteral("paintSize");
const QString kPaintPressure = QStringLiteral("paintPressure");
const QString kPaintMode = QStringLiteral("paintMode");
const QString kSmoothDirection = QStringLiteral("smoothDirection");
const QString kVectorsSize = QStringLiteral("vectorsSize");

}  // namespace

void KivElastifyPaintOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    for (const QString& name : {kResetOnly, kElastifyScale, kPaintLocation, kPaintDirection, kPaintRadius,
                                kPaintPressure, kPaintMode, kSmoothDirection, kVectorsSize})
        addUniform(name);
    setGPUProgramWithFragmentShader(KivElastifyOperation::shaderProgram(QStringLiteral("elastifyPaint.frag")));
}

void KivElastifyPaintOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    // The boolean travels as an integer uniform, 1 for a reset and 0 for a normal dab.
    setUniformInt(parameter(kResetOnly).boolValue() ? 1 : 0, kResetOnly);
    setUniformFloat(parameter(kElastifyScale).floatValue(), kElastifyScale);
    setUniformPoint(parameter(kPaintLocation).pointValue(), kPaintLocation);
    setUniformPoint(parameter(kPaintDirection).pointValue(), kPaintDirection);
    // The parameter is a diameter and the uniform a radius; dividing by 2.0f keeps half cells, so
    // a size of 5 gives 2.5.
    setUniformFloat(parameter(kPaintSize).floatValue() / 2.0f, kPaintRadius);
    setUniformFloat(parameter(kPaintPressure).floatValue(), kPaintPressure);
    setUniformInt(parameter(kPaintMode).intValue(), kPaintMode);
    setUniformInt(parameter(kSmoothDirection).intValue(), kSmoothDirection);
    setUniformSize(parameter(kVectorsSize).sizeValue(), kVectorsSize);
}
