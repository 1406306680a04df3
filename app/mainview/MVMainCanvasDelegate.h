#pragma once

#include <functional>

#include "app/canvas/MVCanvasTouchControllerDelegate.h"

#include <QPointer>
#include <QWidget>

// What the canvas's touch routing asks of the program: the document
// controller's active document and the tools registry's tools, the main view
// controller's panels, undo and redo, and the tool's cursor, which shows as
// the canvas view's mouse cursor. There are no rulers, so the touch markers
// stay where they are; pencil mode is the main view's.
class MVMainCanvasDelegate : public MVCanvasTouchControllerDelegate {
public:
    explicit MVMainCanvasDelegate(QWidget* canvasView);

    std::shared_ptr<KivCanvas> activeCanvas() const override;
    std::optional<CGSize> activeImageSize() const override;
    double activeImageResolution() const override;
    // Nothing reaches the tool while the document is re-composited.
    bool canSendTouchToActiveTool() const override;
    bool isProcessing() const override;

    std::shared_ptr<KivTool> activeTool() const override;
    std::shared_ptr<KivTool> eyedropperTool() const override;

    bool dismissPopoverIfNecessary(const std::function<void(bool)>& completion) override;
    int pencilMode() const override { return pencilMode_; }
    void setPencilMode(int mode) { pencilMode_ = mode; }
    // A pen touched the canvas: the handler shows the pencil-mode item.
    void showPencilModes() override {
        if (pencilModesHandler_) pencilModesHandler_();
    }
    void setPencilModesHandler(std::function<void()> handler) { pencilModesHandler_ = std::move(handler); }
    void undoFromGesture() override;
    void redoFromGesture() override;

    void showCursorImage(const QImage& image, CGPoint centre) override;
    void hideCursorImage() override;

private:
    QPointer<QWidget> canvasView_;
    int pencilMode_ = 0;
    std::function<void()> pencilModesHandler_;
};
