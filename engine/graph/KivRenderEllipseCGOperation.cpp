/*
 * Fills the ellipse that touches the four sides of the rectangle parameter with white; edge
 * smoothing and blend mode go onto the painter first because they apply to what it paints
 * afterwards.
 */
#include "engine/graph/KivRenderEllipseCGOperation.h"

#include "engine/graph/KivParameterKey.h"

#include <QPainter>
#include <QPainterPath>

void KivRenderEllipseCGOperation::drawWithContext(QPainter& context) {
    const CGRect rect = parameter(KivParameterKey::rect).rectValue();
    setAntialiasingFromParameters(context);
    setBlendModeFromParameters(context);
    QPainterPath path;
    path.addEllipse(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
    context.fillPath(path, Qt::white);
}
