#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class MVAreaSliderDelegate;

// A two-dimensional slider: a picture (a saturation and brightness square, a
// hue strip) with a small ring handle pressed and dragged anywhere over it. Its
// value is a point with both coordinates from 0 to 1, y counting upwards. It
// can be held to one axis (the handle then stays on the picture's centre line
// of the other), and the picture can be inset from the edges by a margin so
// that the handle can reach the picture's border unclipped.
//
// It is not bound to a property: the owner sets its value and picture and
// listens to the delegate. Setting the value never tells the delegate; a press
// reports started, the values it moves to (only when they differ) and ended.
class MVAreaSlider : public QWidget {
public:
    enum Directions { BothAxes = 0, VerticalOnly = 1, HorizontalOnly = 2 };
    // The ring handle's size.
    static constexpr int HandleSize = 16;

    explicit MVAreaSlider(QWidget* parent = nullptr);

    QPointF value() const { return value_; }
    void setValue(const QPointF& value);
    int directions() const { return directions_; }
    void setDirections(int directions);
    float backgroundMargin() const { return margin_; }
    void setBackgroundMargin(float margin);
    // The owner outlives the slider (it is the slider's parent or keeps it).
    void setDelegate(MVAreaSliderDelegate* delegate) { delegate_ = delegate; }
    MVAreaSliderDelegate* delegate() const { return delegate_; }

    // The picture, stretched over the picture rectangle.
    void setBackgroundImage(const QImage& image);
    const QImage& backgroundImage() const { return background_; }
    // The colour under the picture (the control's own background is untouched).
    void setBottomColor(const QColor& color);
    QColor bottomColor() const { return bottomColor_; }

    // The control's bounds inset by the margin on every side.
    QRectF pictureRect() const;
    // Where the handle is drawn now.
    QRect handleRect() const { return handle_; }
    // The value a point of the control stands for, clamped to the picture.
    QPointF pointToValue(const QPointF& point) const;
    bool isDragging() const { return dragging_; }

    // The 16 x 16 ring: a black circle and a white one inside it, so that it
    // shows on light and dark pictures alike.
    static QImage defaultHandle(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutHandle();
    void updateValueForPoint(const QPointF& point);
    void endDragging();

    QPointF value_{0, 0};
    int directions_ = BothAxes;
    float margin_ = 0;
    MVAreaSliderDelegate* delegate_ = nullptr;
    QImage background_;
    QColor bottomColor_;
    QRect handle_;
    bool dragging_ = false;
};
