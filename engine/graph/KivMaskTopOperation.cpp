/*
 * Supplies only the formula that replaces input 1's alpha.
 */
#include "engine/graph/KivMaskTopOperation.h"

#include "engine/graph/KivShaderSource.h"

QString KivMaskTopOperation::maskFormula() const {
    return KivShaderSource::text(QStringLiteral("maskTop.formula"));
}
