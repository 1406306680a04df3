/*
 * Answers the canvas's touch routing from the program's shared objects. Documents, tools and the
 * processing state are looked up on each call, so a change of document or tool needs no word to
 * this class. What it keeps itself is the pencil mode, the handler for a pen's touch and a guarded
 * pointer to the view that shows the cursor.
 */
#include "app/mainview/MVMainCanvasDelegate.h"

#include "app/documents/MVDocumentController.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"

#include <QCursor>
#include <QPixmap>

MVMainCanvasDelegate::MVMainCanvasDelegate(QWidget* canvasView) : canvasView_(canvasView) {}

std::shared_ptr<KivCanvas> MVMainCanvasDelegate::activeCanvas() const {
    return MVDocumentController::sharedDocumentController()->activeCanvas();
}

std::optional<CGSize> MVMainCanvasDelegate::activeImageSize() const {
    const auto image = MVDocumentController::sharedDocumentController()->activeKivImage();
    // An empty optional tells "no document" apart from a document of some size.
    if (!image) return std::nullopt;
    return image->size();
}

double MVMainCanvasDelegate::activeImageResolution() const {
    const auto image = MVDocumentController::sharedDocumentController()->activeKivImage();
    const auto properties = image ? image->properties() : nullptr;
    // 0 stands for no document as well as for one without properties, so callers must not divide
    // by it unchecked.
    return properties ? properties->integerForKey(QStringLiteral("resolution")) : 0.0;
}

bool MVMainCanvasDelegate::canSendTouchToActiveTool() const { return !isProcessing(); }

bool MVMainCanvasDelegate::isProcessing() const { return KivProcessingManager::sharedInstance().isProcessing(); }

std::shared_ptr<KivTool> MVMainCanvasDelegate::activeTool() const {
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    return tools ? std::dynamic_pointer_cast<KivTool>(tools->activeTool()) : nullptr;
}

std::shared_ptr<KivTool> MVMainCanvasDelegate::eyedropperTool() const {
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    return tools ? std::dynamic_pointer_cast<KivTool>(tools->eyedropperTool()) : nullptr;
}

bool MVMainCanvasDelegate::dismissPopoverIfNecessary(const std::function<void(bool)>& completion) {
    MVAppController* app = MVAppController::sharedInstance();
    // Without an application controller the base class decides what becomes of the completion.
    if (!app) return MVCanvasTouchControllerDelegate::dismissPopoverIfNecessary(completion);
    return app->dismissPopoverIfNecessary(true, completion);
}

void MVMainCanvasDelegate::undoFromGesture() {
    if (MVAppController* app = MVAppController::sharedInstance()) app->undoFromGesture();
}

void MVMainCanvasDelegate::redoFromGesture() {
    if (MVAppController* app = MVAppController::sharedInstance()) app->redoFromGesture();
}

void MVMainCanvasDelegate::showCursorImage(const QImage& image, CGPoint centre) {
    (void)centre;  // the pointer itself is the cursor's place
    // The guarded pointer turns null when the view is destroyed, so a late call does nothing.
    if (!canvasView_) return;
    // A null image takes the tool's cursor away, and the view falls back to its inherited one.
    if (image.isNull()) {
        canvasView_->unsetCursor();
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    // The pixmap's width counts device pixels, while the hot spot is given in points. A 64 pixel
    // image at ratio 2 is 32 points wide, so its hot spot is at 16, the middle.
    const double scale = pixmap.devicePixelRatio() > 0 ? pixmap.devicePixelRatio() : 1.0;
    canvasView_->setCursor(QCursor(pixmap, static_cast<int>(pixmap.width() / scale / 2),
                                   static_cast<int>(pixmap.height() / scale / 2)));
}

void MVMainCanvasDelegate::hideCursorImage() {
    if (canvasView_) canvasView_->unsetCursor();
}
