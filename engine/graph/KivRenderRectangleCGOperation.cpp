/*
 * Fills the rectangle parameter with white through the painter's direct rectangle fill, without
 * reading the edge smoothing parameter.
 */
#include "engine/graph/KivRenderRectangleCGOperation.h"

#include "engine/graph/KivParameterKey.h"

#include <QPainter>

void KivRenderRectangleCGOperation::drawWithContext(QPainter& context) {
    const CGRect rect = parameter(KivParameterKey::rect).rectValue();
    setBlendModeFromParameters(context);
    context.fillRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), Qt::white);
}
