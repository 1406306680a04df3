/*
 * Joins the point list into one closed path and fills it white, with edge smoothing and blend mode
 * set on the painter beforehand.
 */
#include "engine/graph/KivRenderPolygonCGOperation.h"

#include "engine/graph/KivParameterKey.h"

#include <QPainter>
#include <QPainterPath>

void KivRenderPolygonCGOperation::drawWithContext(QPainter& context) {
    const std::vector<CGPoint> points = parameter(KivParameterKey::points).pointArrayValue();
    setAntialiasingFromParameters(context);
    setBlendModeFromParameters(context);
    // Calling front() on an empty list would be undefined. A single point passes and gives a path
    // without area.
    if (points.empty()) return;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    path.closeSubpath();
    context.fillPath(path, Qt::white);
}
