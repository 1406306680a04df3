/*
 * Holds a view's frame, opacity and painter, and passes repaint requests to the overlay it is on;
 * setting an equal value asks for nothing.
 */
#include "engine/tools/KivHelperView.h"

#include "engine/tools/KivHelperOverlay.h"

void KivHelperView::setFrame(CGRect frame) {
    if (frame == frame_) return;
    frame_ = frame;
    setNeedsDisplay();
}

void KivHelperView::setAlpha(double alpha) {
    if (alpha == alpha_) return;
    alpha_ = alpha;
    setNeedsDisplay();
}

void KivHelperView::removeFromSuperview() {
    if (const auto overlay = superview()) overlay->removeView(this);
    // The overlay drops only its own entry, so the link back is cleared here.
    superview_.reset();
}

void KivHelperView::setNeedsDisplay() const {
    if (const auto overlay = superview()) overlay->setNeedsDisplay();
}

void KivHelperView::drawRect(QPainter& painter) const {
    if (clearRect_ || !painter_) return;
    painter_(painter, CGRectMake(0, 0, frame_.size.width, frame_.size.height));
}
