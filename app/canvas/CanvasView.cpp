/*
 * Connects a Qt widget to the engine's canvas: input goes in through event(), pictures come out
 * through paintGL(). Input is sorted into phases and either delivered to the touch delegate or
 * queued while a movement is being handled; a counter tells whether interaction is blocked, and
 * its return to zero releases the queue. Painting copies the GL view's texture over the whole
 * widget and then lets the helper overlay paint on top. Callbacks handed to other objects hold the
 * widget through a QPointer, as they may outlive it.
 */
#include "app/canvas/CanvasView.h"

#include "app/canvas/CanvasTouchDelegate.h"
#include "app/canvas/MVCanvasShaders.h"
#include "app/canvas/MVGLDisplayView.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/tools/KivHelperOverlay.h"
#include "engine/tools/KivImageHelper.h"
#include "platform/GLES.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <QEvent>
#include <QInputEvent>
#include <QPainter>
#include <QPointer>

#include <array>

namespace {

// Returns 0 when the text does not compile, with the shader already deleted, so the caller has
// nothing to free for a failed one.
GLuint compileShader(GLenum type, const QString& text) {
    // Has to live until glShaderSource has copied the text, because source points into it.
    const QByteArray bytes = text.toUtf8();
    const char* source = bytes.constData();
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A movement handled for this long keeps interaction blocked a little longer.
constexpr double kSlowMovement = 1.2;
// 8,333,333 nanoseconds, about 0.0083 s.
constexpr double kBlockAfterSlowMovement = 8'333'333e-9;

}  // namespace

CanvasView::CanvasView(QWidget* parent) : QOpenGLWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button reach the tools' hover.
    setMouseTracking(true);
    // The tools' handles are real ones wherever a canvas can show them.
    KivImageHelper::installDefaultFactory();
}

CanvasView::~CanvasView() {
    // The program can be deleted only with its context current. A view that was never shown has
    // neither program nor context.
    if (presentProgram_ != 0 && context()) {
        makeCurrent();
        glDeleteProgram(presentProgram_);
        doneCurrent();
    }
    // The GL view is shared and may live on after this widget, so it must not keep the handler.
    if (glDisplayView_) glDisplayView_->setPresentHandler({});
}

Color CanvasView::backgroundColor() { return Color::colorWithWhite(0.2, 1.0); }

// Made lazily because either makeCanvasController() or initializeGL() may be the first to need it.
const std::shared_ptr<MVGLDisplayView>& CanvasView::glDisplayView() {
    if (!glDisplayView_) {
        glDisplayView_ = MVGLDisplayView::init();
        const QPointer<CanvasView> self(this);
        glDisplayView_->setPresentHandler([self] {
            if (self) self->update();
        });
        glDisplayView_->setFrameSize(CGSizeMake(width(), height()));
    }
    return glDisplayView_;
}

std::shared_ptr<MVCanvasController> CanvasView::makeCanvasController(
    const std::shared_ptr<KivImage3>& document, const MVCanvasController::DisplayLinkMaker& displayLinkMaker) {
    // The call to glDisplayView() also makes sure that the member used below is set.
    auto controller = MVCanvasController::initWithDocument(document, glDisplayView(), displayLinkMaker);
    const QPointer<CanvasView> self(this);
    // Once the view is gone the query answers false, so a controller that outlives it draws no
    // frames.
    controller->setApplicationActiveQuery([self] { return self && self->isApplicationActive(); });
    // A canvas shown in a view that already has its size lays out at once.
    if (glDisplayView_->frameSize().width > 0 && glDisplayView_->frameSize().height > 0) {
        glDisplayView_->layoutSubviews();
    }
    return controller;
}

bool CanvasView::isApplicationActive() const {
    // The top-level window decides, not this widget, so the answer stays true while the window
    // merely lacks the focus.
    const QWidget* top = window();
    return top && top->isVisible() && !top->isMinimized();
}

// --- Input -------------------------------------------------------------------------------------

CanvasView::Phase CanvasView::phaseOf(const QEvent& event) {
    // The type alone decides. With mouse tracking on, a MouseMove without a button is therefore
    // also Moved, and the delegate has to tell hovering from dragging.
    switch (event.type()) {
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
        case QEvent::MouseButtonPress:
        // A double click stands for the second press.
        case QEvent::MouseButtonDblClick:
            return Phase::Began;
        case QEvent::TabletMove:
        case QEvent::TouchUpdate:
        case QEvent::MouseMove:
            return Phase::Moved;
        case QEvent::TabletRelease:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::MouseButtonRelease:
            return Phase::Ended;
        default:
            return Phase::None;
    }
}

bool CanvasView::event(QEvent* event) {
    const Phase phase = phaseOf(*event);
    // The locked pointer keeps the delegate alive until this event has been handled, even if its
    // owner lets go of it meanwhile.
    const auto delegate = touchDelegate();
    if (phase != Phase::None && delegate) {
        // The cast holds because the event types that phaseOf() gives a phase are all input
        // events.
        handleTouches(phase, static_cast<QInputEvent&>(*event));
        // Accepted even if it is only queued or dropped: Qt sends the rest of a touch sequence
        // only after an accepted TouchBegin, and repeats an unaccepted pen event as a mouse event.
        event->accept();
        return true;
    }
    if (delegate && phase == Phase::None && event->isInputEvent() && delegate->inputEvent(*event)) return true;
    return QOpenGLWidget::event(event);
}

void CanvasView::handleTouches(Phase phase, QInputEvent& event) {
    // In the background nothing reaches the router, not even the end of a
    // sequence that began before.
    if (!KivProcessingManager::sharedInstance().canProcessOpenGL()) {
        // What waited belongs to a sequence that will not be finished, so it must not turn up
        // after the return to the foreground.
        heldTouches_.clear();
        return;
    }
    if (!touchDelegate()) return;
    switch (phase) {
        case Phase::Began:
        case Phase::Moved:
            // Behind what already waits, so the order stays the device's.
            if (isIgnoringInteractionEvents() || !heldTouches_.empty()) {
                // Cloned because Qt's event is gone once event() returns, while the queue may be
                // emptied much later.
                heldTouches_.push_back(HeldTouches{phase, std::unique_ptr<QInputEvent>(event.clone())});
                break;
            }
            deliverTouches(phase, event);
            break;
        case Phase::Ended:
            // Always delivered, so no sequence is left open by a blocked end;
            // what it ends comes first.
            deliverHeldTouches(true);
            // Fetched again, since handing on the waiting events may have changed or released the
            // delegate.
            if (const auto delegate = touchDelegate()) delegate->touchesEnded(event);
            break;
        case Phase::None:
            break;
    }
}

void CanvasView::deliverTouches(Phase phase, QInputEvent& event) {
    const auto delegate = touchDelegate();
    if (!delegate || !KivProcessingManager::sharedInstance().canProcessOpenGL()) return;
    if (phase == Phase::Began) {
        // A press is neither timed nor blocked; only movements are.
        delegate->touchesBegan(event);
        return;
    }
    // A counter, not a flag, because blocks overlap. After a slow movement it stands at 1; an end
    // that now forces out a waiting quick movement takes it to 2 and back to 1, and the timer's
    // call brings it to 0.
    beginIgnoringInteractionEvents();
    const double start = MediaClock::now();
    delegate->touchesMoved(event);
    // A movement of 0.3 s lifts its block here at once; one of 1.5 s leaves it to the timer below.
    if (MediaClock::now() - start < kSlowMovement) {
        endIgnoringInteractionEvents();
    } else {
        const QPointer<CanvasView> self(this);
        MainTimer::scheduledTimer(kBlockAfterSlowMovement, [self] {
            if (self) self->endIgnoringInteractionEvents();
        });
    }
}

void CanvasView::deliverHeldTouches(bool evenWhileBlocked) {
    // The delegate may end the block while handling one of them; the outer
    // call goes on in order.
    if (deliveringHeldTouches_) return;
    deliveringHeldTouches_ = true;
    const QPointer<CanvasView> self(this);
    // Without evenWhileBlocked the block is tested again before each event, so a slow movement
    // from the queue stops the loop and the rest waits for the next release.
    while (!heldTouches_.empty() && (evenWhileBlocked || !isIgnoringInteractionEvents())) {
        // Taken off the queue before delivery, as the delegate's handling may add to the queue or
        // clear it.
        HeldTouches next = std::move(heldTouches_.front());
        heldTouches_.pop_front();
        deliverTouches(next.phase, *next.event);
        // The delegate may have destroyed the view; from here on no member may be touched then.
        if (!self) return;
    }
    deliveringHeldTouches_ = false;
}

void CanvasView::endIgnoringInteractionEvents() {
    if (ignoringInteractionEvents_ > 0) --ignoringInteractionEvents_;
    // Within deliverHeldTouches() this call returns at once and the running loop goes on with the
    // queue.
    if (ignoringInteractionEvents_ == 0) deliverHeldTouches(false);
}

// --- Showing the drawable -------------------------------------------------------------------------

void CanvasView::initializeGL() {
    // The engine's context joins the canvas's share group before anything is
    // drawn, so engine textures can be shown here directly.
    KivGPUContext::sharedContext()->context();
    glDisplayView();
    // The engine calls above may have left another context current, and the program must be built
    // in the widget's own.
    makeCurrent();
    buildPresentProgram();
}

void CanvasView::buildPresentProgram() {
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, MVCanvasShaders::text(QStringLiteral("present.vert")));
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, MVCanvasShaders::text(QStringLiteral("present.frag")));
    if (vertex == 0 || fragment == 0) {
        // One of the two may have compiled; it is freed before giving up.
        if (vertex != 0) glDeleteShader(vertex);
        if (fragment != 0) glDeleteShader(fragment);
        return;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // A binding takes effect only at linking, so it comes first. presentDrawable() relies on the
    // position being attribute 0.
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return;
    }
    // Set only after a successful link, so 0 reliably means that there is no program and
    // presentDrawable() shows the background.
    presentProgram_ = program;
}

void CanvasView::resizeGL(int width, int height) {
    const auto& view = glDisplayView();
    view->setFrameSize(CGSizeMake(width, height));
    view->layoutSubviews();
    // The layout may have switched contexts; the widget's own is current again when Qt goes on.
    makeCurrent();
}

void CanvasView::paintGL() {
    // The order makes the layers: the helpers have to land on top of the document.
    presentDrawable();
    paintHelpers();
}

std::shared_ptr<KivHelperOverlay> CanvasView::helperOverlay() const {
    return glDisplayView_ ? KivHelperOverlay::forCanvas(glDisplayView_->canvas()) : nullptr;
}

void CanvasView::paintHelpers() {
    const auto overlay = helperOverlay();
    if (!overlay) return;
    // Lets the overlay ask for a repaint by itself, for instance when a helper changes and the
    // document does not.
    overlay->setDisplayRequest([view = QPointer<CanvasView>(this)]() {
        if (view) view->update();
    });
    QPainter painter(this);
    overlay->paint(painter);
}

void CanvasView::presentDrawable() {
    const GLuint texture = glDisplayView_ ? glDisplayView_->drawableTexture() : 0;
    if (texture == 0 || presentProgram_ == 0) {
        const Color background = backgroundColor();
        glClearColor(static_cast<GLfloat>(background.red()), static_cast<GLfloat>(background.green()),
                     static_cast<GLfloat>(background.blue()), static_cast<GLfloat>(background.alpha()));
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Corners in clip space, in strip order: the first three and the last three each form a
    // triangle, and together they cover the whole widget.
    static constexpr std::array<GLfloat, 8> kCorners = {-1, -1, 1, -1, -1, 1, 1, 1};
    // The drawable replaces what is there; blending left on would mix the two.
    glDisable(GL_BLEND);
    glUseProgram(presentProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Sampler value 0 matches GL_TEXTURE0, where the drawable was just bound.
    glUniform1i(glGetUniformLocation(presentProgram_, "drawable"), 0);
    // With no buffer bound, the pointer below is read as an address in memory; with one bound, it
    // would be taken for an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCorners.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}
