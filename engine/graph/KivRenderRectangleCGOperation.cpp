#include "engine/graph/KivRenderRectangleCGOperation.h"

#include <QPainter>

void KivRenderRectangleCGOperation::drawWithContext(QPainter& context) {
    const CGRect rect = parameter(QStringLiteral("rect")).rectValue();
    setBlendModeFromParameters(context);
    context.fillRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), Qt::white);
}
