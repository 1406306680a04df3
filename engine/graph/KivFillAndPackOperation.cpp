#include "engine/graph/KivFillAndPackOperation.h"

QString KivFillAndPackOperation::fillFormula() const {
    return QStringLiteral("    gl_FragColor = halfPack(vec4(inputColor, inputAlpha));\n");
}
