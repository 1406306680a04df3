/*
 * Gives a tool outline its own view over the canvas and decides when that view is repainted. The
 * view calls back into drawHelperWithRect, which subclasses supply. A change of the canvas arrives
 * through updateLocations, which resizes the view and postpones the redraw with a timer; redraw
 * and clear cancel that timer, so the latest request wins.
 */
#include "engine/tools/KivCGViewHelper.h"

#include "engine/tools/KivHelperOverlay.h"
#include "engine/tools/KivHelperView.h"
#include "engine/tools/KivToolDocument.h"

#include "platform/MainTimer.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {
constexpr double kRedrawDelay = 0.1;
}  // namespace

KivCGViewHelper::KivCGViewHelper() : cgView_(std::make_shared<KivHelperView>()) {
    // The callback captures a bare this, so it must not run once the helper is gone; the
    // destructor takes the view off the canvas.
    cgView_->setPainter([this](QPainter& painter, CGRect rect) {
        if (!canvas()) return;
        painter.setRenderHint(QPainter::Antialiasing);
        drawHelperWithRect(painter, rect);
    });
}

KivCGViewHelper::~KivCGViewHelper() {
    cgView_->removeFromSuperview();
    invalidateTimer();
}

void KivCGViewHelper::show() {
    visible_ = true;
    // The frame is set before the view is added, so it does not appear at an old size.
    updateCGViewFrame();
    if (const auto layer = overlay()) layer->addView(cgView_);
    redraw();
}

void KivCGViewHelper::hide() {
    // A pending redraw is left running here; it merely marks the detached view for display.
    // cleanup() is what stops the timer.
    visible_ = false;
    cgView_->removeFromSuperview();
}

void KivCGViewHelper::updateCGViewFrame() {
    const auto document = canvas();
    if (!document) return;
    const CGSize size = document->canvasViewSize();
    cgView_->setFrame(CGRectMake(0, 0, size.width, size.height));
}

void KivCGViewHelper::redraw() {
    invalidateTimer();
    cgView_->setClearRect(false);
    cgView_->setNeedsDisplay();
}

void KivCGViewHelper::clear() {
    invalidateTimer();
    cgView_->setClearRect(true);
    cgView_->setNeedsDisplay();
}

void KivCGViewHelper::redrawDelayed() {
    // With changes at 0, 0.05 and 0.1 s, the first clears the view, the other two just restart the
    // timer, and the outline returns at about 0.2 s.
    if (isRedrawPending())
        invalidateTimer();
    else
        clear();
    // The weak pointer keeps the timer from holding the helper alive; if the helper is gone when
    // it fires, nothing happens.
    std::weak_ptr<KivHelper> weak = weak_from_this();
    redrawTimer_ = MainTimer::scheduledTimer(kRedrawDelay, [weak]() {
        if (const auto self = std::static_pointer_cast<KivCGViewHelper>(weak.lock())) self->redraw();
    });
}

bool KivCGViewHelper::isRedrawPending() const { return redrawTimer_ && redrawTimer_->isValid(); }

void KivCGViewHelper::updateLocations() {
    KivHelper::updateLocations();
    updateCGViewFrame();
    redrawDelayed();
}

void KivCGViewHelper::cleanup() {
    hide();
    KivHelper::cleanup();
    // Done last, so a redraw scheduled during the steps above is dropped too.
    invalidateTimer();
}

void KivCGViewHelper::invalidateTimer() {
    if (redrawTimer_) redrawTimer_->invalidate();
    redrawTimer_.reset();
}

std::vector<CGPoint> KivCGViewHelper::convertFromDocumentSpace(const std::vector<CGPoint>& points) const {
    const auto document = canvas();
    if (!document) return points;
    std::vector<CGPoint> converted;
    converted.reserve(points.size());
    for (const CGPoint& point : points) converted.push_back(document->convertPointFromDocumentSpace(point));
    return converted;
}

void KivCGViewHelper::strokeOutline(QPainter& painter, const QPainterPath& path) {
    painter.setBrush(Qt::NoBrush);
    // The dark line is wider and drawn first, so it shows 1 point on either side of the light one
    // and the outline stands out on both bright and dark pixels.
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3f), 3.0));
    painter.drawPath(path);
    painter.setPen(QPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f), 1.0));
    painter.drawPath(path);
}

void KivCGViewHelper::addPolygon(QPainterPath& path, const std::vector<CGPoint>& points) {
    // front() needs at least one point.
    if (points.empty()) return;
    path.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    path.closeSubpath();
}

std::vector<CGPoint> KivCGViewHelper::polygonFromRect(CGRect rect) {
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}
