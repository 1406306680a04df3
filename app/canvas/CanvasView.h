#pragma once

#include "app/canvas/MVCanvasController.h"
#include "platform/Color.h"

#include <QOpenGLWidget>

#include <deque>
#include <memory>

class CanvasTouchDelegate;
class KivHelperOverlay;
class QInputEvent;
class KivImage3;
class MVGLDisplayView;

// The canvas as the window shows it. It paints the drawable of its GL view
// (engine textures are visible here because its context shares objects with
// the engine's) and receives the pen, touch and mouse input on the canvas,
// which it hands to its touch delegate while the program may use the GPU.
// Over the document it paints the active tool's helpers (handles, outlines).
//
// While the delegate handles a movement, which may draw and display a stroke,
// the view takes no further interaction; a handler that took 1.2 s or more
// keeps it blocked for another 1/120 s, measured on the media clock. Presses
// and movements that arrive while it is blocked wait and are handed on in
// order when it ends (a busy machine delivers a whole stroke's backlog at
// once, and dropping it would straighten the stroke); an end first hands on
// what waits, then itself, at once.
class CanvasView : public QOpenGLWidget {
public:
    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    // The colour around and behind the document.
    static Color backgroundColor();

    // The GL view whose drawable this widget shows, made on first use.
    const std::shared_ptr<MVGLDisplayView>& glDisplayView();

    // A controller showing the document in this view, disabled until its owner
    // enables it; its frames draw nothing while the window is minimised or
    // hidden. Tests pass a display-link maker of their own.
    std::shared_ptr<MVCanvasController> makeCanvasController(
        const std::shared_ptr<KivImage3>& document,
        const MVCanvasController::DisplayLinkMaker& displayLinkMaker = {});

    // The program is active: the window is shown and not minimised. Losing the
    // focus does not count.
    bool isApplicationActive() const;

    // Held weakly; installed by whoever routes the canvas's touches.
    void setTouchDelegate(std::weak_ptr<CanvasTouchDelegate> delegate) { touchDelegate_ = std::move(delegate); }
    std::shared_ptr<CanvasTouchDelegate> touchDelegate() const { return touchDelegate_.lock(); }

    // Interaction is blocked while a movement is handled (and a little after a slow one).
    bool isIgnoringInteractionEvents() const { return ignoringInteractionEvents_ > 0; }

    // The tools' helpers shown over this view's canvas, painted after the
    // document; null while the view shows no canvas.
    std::shared_ptr<KivHelperOverlay> helperOverlay() const;

protected:
    bool event(QEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    enum class Phase { None, Began, Moved, Ended };
    static Phase phaseOf(const QEvent& event);
    void handleTouches(Phase phase, QInputEvent& event);
    // Hands a press or a movement to the delegate, the movement under the block.
    void deliverTouches(Phase phase, QInputEvent& event);
    // Hands on what waited, in order, until a slow movement blocks again.
    void deliverHeldTouches(bool evenWhileBlocked);
    void beginIgnoringInteractionEvents() { ++ignoringInteractionEvents_; }
    void endIgnoringInteractionEvents();
    void buildPresentProgram();
    // The drawable, or the background while there is none.
    void presentDrawable();
    // The helpers over the document, painted with QPainter after the GL pass.
    void paintHelpers();

    std::shared_ptr<MVGLDisplayView> glDisplayView_;
    std::weak_ptr<CanvasTouchDelegate> touchDelegate_;
    int ignoringInteractionEvents_ = 0;
    // Presses and movements that came while interaction was blocked, oldest first.
    struct HeldTouches {
        Phase phase;
        std::unique_ptr<QInputEvent> event;
    };
    std::deque<HeldTouches> heldTouches_;
    bool deliveringHeldTouches_ = false;
    unsigned int presentProgram_ = 0;
};
