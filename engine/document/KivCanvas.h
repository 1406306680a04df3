#pragma once

#include "engine/document/KivAntsPointList.h"
#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KivCanvasTouchController;
class KivCanvasView;
class KivEvent;
class NotificationCenter;

// The viewport of one open document: the transform from document pixels to
// canvas view points, the screen scale, the conversions between document and
// screen space, and the one place from which the document model asks for
// redraws. Transform changes are announced on the default centre, everything
// else on the document's own centre. Main thread only.
class KivCanvas {
public:
    static const QString TransformDidChangeNotification;         // "KivCanvasTransformDidChange"
    static const QString TransformDidStartChangingNotification;  // "KivCanvasTransformDidStartChanging"
    static const QString TransformDidEndChangingNotification;    // "KivCanvasTransformDidEndChanging"
    static const QString LayerDidStartModifyingNotification;     // "KivLayerDidStartModifying"
    static const QString LayerDidModifyNotification;             // "KivLayerDidModify"
    static const QString LayerDidEndModifyingNotification;       // "KivLayerDidEndModifying"
    static const QString FrameDidChangeNotification;             // "KivCanvasFrameDidChange"
    static const QString ContentDidChangeNotification;           // "KivCanvasContentDidChange"
    static const QString RefreshRequestNotification;             // "KivCanvasRefreshRequest"
    static const QString LayerThumbnailRefreshNotification;      // "KivLayerThumbnailRefresh"

    // A canvas posting on the document's centre.
    static std::shared_ptr<KivCanvas> init(std::shared_ptr<NotificationCenter> documentCenter);

    // Identity transform, scale factor from the main screen.
    void setDefaultValues();
    CGAffineTransform canvasTransform() const { return canvasTransform_; }
    void setCanvasTransform(CGAffineTransform transform);
    double scaleFactor() const { return scaleFactor_; }
    void setScaleFactor(double scale) { scaleFactor_ = scale; }
    CGSize openGLSize() const { return openGLSize_; }
    void setOpenGLSize(CGSize size) { openGLSize_ = size; }
    const std::shared_ptr<KivCanvasView>& canvasView() const { return canvasView_; }
    // Hands freshly computed marching-ants points to the view.
    void prepareAntsForOpenGLDisplay(const KivAntsPointList& points) const;
    void setCanvasView(std::shared_ptr<KivCanvasView> view) { canvasView_ = std::move(view); }
    const std::shared_ptr<KivCanvasTouchController>& canvasTouchController() const { return touchController_; }
    void setCanvasTouchController(std::shared_ptr<KivCanvasTouchController> controller) {
        touchController_ = std::move(controller);
    }
    const std::shared_ptr<NotificationCenter>& notificationCenter() const { return center_; }

    // Screen pixels per document pixel.
    float canvasZoom() const;
    // The rotation in radians.
    float canvasAngle() const;
    // Pixels per inch of the screen.
    double screenResolution() const;

    // --- Notifications -----------------------------------------------------------------
    void startCanvasTransform();
    void finishCanvasTransform();
    void startLayerModification();
    void layerModified();
    void finishLayerModification();
    void updateCanvasFrame();
    void updateLayerThumbnails();
    void updateCanvasContent();
    void updateCanvasContentSynchronously();
    void refresh() { postRefresh(false, false); }
    void refreshSynchronously() { postRefresh(true, false); }
    void fullRefresh() { postRefresh(false, true); }
    void fullRefreshSynchronously() { postRefresh(true, true); }

    // --- View commands -----------------------------------------------------------------------
    void scaleTo(float scale);
    void scaleToFit();
    // Print size: the screen resolution over the active document's resolution;
    // nothing without an active document.
    void scaleToPrintSize();
    void zoomIn();
    void zoomOut();
    void rotateRight();
    void rotateLeft();
    void resetRotation();
    void redrawCursor();
    void allowSmallZoom(bool allow);
    void magnifyWithKivEvent(const KivEvent& event);
    void offsetWithKivEvent(const KivEvent& event);
    void rotateWithKivEvent(const KivEvent& event);
    void prepareForeground();

    // --- Conversions --------------------------------------------------------------------------
    CGPoint convertPointFromDocumentSpace(CGPoint point) const;
    CGPoint convertPointFromDocumentSpaceToOpenGL(CGPoint point) const { return convertPointFromDocumentSpace(point); }
    CGPoint convertPointToDocumentSpace(CGPoint point) const;
    CGRect convertRectFromDocumentSpace(CGRect rect) const;
    CGRect convertRectToDocumentSpace(CGRect rect) const;
    CGPoint convertVectorFromDocumentSpace(CGPoint vector) const;
    CGPoint convertVectorFromDocumentSpaceToOpenGL(CGPoint vector) const {
        return convertVectorFromDocumentSpace(vector);
    }
    CGPoint convertVectorToDocumentSpace(CGPoint vector) const;
    CGSize convertSizeToDocumentSpace(CGSize size) const;
    std::vector<CGPoint> convertRectPointsFromDocumentSpace(const std::vector<CGPoint>& points) const;
    CGAffineTransform documentSpaceToScreenSpaceTransform() const { return canvasTransform_; }
    CGPoint imageOriginInCanvasSpace() const;
    // (s, s): the on-screen size of one document pixel.
    CGPoint imageScaleInCanvasSpace() const;
    static CGPoint snapPoint(CGPoint point);
    CGSize canvasSize() const;
    CGRect canvasRectInDocumentSpace() const;
    CGRect biggerCanvasRectInDocumentSpace() const;
    CGPoint screenCenterInDocumentSpace() const;

private:
    void post(const QString& name) const;
    void postRefresh(bool synchronously, bool full) const;
    void forward(const std::function<void(KivCanvasTouchController&)>& command) const;

    std::shared_ptr<NotificationCenter> center_;
    CGAffineTransform canvasTransform_{};
    double scaleFactor_ = 1;
    CGSize openGLSize_{};
    std::shared_ptr<KivCanvasView> canvasView_;
    std::shared_ptr<KivCanvasTouchController> touchController_;
};
