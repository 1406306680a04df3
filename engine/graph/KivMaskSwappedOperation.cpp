#include "engine/graph/KivMaskSwappedOperation.h"

QString KivMaskSwappedOperation::maskFormula() const { return QStringLiteral("    gl_FragColor = vec4(t.rgb, t.a * b.a * inputAlpha);\n"); }
