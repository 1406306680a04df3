/*
 * Supplies only the inverted formula; the base class's init builds the program.
 */
#include "engine/graph/KivMaskInvertedOperation.h"

#include "engine/graph/KivShaderSource.h"

QString KivMaskInvertedOperation::maskFormula() const {
    return KivShaderSource::text(QStringLiteral("maskInverted.formula"));
}
