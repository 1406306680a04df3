#pragma once

#include "platform/Color.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class KivMultiSliderDelegate;
class MVMultiSliderHandle;

// A horizontal track carrying any number of handles, each with its own value
// in the slider's range: arrow-topped colour swatches (a checkerboard shows
// through a translucent colour) and small midpoint diamonds ("aux" handles).
// With `mirrorHandles` every handle is drawn upside down, pointing down at a
// track below it. The slider keeps no model: each handle carries an object,
// and the delegate turns presses, drags and additions into model changes.
//
// A press within 20 points either side of the horizontally nearest visible
// handle's centre, at any height, takes that handle; dragging moves it by the
// pointer's horizontal travel, kept inside the handle's own range. A press on
// the empty track that ends without moving adds a handle there, kept inside
// the slider's range, so a click in the margins adds it at the nearer end.
class MVMultiSlider : public QWidget {
public:
    using Handle = std::shared_ptr<MVMultiSliderHandle>;
    // Half the width of the strip around a handle's centre that a press takes it in.
    static constexpr float HitHalfWidth = 20;
    static constexpr int HandleWidth = 16;
    static constexpr int HandleHeight = 24;
    static constexpr int AuxHandleSide = 10;

    explicit MVMultiSlider(QWidget* parent = nullptr);
    ~MVMultiSlider() override;

    // The owner outlives the slider or clears itself.
    void setDelegate(KivMultiSliderDelegate* delegate) { delegate_ = delegate; }
    KivMultiSliderDelegate* delegate() const { return delegate_; }

    float minimumValue() const { return minimumValue_; }
    void setMinimumValue(float value) { minimumValue_ = value; }
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float value) { maximumValue_ = value; }
    // Inset of the track from the left and right edges; 8 by default.
    float leftRightBackgroundMargin() const { return margin_; }
    void setLeftRightBackgroundMargin(float margin) { margin_ = margin; }
    float backgroundOriginY() const { return backgroundOriginY_; }
    void setBackgroundOriginY(float y);
    float backgroundHeight() const { return backgroundHeight_; }
    void setBackgroundHeight(float height);
    float handleOriginY() const { return handleOriginY_; }
    void setHandleOriginY(float y);
    float auxHandleOriginY() const { return auxHandleOriginY_; }
    void setAuxHandleOriginY(float y) { auxHandleOriginY_ = y; }
    bool mirrorHandles() const { return mirrorHandles_; }
    void setMirrorHandles(bool mirror) { mirrorHandles_ = mirror; }
    bool addingHandlesAllowed() const { return addingHandlesAllowed_; }
    void setAddingHandlesAllowed(bool allowed) { addingHandlesAllowed_ = allowed; }

    // The track's picture, stretched over it, and the colour under it.
    void setBackgroundImage(const QImage& image);
    const QImage& backgroundImage() const { return backgroundImage_; }
    void setBackgroundBrush(const QBrush& brush);

    // All handles, colour and midpoint ones; the selected one stands last and is drawn on top.
    const std::vector<Handle>& handles() const { return handles_; }
    Handle addHandleWithValue(float value, const Color& color);
    Handle addAuxHandleWithValue(float value);
    void deleteHandle(const Handle& handle);
    void removeAllHandles();
    void removeAllAuxHandles();
    // Shows the handle and, when the value differs, moves it; unless quiet or
    // while a handle is dragged, the delegate hears of the change.
    void setValueInHandle(float value, const Handle& handle, bool quiet);
    void hideHandle(const Handle& handle);
    void setColorInHandle(const Color& color, const Handle& handle);
    void selectHandle(const Handle& handle);
    void deselectAllHandles();
    Handle selectedHandle() const;
    const Handle& draggedHandle() const { return draggedHandle_; }

    // Geometry, in the control's coordinates.
    QRectF trackFrame() const;
    QRect handleValueToFrame(const MVMultiSliderHandle& handle) const;
    float handleFrameToValue(const QRectF& frame) const;
    float locationXToValue(float x) const;
    QRectF handleActiveRect(const MVMultiSliderHandle& handle) const;
    QPointF handleCenter(const MVMultiSliderHandle& handle) const;
    Handle nearestHandleAtPoint(const QPointF& point) const;
    void layoutHandles();

    // The handle pictures at a scale: a 16 x 24 swatch with its tip at the top
    // centre, and a 10 x 10 diamond.
    static QImage colorHandleWithColor(const Color& color, const Color& shapeColor, double scale);
    static QImage auxColorHandleWithShapeColor(const Color& shapeColor, double scale);

    // One pointer at a time, in the control's coordinates.
    void touchesBegan(const QPointF& point);
    void touchesMoved(const QPointF& point);
    void touchesEndedOrCancelled(const QPointF& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double scale() const;
    void setHandleImages(MVMultiSliderHandle& handle, const Color& color) const;
    Handle addHandle(const Handle& handle);

    KivMultiSliderDelegate* delegate_ = nullptr;
    float minimumValue_ = 0;
    float maximumValue_ = 1;
    float margin_ = 8;
    float backgroundOriginY_ = 0;
    float backgroundHeight_ = 0;
    float handleOriginY_ = 0;
    float auxHandleOriginY_ = 0;
    bool mirrorHandles_ = false;
    bool addingHandlesAllowed_ = true;
    QImage backgroundImage_;
    QBrush backgroundBrush_{Qt::black};
    std::vector<Handle> handles_;
    Handle draggedHandle_;
    QRect draggedHandleStartFrame_;
    QPointF dragStartLocation_;
    bool addNewHandle_ = false;
    bool pressed_ = false;
};
