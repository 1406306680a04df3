/*
 * Draws a set of curves over a grid and lets the mouse or a finger edit the active one. Both
 * inputs end in began, moved and ended: began picks or adds a point, makes it the curve's active
 * point and keeps it in dragged_, and the other two change the curve only while dragged_ is set.
 * The curve set is looked up by name at each use through a weak reference, so the view does not
 * keep the properties alive and draws a bare grid once they are gone. Curve locations run from 0
 * to 1 with y upwards, and curveLocation and viewPoint convert between them and widget positions.
 */
#include "app/panels/dock/MVCurveEditorView.h"

#include "engine/presets/KivCurveMultiPresetItem.h"
#include "engine/properties/KivProperties.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

#include <cmath>

namespace {

QColor qColorOf(const std::optional<Color>& color, const QColor& otherwise) {
    if (!color) return otherwise;
    return QColor::fromRgbF(float(color->red()), float(color->green()), float(color->blue()), float(color->alpha()));
}

// Turns a length in the view into curve units, so that it can be compared with distances between
// locations: 20 in an area 200 wide is 0.1.
double lengthIn(double points, double width) { return width > 0 ? points / width : 0; }

}  // namespace

MVCurveEditorView::MVCurveEditorView(QWidget* parent) : QWidget(parent) {
    // Without this attribute Qt delivers no touch events to the widget, and event() would never
    // see a finger.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MVCurveEditorView::configure(std::shared_ptr<KivProperties> properties, const QString& objectName) {
    properties_ = properties;
    objectName_ = objectName;
    // A point still held belongs to the curve shown before, so the drag ends here.
    dragged_.reset();
    update();
}

void MVCurveEditorView::setMargin(double margin) {
    margin_ = margin;
    update();
}

std::shared_ptr<KivCurveMultiPresetItem> MVCurveEditorView::curveSet() const {
    const auto properties = properties_.lock();
    // Null when the properties are gone, when no object has the name, or when it is of another
    // type; callers must check.
    return properties ? std::dynamic_pointer_cast<KivCurveMultiPresetItem>(properties->objectNamed(objectName_)) : nullptr;
}

std::shared_ptr<KivCurvePresetItem> MVCurveEditorView::activeCurve() const {
    const auto set = curveSet();
    return set ? set->activeCurve() : nullptr;
}

void MVCurveEditorView::setActiveCurveIndex(int index) {
    if (const auto set = curveSet()) set->setActiveCurveIndex(index);
    update();
}

QRectF MVCurveEditorView::curveArea() const {
    return QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_);
}

QPointF MVCurveEditorView::curveLocation(QPointF p) const {
    const QRectF r = curveArea();
    const double x = r.width() > 0 ? (p.x() - r.left()) / r.width() : 0;
    const double y = r.height() > 0 ? (p.y() - r.top()) / r.height() : 0;
    // With the area starting at 10 and 200 wide, x = 60 gives 0.25. Nothing is clamped, so a
    // position outside the area gives values below 0 or above 1. An area with no width or height
    // gives 0 before the flip instead of dividing by zero.
    return {x, 1 - y};
}

QPointF MVCurveEditorView::viewPoint(QPointF location) const {
    const QRectF r = curveArea();
    // The inverse of curveLocation, with the same flip of y.
    return {r.left() + r.width() * location.x(), r.top() + r.height() * (1 - location.y())};
}

// --- Input ---------------------------------------------------------------------------------------------

void MVCurveEditorView::began(QPointF at) {
    const auto curve = activeCurve();
    if (!curve) return;
    const QPointF location = curveLocation(at);
    const CGPoint l = CGPointMake(location.x(), location.y());
    const double width = curveArea().width();
    const auto nearest = curve->nearestPointWithLocation(l);
    // With no point at all, 6.0 stands in as a distance larger than any inside the unit square (at
    // most about 1.41), so the press can still count as far from every point.
    const double nearestDistance =
        nearest ? std::hypot(nearest->cgPoint().x - l.x, nearest->cgPoint().y - l.y) : 6.0;
    // An existing point wins over adding a new one, so pressing a handle that lies on the curve
    // grabs it.
    if (nearest && nearestDistance <= lengthIn(kPointRadius, width)) {
        curve->activatePoint(nearest);
        dragged_ = nearest;
    } else if (nearestDistance >= lengthIn(kCurveRadius, width) &&
               curve->distanceFromLocation(l) < lengthIn(kCurveRadius, width)) {
        // Reached only close to the curve and at least kCurveRadius away from the nearest point,
        // which keeps new points from crowding old ones. The curve may return no point, and then
        // the moves that follow are ignored.
        dragged_ = curve->addPointAtLocation(l);
        if (dragged_) curve->activatePoint(dragged_);
    } else {
        dragged_.reset();
        // A press on empty ground ends with no drag and tries to deselect; if the curve refuses,
        // nothing changed and no repaint is needed.
        if (!curve->deactivateActivePointIfPossible()) return;
    }
    update();
}

void MVCurveEditorView::moved(QPointF at) {
    const auto curve = activeCurve();
    // Moves count only after began has taken hold of a point. The curve moves its active point,
    // which is the dragged one because began activated it.
    if (!curve || !dragged_) return;
    const QPointF location = curveLocation(at);
    curve->moveActivePointToLocation(CGPointMake(location.x(), location.y()));
    update();
}

void MVCurveEditorView::ended() {
    // The curve is told of the end only if a drag was running, so a press that grabbed nothing
    // finishes no move.
    if (const auto curve = activeCurve(); curve && dragged_) curve->endMovingActivePoint();
    dragged_.reset();
    update();
}

void MVCurveEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    began(event->position());
    event->accept();
}

void MVCurveEditorView::mouseMoveEvent(QMouseEvent* event) {
    moved(event->position());
    event->accept();
}

void MVCurveEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ended();
    event->accept();
}

// A finger: its first touch point drives the editor as the mouse does.
bool MVCurveEditorView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // A cancelled touch, or one without points, ends the drag just as a lifted finger does, so
        // dragged_ is not left set.
        if (event->type() == QEvent::TouchCancel || touch->points().isEmpty()) {
            ended();
        } else {
            const QPointF at = touch->points().first().position();
            if (event->type() == QEvent::TouchBegin)
                began(at);
            else if (event->type() == QEvent::TouchUpdate)
                moved(at);
            else
                ended();
        }
        event->accept();
        // Accepting the touch keeps its updates coming to this widget and stops Qt from turning it
        // into mouse events, which would run the same press through began twice.
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

// --- Drawing -------------------------------------------------------------------------------------------

void MVCurveEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF r = curveArea();
    // The grid: halves in black, the other eighths faint.
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    for (int eighth = 0; eighth <= 8; ++eighth) {
        // Leaves 0, 4 and 8: both edges and the middle line.
        if (eighth % 4 != 0) continue;
        const double x = std::round(r.left() + r.width() * eighth / 8), y = std::round(r.top() + r.height() * eighth / 8);
        painter.drawLine(QPointF(x, std::round(r.top())), QPointF(x, std::round(r.bottom())));
        painter.drawLine(QPointF(std::round(r.left()), y), QPointF(std::round(r.right()), y));
    }
    painter.setPen(QPen(QColor(0, 0, 0, 51), 1));
    for (int eighth = 1; eighth < 8; ++eighth) {
        if (eighth == 4) continue;
        const double x = std::round(r.left() + r.width() * eighth / 8), y = std::round(r.top() + r.height() * eighth / 8);
        painter.drawLine(QPointF(x, std::round(r.top())), QPointF(x, std::round(r.bottom())));
        painter.drawLine(QPointF(std::round(r.left()), y), QPointF(std::round(r.right()), y));
    }
    const auto set = curveSet();
    const auto active = set ? set->activeCurve() : nullptr;
    if (!set) return;
    // Switched on only after the grid, whose rounded straight lines stay sharp without it.
    painter.setRenderHint(QPainter::Antialiasing);
    const auto drawCurve = [&](KivCurvePresetItem& curve, const QColor& color, double thickness) {
        const auto& samples = curve.flatSamples();
        QPainterPath path;
        // Dividing by the count less one puts the last sample on the right edge: five samples land
        // at 0, 0.25, 0.5, 0.75 and 1. At least two samples are needed.
        const double n = double(samples.size() - 1);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const QPointF p(r.left() + r.width() * double(i) / n, r.top() + r.height() * (1 - double(samples[i])));
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        painter.strokePath(path, QPen(color, thickness));
    };
    // Inactive curves come first so that the active one lies on top. Those that are still the
    // identity are left out, as they would all cover the same diagonal.
    for (const auto& curve : set->inactiveCurves())
        if (!curve->isIdentityCurve()) drawCurve(*curve, qColorOf(curve->inactiveColor(), QColor(64, 64, 64)), 1);
    if (!active) return;
    drawCurve(*active, qColorOf(active->activeColor(), Qt::white), 2);
    painter.setPen(Qt::NoPen);
    // All rims are drawn before any fill, so where handles overlap no rim covers a neighbour's
    // fill. The radii of 6 and 5 leave a black ring 1 wide.
    for (const bool rim : {true, false})
        for (const auto& point : active->points()) {
            if (point == active->hiddenPoint()) continue;
            const QPointF c = viewPoint(QPointF(point->cgPoint().x, point->cgPoint().y));
            const QPointF centre(std::round(c.x()), std::round(c.y()));
            painter.setBrush(rim ? QColor(0, 0, 0) : point == active->activePoint() ? QColor(255, 255, 255) : QColor(153, 153, 153));
            painter.drawEllipse(centre, rim ? 6.0 : 5.0, rim ? 6.0 : 5.0);
        }
}
