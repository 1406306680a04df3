/*
 * Supplies only the formula with the inputs' roles exchanged.
 */
#include "engine/graph/KivMaskSwappedOperation.h"

#include "engine/graph/KivShaderSource.h"

QString KivMaskSwappedOperation::maskFormula() const {
    return KivShaderSource::text(QStringLiteral("maskSwapped.formula"));
}
