#pragma once

#include "app/canvas/MVCanvasTouchEvent.h"
#include "engine/document/KivCanvasTouchController.h"

#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivCanvas;
class KivEvent;
class KivTool;
class MainTimer;
class MVCanvasTouchControllerDelegate;

// The first stop of every touch on the canvas, and the keeper of the canvas
// transform.
//
// Routing: per sequence of touches it decides whether they are a canvas
// gesture (two touches before anything moved: pan, pinch and rotate, or, lifted
// without moving, an undo; three touches: a redo) or input for the active tool,
// holds tool input back until a touch has travelled far enough, runs the
// long-press eyedropper and the tools' own long tap, keeps the tool's cursor
// under the touch, serves the option-key eyedropper and applies pencil-only
// mode. A stylus never undoes or redoes.
//
// Navigation: the transform from image pixels to view points is built from a
// screen pivot, the image point shown there, a scale and an angle. Pinches
// count only with both finger distances above 80 points; with the rotation
// threshold on, rotation starts once the fingers turned 20 degrees; angles
// within 5 degrees of upright show unrotated and scales within 10 % of 100 %
// show at 100 %. The zoom, rotate and pan tools reach it through the canvas;
// a click with the zoom tool zooms in a step about the point, Alt+click out.
//
// Main thread only.
class MVCanvasTouchController : public KivCanvasTouchController {
public:
    MVCanvasTouchController();
    ~MVCanvasTouchController() override;

    void setDelegate(std::shared_ptr<MVCanvasTouchControllerDelegate> delegate);
    const std::shared_ptr<MVCanvasTouchControllerDelegate>& delegate() const { return delegate_; }
    QWidget* canvasView() const { return canvasView_; }
    void setCanvasView(QWidget* view) { canvasView_ = view; }

    // Touch input ----------------------------------------------------------------------------
    void touchesBegan(const MVCanvasTouchEvent& event);
    void touchesMoved(const MVCanvasTouchEvent& event);
    // Also for cancelled touches.
    void touchesEnded(const MVCanvasTouchEvent& event);
    // A pointer moving over the canvas with no button or pen down: the tool's
    // hover (a rubber band, a cursor name). Nothing while a touch is down or
    // the document is busy.
    void pointerHovered(const MVCanvasTouchEvent& event);
    // A secondary click: the tool's own (the move tool lists the layers to pick from).
    void rightClicked(const MVCanvasTouchEvent& event);
    // The menu of layers to pick from, shown over the canvas view at the tool's request.
    // A double click: the tool's double-tap action (a select tool deselects,
    // the move tool fits the image); false when the tool has none, so the
    // click counts as a press. A polygon under way keeps its clicks as vertices.
    bool doubleTapped();
    // The tool that receives input: the eyedropper during a long-press or
    // option-key eyedropper, else the active tool.
    std::shared_ptr<KivTool> tool() const;
    // The keyboard's modifier flags (the option key is 0x80000).
    void flagsChanged(std::int64_t flags);

    bool canvasGesture() const { return canvasGesture_; }
    void setCanvasGesture(bool canvasGesture);
    bool toolGesture() const { return toolGesture_; }
    void setToolGesture(bool toolGesture) { toolGesture_ = toolGesture; }
    bool zoomPanGesturesAllowed() const;
    bool undoRedoGesturesAllowed() const;
    bool multitouchRotationAllowed() const;
    bool useMultitouchRotationThreshold() const;

    // The cursor over the canvas: a system cursor the tool names (its special
    // one first, then its own when it shows no image), else the tool's image.
    void updateCursor();
    void hideCursor();

    // Navigation -----------------------------------------------------------------------------
    CGAffineTransform calculateCanvasTransformWithScreenPP(CGPoint screenPivot, CGPoint canvasPivot, double scale,
                                                           double angle) const;
    void updateCanvasTransform();
    // One step of a canvas gesture.
    void canvasGestureMovedWithEvent(const MVCanvasTouchEvent& event);
    void offsetBy(CGPoint vector);
    void magnifyBy(float factor);
    void magnifyTo(float scale);
    void rotateBy(float radians);
    void rotateTo(float radians);
    // Zooms by `factor` keeping the image point under `screenPoint` where it is.
    void magnifyBy(float factor, CGPoint screenPoint);
    // Turns by `radians` about `screenPoint` (the rotation threshold applies,
    // counted from the last resetRotationThreshold).
    void rotateBy(float radians, CGPoint screenPoint);
    void resetRotationThreshold();
    // A navigation from outside the touches (wheel, gesture events): the
    // transform starts changing, the rotation threshold counts afresh, and with
    // `showZoom` the info bar shows the zoom until it finishes.
    void startNavigation(bool showZoom);
    void finishNavigation();
    float minCanvasScale() const;
    float maxCanvasScale() const;

    void showAtLeastHalf();
    void snapToCenter();
    void snapToCenterX();
    void snapToCenterY();
    void snapToLeftOrRightMargin();
    void snapToTopOrBottomMargin();
    bool documentFullyVisible() const;
    bool documentFullyVisibleX() const;
    bool documentFullyVisibleY() const;
    CGRect getVisibleCanvasFrame() const;

    void setPivotPointToCenter();
    void scaleTo(float scale) override;
    void scaleToFit() override;
    // Where a document of `size` is shown once fitted into a view whose
    // visible frame is `visible` with `coveredBottom` points of it under a
    // dock: the scale and the view point that the document's centre goes to.
    // The scale is not yet clamped to the canvas's limits.
    struct Fit {
        double scale = 0;
        CGPoint centre;
    };
    static Fit fit(CGSize size, CGRect visible, double coveredBottom);
    // The largest scale of a view whose visible frame is `visible`.
    static float maxCanvasScaleInFrame(CGRect visible);
    // Ctrl++ and Ctrl+-: a step of the zoom tool's click, about the middle of the view.
    void zoomIn() override;
    void zoomOut() override;
    // The height of the view's bottom that a dock covers; fitting leaves it out.
    void setCoveredBottom(double points) { coveredBottom_ = points; }
    double coveredBottom() const { return coveredBottom_; }
    void resetRotation() override;
    void rotateAroundScreenCenterTo(float radians);
    void allowSmallZoom(bool allow) override { allowSmallZoom_ = allow; }

    CGPoint documentPointOnCanvasCenter() const;
    void showDocumentPointOnCanvasCenter(CGPoint point);
    void showStoredDocumentPointOnCanvasCenter();

    void magnifyWithKivEvent(const KivEvent& event) override;
    void rotateWithKivEvent(const KivEvent& event) override;
    void offsetWithKivEvent(const KivEvent& event) override;

    void updateInfoBarZoom();
    void updateCursorTimerAction();

    float canvasScale() const { return canvasScale_; }
    float canvasAngle() const { return canvasAngle_; }
    CGAffineTransform canvasTransform() const { return canvasTransform_; }
    CGPoint screenPivotPoint() const { return screenPivotPoint_; }
    CGPoint canvasPivotPoint() const { return canvasPivotPoint_; }

private:
    struct HeldBackSample {
        MVCanvasTouchEvent event;
        CGPoint location;
        double time;
    };

    std::shared_ptr<KivCanvas> activeCanvas() const;
    bool canSendTouchToActiveTool() const;
    CGSize imageSize() const;
    CGRect viewFrame() const;
    QObject* toolView() const { return canvasView_; }
    void hideNamedCursor();
    // The tool's event for a mouse or pen with no button down; null while a
    // touch is down or the tool may not have input.
    std::shared_ptr<KivEvent> buttonlessPointerEvent(const MVCanvasTouchEvent& event, const KivTool& current);
    static std::optional<Qt::CursorShape> namedCursorShape(const KivTool& tool);
    void cancelLongPressTimer();
    void setUpLongPress(const MVCanvasTouch& touch);
    void longTapAction();
    void addIgnoredTouch(const MVCanvasTouch& touch, const MVCanvasTouchEvent& event);
    void sendEventsFromIgnoredArray(bool sendMoved);
    void keyOptionFlagChanged();
    void endOptionEyedropper();
    void storeStartValues();
    // The bounding box of the image under the transform of the start pivots.
    CGRect startImageBounds() const;
    void snapOrKeepInView();
    void startToolGesture(const KivEvent& event);
    void endToolGesture();
    // A zoom or rotate tool's sample: its begin and end, or a move by its horizontal step.
    void toolGestureStep(const KivEvent& event, const std::function<void(float dx)>& move);
    void zoomAboutViewCentreBy(float factor);

    std::shared_ptr<MVCanvasTouchControllerDelegate> delegate_;
    QPointer<QWidget> canvasView_;

    // Routing.
    bool canvasGesture_ = false;
    bool toolGesture_ = false;
    bool moved_ = false;
    bool toolTouchesBeganSent_ = false;
    double toolTouchesBeganSentTime_ = 0.0;
    bool touchDown_ = false;
    int maxTouchesCountSinceFirstTouch_ = 0;
    double touchBeginTime_ = 0.0;
    std::optional<MVCanvasTouchEvent> touchBeginEvent_;
    std::shared_ptr<MainTimer> longPressTimer_;
    bool longPressEyedropper_ = false;
    bool optionEyedropper_ = false;
    bool longPressGesture_ = false;
    float longPressDistance_ = 0.0f;
    bool tripleTapGesture_ = false;
    bool canvasGestureMoved_ = false;
    bool justHiddenPopover_ = false;
    std::vector<HeldBackSample> ignoredTouches_;
    bool cursorShown_ = false;
    bool namedCursorShown_ = false;
    CGPoint currentTouchLocation_;
    std::int64_t previousKeyboardFlags_ = 0;

    // Navigation.
    float canvasScale_ = 1.0f;
    float canvasAngle_ = 0.0f;
    CGPoint screenPivotPoint_;
    CGPoint canvasPivotPoint_;
    CGPoint prevScreenPivotPoint_;
    CGPoint prevCanvasPivotPoint_;
    CGAffineTransform canvasTransform_ = CGAffineTransformIdentity;
    CGPoint documentPointOnCanvasCenter_;
    float rotatingAngleInCurrentTouch_ = 0.0f;
    bool rotatingInCurrentTouchAllowed_ = false;
    bool snapScaleTo100Disabled_ = false;
    double coveredBottom_ = 0;
    bool allowSmallZoom_ = false;
    bool snapToCenterOrEdges_ = false;
    // The zoom or rotate tool's gesture has moved since it began.
    bool toolGestureMoved_ = false;
    bool navigationShowsZoom_ = false;
    std::shared_ptr<MainTimer> cursorUpdateTimer_;
};
