/*
 * Ties one document image to the canvas view for as long as it is shown. `initWithImage` makes the
 * canvas state, display controller and input chain, but the view's input only arrives here after
 * `show`. `cleanup`, which the destructor also runs, undoes both steps and erases the view if this
 * canvas was the one on it. The image is held weakly and the view by a plain pointer, so neither
 * is kept alive here.
 */
#include "app/mainview/MVDocumentCanvas.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVCanvasInputHandler.h"
#include "app/canvas/MVCanvasTouchController.h"
#include "app/canvas/MVCanvasTouchControllerDelegate.h"
#include "app/canvas/MVGLDisplayView.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "platform/MainTimer.h"

namespace {
constexpr double FitDelay = 0.01;
}

std::unique_ptr<MVDocumentCanvas> MVDocumentCanvas::initWithImage(
    const std::shared_ptr<KivImage3>& image, CanvasView* view, std::shared_ptr<MVCanvasTouchControllerDelegate> delegate) {
    if (!image || !view) return nullptr;
    std::unique_ptr<MVDocumentCanvas> shown(new MVDocumentCanvas);
    shown->image_ = image;
    shown->view_ = view;
    shown->canvas_ = KivCanvas::init(image->notificationCenter());
    image->setCanvas(shown->canvas_);
    shown->controller_ = view->makeCanvasController(image);
    shown->touchController_ = std::make_shared<MVCanvasTouchController>();
    shown->touchController_->setDelegate(std::move(delegate));
    shown->inputHandler_ = std::make_shared<MVCanvasInputHandler>(shown->touchController_);
    // The timer's closure holds the canvas weakly, so a pending fit does not keep a dropped canvas
    // alive.
    const std::weak_ptr<KivCanvas> canvas = shown->canvas_;
    shown->fitTimer_ = MainTimer::scheduledTimer(FitDelay, [canvas] {
        if (const auto fitted = canvas.lock()) fitted->scaleToFit();
    });
    return shown;
}

MVDocumentCanvas::~MVDocumentCanvas() { cleanup(); }

bool MVDocumentCanvas::isShown() const {
    // The view has one touch delegate, so a canvas whose place another has taken reports false
    // here although its own controller may still be enabled.
    return controller_ && view_ && controller_->enabled() && view_->touchDelegate() == inputHandler_;
}

bool MVDocumentCanvas::isFitPending() const { return fitTimer_ && fitTimer_->isValid(); }

void MVDocumentCanvas::show() {
    // Laid out again, the canvas would count as moving until its next frame and
    // refuse a stroke begun meanwhile; a document is presented more than once
    // (when it becomes active, and again when the alert that made it goes).
    if (!controller_ || isShown()) return;
    controller_->setEnabled(true);
    KivProcessingManager::sharedInstance().processHighestMipmap();
    inputHandler_->setView(view_);
    view_->setTouchDelegate(inputHandler_);
    canvas_->setCanvasTouchController(touchController_);
    canvas_->updateCanvasFrame();
    if (const auto shown = image_.lock()) shown->updateLayersTreeView();
}

void MVDocumentCanvas::cleanup() {
    // Read first: the steps below remove the delegate and the controller that `isShown` looks at,
    // and `eraseView` at the end depends on the answer.
    const bool wasShown = isShown();
    if (fitTimer_) fitTimer_->invalidate();
    fitTimer_.reset();
    // Cleared only while it is still this canvas's handler, so that another canvas's input on the
    // same view is left alone.
    if (view_ && inputHandler_ && view_->touchDelegate() == inputHandler_) view_->setTouchDelegate({});
    if (inputHandler_) inputHandler_->setView(nullptr);
    if (controller_) {
        controller_->setEnabled(false);
        controller_->cleanup();
    }
    if (canvas_) {
        canvas_->setCanvasTouchController(nullptr);
        canvas_->setCanvasView(nullptr);
    }
    // The image may have been given a newer canvas meanwhile; only this one is taken off it.
    if (const auto shown = image_.lock(); shown && canvas_ && shown->canvas() == canvas_) shown->setCanvas({});
    controller_.reset();
    inputHandler_.reset();
    touchController_.reset();
    // The view shows no document until the next one is shown: its picture goes too.
    if (wasShown) eraseView();
}

void MVDocumentCanvas::eraseView() {
    if (!view_ || !KivProcessingManager::sharedInstance().canProcessOpenGL()) return;
    const std::shared_ptr<MVGLDisplayView>& display = view_->glDisplayView();
    if (display) display->erase();
}
