#pragma once

#include "platform/CGPoint.h"
#include "platform/CGSize.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

class KivCanvas;
class KivTool;
struct MVCanvasTouchEvent;

// What the canvas touch controller asks of the program around it: the active
// document and tool, and the main view's popovers, pencil mode, undo and redo
// and touch markers. The defaults describe a program with no document, no
// popover and finger-and-pencil mode; the shell installs its own.
class MVCanvasTouchControllerDelegate {
public:
    virtual ~MVCanvasTouchControllerDelegate() = default;

    // The active document ---------------------------------------------------------------
    virtual std::shared_ptr<KivCanvas> activeCanvas() const { return nullptr; }
    // The active image's size in pixels; none without an active image.
    virtual std::optional<CGSize> activeImageSize() const { return std::nullopt; }
    // Its "resolution" in pixels per inch (0 when unknown).
    virtual double activeImageResolution() const { return 0.0; }
    // NO while the document is processing: no begin or move reaches the tool.
    virtual bool canSendTouchToActiveTool() const { return true; }
    virtual bool isProcessing() const { return false; }

    // Tools ---------------------------------------------------------------------------------
    virtual std::shared_ptr<KivTool> activeTool() const { return nullptr; }
    virtual std::shared_ptr<KivTool> eyedropperTool() const { return nullptr; }

    // The main view -------------------------------------------------------------------------
    // Closes the topmost popover; `completion` learns at once whether there was one.
    // Returns whether one was being closed.
    virtual bool dismissPopoverIfNecessary(const std::function<void(bool)>& completion) {
        if (completion) completion(false);
        return false;
    }
    // 0 finger and pencil, 1 pencil only.
    virtual int pencilMode() const { return 0; }
    virtual void showPencilModes() {}
    virtual void updateTouchPointers(const MVCanvasTouchEvent& event) { (void)event; }
    virtual void hideShowTouchPointers(bool hide) { (void)hide; }
    virtual void undoFromGesture() {}
    virtual void redoFromGesture() {}

    // The tool's cursor image centred at a point of the canvas view, and its removal.
    virtual void showCursorImage(const QImage& image, CGPoint centre) {
        (void)image;
        (void)centre;
    }
    virtual void hideCursorImage() {}
};
