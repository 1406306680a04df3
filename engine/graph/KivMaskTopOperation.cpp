#include "engine/graph/KivMaskTopOperation.h"

QString KivMaskTopOperation::maskFormula() const { return QStringLiteral("    gl_FragColor = vec4(b.rgb, t.a);\n"); }
