#include "engine/graph/KivMaskInvertedOperation.h"

QString KivMaskInvertedOperation::maskFormula() const { return QStringLiteral("    gl_FragColor = vec4(b.rgb, b.a * (1.0 - t.a * inputAlpha));\n"); }
