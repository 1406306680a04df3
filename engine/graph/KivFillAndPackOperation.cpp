/*
 * Supplies the formula that the inherited init puts into the fill shader.
 */
#include "engine/graph/KivFillAndPackOperation.h"

#include "engine/graph/KivShaderSource.h"

QString KivFillAndPackOperation::fillFormula() const {
    return KivShaderSource::text(QStringLiteral("fillAndPack.formula"));
}
