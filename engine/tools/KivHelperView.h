#pragma once

#include "platform/CGRect.h"

#include <functional>
#include <memory>

class KivHelperOverlay;
class QPainter;

// The visible part of a helper: a rectangle over the canvas view (in its
// points) that the canvas paints after the document, with an opacity. The
// helper draws into it through its painter. A view belongs to at most one
// overlay at a time, which holds it weakly: a view whose helper has gone simply
// stops being drawn.
class KivHelperView {
public:
    // Draws the content; the painter's origin is the view's top-left corner and
    // the rectangle is the view's own bounds.
    using Painter = std::function<void(QPainter& painter, CGRect rect)>;

    explicit KivHelperView(Painter painter = {}) : painter_(std::move(painter)) {}

    void setPainter(Painter painter) { painter_ = std::move(painter); }
    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // While set, the view shows nothing.
    bool clearRect() const { return clearRect_; }
    void setClearRect(bool clear) { clearRect_ = clear; }

    std::shared_ptr<KivHelperOverlay> superview() const { return superview_.lock(); }
    void setSuperview(const std::shared_ptr<KivHelperOverlay>& overlay) { superview_ = overlay; }
    // Leaves the overlay it is on; nothing when it is on none.
    void removeFromSuperview();
    // Asks the overlay it is on to be painted again.
    void setNeedsDisplay() const;
    // Paints the content (nothing while cleared), in the view's own coordinates.
    void drawRect(QPainter& painter) const;

private:
    Painter painter_;
    CGRect frame_ = CGRectZero;
    double alpha_ = 1.0;
    bool clearRect_ = false;
    std::weak_ptr<KivHelperOverlay> superview_;
};
