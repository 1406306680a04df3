#pragma once

#include "app/canvas/MVCanvasTouchEvent.h"

#include "platform/CGPoint.h"

#include <memory>
#include <optional>

class KivEvent;
class KivTool;
class QObject;

// Hands the canvas's touches to a tool as its samples: a begin, moves, an end,
// a revoke and a long tap. A begin with more than one touch on the canvas is
// not the tool's and is left out, and so is everything after it until the next
// begin; moves and the end follow the touch that began. A time above 0 replaces
// the touch's own, and a location replaces where it lies (samples that were
// held back and are sent later).
class MVToolTouchRelay {
public:
    virtual ~MVToolTouchRelay() = default;

    virtual void touchesBegan(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view, double time,
                              std::optional<CGPoint> location);
    virtual void touchesMoved(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view, double time,
                              std::optional<CGPoint> location);
    virtual void touchesEnded(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view);
    // The gesture was not the tool's after all: the stroke just begun is taken back.
    virtual void touchesRevoke(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view, bool endToolGesture);
    virtual void touchesLongTap(KivTool& tool, const MVCanvasTouchEvent& event, QObject* view);

    // A begin reached the tool and no end or revoke yet.
    bool toolGestureInProgress() const { return previous_ != nullptr; }

private:
    // The touch of this delivery that drives the tool's gesture; null when none does.
    const MVCanvasTouch* gestureTouch(const MVCanvasTouchEvent& event) const;
    std::shared_ptr<KivEvent> sample(const MVCanvasTouch& touch, const MVCanvasTouchEvent& event, QObject* view,
                                     double time, std::optional<CGPoint> location) const;

    quint64 touchIdentifier_ = 0;
    std::shared_ptr<KivEvent> previous_;
};
