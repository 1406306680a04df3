#pragma once

#include <memory>

class CanvasView;
class KivCanvas;
class KivImage3;
class MainTimer;
class MVCanvasController;
class MVCanvasInputHandler;
class MVCanvasTouchController;
class MVCanvasTouchControllerDelegate;

// The canvas of one shown document: its canvas state, the controller that
// keeps the picture current in the canvas view, the touch routing with its
// navigation and the desktop's input on the view. Made when the document is
// first shown, it fits the document into the view a hundredth of a second
// later; `cleanup` takes it off the view (which then shows no picture) and
// stops its display loop and timers.
class MVDocumentCanvas {
public:
    // Null without an image or a view.
    static std::unique_ptr<MVDocumentCanvas> initWithImage(const std::shared_ptr<KivImage3>& image, CanvasView* view,
                                                           std::shared_ptr<MVCanvasTouchControllerDelegate> delegate);
    ~MVDocumentCanvas();
    MVDocumentCanvas(const MVDocumentCanvas&) = delete;
    MVDocumentCanvas& operator=(const MVDocumentCanvas&) = delete;

    // Puts the canvas on its view: the controller is enabled, the view's input
    // goes to this canvas's touch routing and the frame is laid out again.
    // A canvas already on its view stays as it is.
    void show();
    // The canvas is on its view and takes its input.
    bool isShown() const;
    // The fit into the view, a hundredth of a second after the canvas was made, is still to come.
    bool isFitPending() const;
    void cleanup();

    std::shared_ptr<KivImage3> image() const { return image_.lock(); }
    const std::shared_ptr<KivCanvas>& canvas() const { return canvas_; }
    const std::shared_ptr<MVCanvasController>& controller() const { return controller_; }
    const std::shared_ptr<MVCanvasTouchController>& touchController() const { return touchController_; }
    const std::shared_ptr<MVCanvasInputHandler>& inputHandler() const { return inputHandler_; }

private:
    MVDocumentCanvas() = default;
    void eraseView();

    std::weak_ptr<KivImage3> image_;
    CanvasView* view_ = nullptr;
    std::shared_ptr<KivCanvas> canvas_;
    std::shared_ptr<MVCanvasController> controller_;
    std::shared_ptr<MVCanvasTouchController> touchController_;
    std::shared_ptr<MVCanvasInputHandler> inputHandler_;
    std::shared_ptr<MainTimer> fitTimer_;
};
