#pragma once

#include "app/controls/MVBoundControl.h"

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <memory>

class MVSliderDelegate;
class MainTimer;

// The horizontal slider of the option panels and slider cells, bound to one
// property. Unlike a stock slider it keeps a float position (after the
// property's curvature), moves the thumb to wherever the track is pressed,
// draws its own small thumb (with an optional letter) and track (or the
// property's control picture), fills a bi-directional property's track from
// the centre to the thumb and animates a press on the far side of the centre
// across it in steps of 5 every 1/120 s. A press elsewhere writes at once and
// slides the thumb there over 0.35 s.
//
// Every write goes through the property's set inside the control-gesture mark,
// tells the delegate, and snaps the thumb to the stored (rounded, clamped)
// value. While a press lasts it posts "MVSliderDidStartDragging" and
// "MVSliderDidEndDragging"; when its window is minimised during a press, the
// value from before the press is written back and the press is over. The
// desktop has the tablet's look: the thumb letter shows only with
// `alwaysShowThumbLetter`, and `barOutline` (a phone's) draws nothing more.
//
// Timers run on platform/MainTimer. Main thread only.
class MVSlider : public QWidget, public MVBoundControl {
public:
    static const QString DidStartDraggingNotification;  // "MVSliderDidStartDragging"
    static const QString DidEndDraggingNotification;    // "MVSliderDidEndDragging"
    // The thumb picture's size; the disc in it is 16 across.
    static constexpr int ThumbWidth = 20;
    static constexpr int ThumbHeight = 24;
    // The centre animation's step in slider units and its tick.
    static constexpr float CentreStep = 5.0f;
    static constexpr double CentreTick = 1.0 / 120.0;
    static constexpr double MoveDuration = 0.35;

    explicit MVSlider(QWidget* parent = nullptr);
    ~MVSlider() override;

    // Binding ------------------------------------------------------------------------------
    void setPropertyName(const QString& name);
    // Binds to `property` unless it is the one already bound.
    void configureFromProperty(const std::shared_ptr<KivProperty>& property) override;
    using MVControlProtocol::configureFromProperty;

    void setDelegate(const std::weak_ptr<MVSliderDelegate>& delegate) { delegate_ = delegate; }
    const QString& thumbLetter() const { return thumbLetter_; }
    void setThumbLetter(const QString& letter);
    bool alwaysShowThumbLetter() const { return alwaysShowThumbLetter_; }
    void setAlwaysShowThumbLetter(bool on);
    const QTransform& thumbLetterTransform() const { return thumbLetterTransform_; }
    void setThumbLetterTransform(const QTransform& transform);
    bool barOutline() const { return barOutline_; }
    void setBarOutline(bool on) { barOutline_ = on; }

    // Position in slider units -------------------------------------------------------------------
    float minimumValue() const { return minimum_; }
    float maximumValue() const { return maximum_; }
    void setRange(float minimum, float maximum);
    float value() const { return value_; }
    // Clamped to the range. A running slide keeps going, to the new position.
    void setValue(float value);
    // Where the thumb is drawn now (it trails `value` during a slide).
    float displayedValue() const { return displayed_; }

    // Geometry -------------------------------------------------------------------------------
    QRectF trackRectForBounds(const QRectF& bounds) const;
    QRectF thumbRectForValue(float value) const;
    // The bi-directional fill from the centre to the thumb's edge; empty otherwise.
    QRectF directionFillRect() const;
    const QImage& thumbImage() const { return thumbImage_; }

    // Interaction ------------------------------------------------------------------------------
    enum class GestureState { Began, Changed, Ended, Cancelled };
    // The press at `x` (in the slider) in `state`.
    void tapAndSlide(GestureState state, double x);
    // The value-changed event: writes the position back when bound.
    void valueChanged();
    // The window went away during a press.
    void applicationWillResignActive();

    bool isDragging() const { return dragging_; }
    bool isAnimating() const { return isAnimating_; }
    bool isSliding() const { return moveTimer_ != nullptr; }
    float valueBeforeDragging() const { return valueBeforeDragging_; }
    int gestureCancelStep() const { return gestureCancelStep_; }
    // The control picture on the track; null without one.
    const QImage& trackImage() const { return sublayerImage_; }
    bool controlImageUpdatePending() const { return updateControlImage_; }

    QSize sizeHint() const override { return {200, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void customize();
    void updateThumbImage();
    void updateLayout();
    void refreshControlImage();
    void propertyValueChanged();
    void propertyMaximumValueChanged();
    void anyPropertyValueChanged();
    void sliderDidStartEditing();
    void sliderDidEndEditing();
    void startCentreAnimation();
    void progressAnimation();
    void stopCentreAnimation();
    void slideTo(float value);
    void stepSlide();
    void stopSlide();
    float positionForX(double x) const;

    std::weak_ptr<MVSliderDelegate> delegate_;
    QString thumbLetter_;
    bool alwaysShowThumbLetter_ = false;
    QTransform thumbLetterTransform_;
    bool barOutline_ = false;
    bool customized_ = false;

    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    float value_ = 0.0f;
    float displayed_ = 0.0f;

    bool dragging_ = false;
    float valueBeforeDragging_ = 0.0f;
    int gestureCancelStep_ = 0;
    // A mouse press is under way.
    bool pressActive_ = false;
    // The press under way was ended by the window going away: the rest of it is ignored.
    bool pressCancelled_ = false;

    bool isAnimating_ = false;
    std::shared_ptr<MainTimer> animationTimer_;
    float destValue_ = 0.0f;
    bool isLeftToRight_ = false;
    bool isRightToLeft_ = false;

    std::shared_ptr<MainTimer> moveTimer_;
    double moveStart_ = 0.0;
    float moveFrom_ = 0.0f;

    QImage thumbImage_;
    bool hasSublayer_ = false;
    QImage sublayerImage_;
    bool hasDirectionView_ = false;
    bool updateControlImage_ = false;
    QPointer<QWidget> watchedWindow_;
};
