/*
 * Turns presses into a clamped float position, stores it in the bound property and paints the
 * result. Mouse events go through tapAndSlide, which either starts the timed walk of a
 * bi-directional property or moves at once; valueChanged does the writing and reads the stored
 * value back. Two positions are kept: value_ is the logical one, displayed_ the painted one, and
 * they part only while moveTimer_ is set. Slider and property values are related by the curvature
 * and are converted whenever one becomes the other, while valueBeforeDragging_ stays in the
 * property's own terms.
 */
#include "app/controls/MVSlider.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVSliderDelegate.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

const QString MVSlider::DidStartDraggingNotification = QStringLiteral("MVSliderDidStartDragging");
const QString MVSlider::DidEndDraggingNotification = QStringLiteral("MVSliderDidEndDragging");

namespace {

constexpr double MoveTick = 1.0 / 60.0;

// The ease-out curve of a slide: fast at first, settling at the end.
double easeOut(double t) { return 1.0 - (1.0 - t) * (1.0 - t); }

void postNotification(const QString& name, MVSlider* slider) {
    NotificationCenter::defaultCenter()->postNotificationName(name, slider);
}

}  // namespace

// The three callbacks handle a change of the bound value, a change of its maximum, and a change of
// any property, which may alter the control picture.
MVSlider::MVSlider(QWidget* parent)
    : QWidget(parent),
      MVBoundControl([this] { propertyValueChanged(); }, [this] { propertyMaximumValueChanged(); },
               [this] { anyPropertyValueChanged(); }) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    customize();
}

MVSlider::~MVSlider() {
    stopCentreAnimation();
    stopSlide();
}

// --- Binding ---------------------------------------------------------------------------------------

void MVSlider::setPropertyName(const QString& name) {
    binding_.setPropertyName(name);
    customize();
}

void MVSlider::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property || binding_.isBoundTo(property)) return;
    binding_.bind(property);
    // The range comes first because setValue clamps to it. A running slide is stopped before the
    // new value is set, so the thumb jumps there instead of gliding from the old property's
    // position.
    setRange(property->minimumValue(), property->maximumValue());
    stopSlide();
    setValue(static_cast<float>(property->getValueForCurvatureValue(property->value())));
    updateLayout();
}

void MVSlider::customize() {
    if (customized_) return;
    customized_ = true;
    updateThumbImage();
    if (!binding_.propertyName()) updateLayout();
}

void MVSlider::setThumbLetter(const QString& letter) {
    thumbLetter_ = letter;
    // On the desktop (a tablet's look) the letter is drawn only when always shown.
    if (alwaysShowThumbLetter_) updateThumbImage();
}

void MVSlider::setAlwaysShowThumbLetter(bool on) {
    alwaysShowThumbLetter_ = on;
    updateThumbImage();
}

void MVSlider::setThumbLetterTransform(const QTransform& transform) {
    thumbLetterTransform_ = transform;
    updateThumbImage();
}

// --- Position --------------------------------------------------------------------------------------

void MVSlider::setRange(float minimum, float maximum) {
    minimum_ = minimum;
    // The maximum is never below the minimum, which std::clamp requires: a range of 10 to 5
    // becomes 10 to 10. Setting the value again pulls it into the new range.
    maximum_ = std::max(minimum, maximum);
    setValue(value_);
}

void MVSlider::setValue(float value) {
    value_ = std::clamp(value, minimum_, maximum_);
    // moveTimer_ doubles as the sliding flag: while it is set the painted position is left to
    // stepSlide, so code that wants the thumb to jump calls stopSlide first.
    if (!moveTimer_) displayed_ = value_;
    update();
}

// --- Pictures --------------------------------------------------------------------------------------

void MVSlider::updateThumbImage() {
    const double scale = MainScreen::scale();
    // The image is sized in device pixels but drawn in points through its pixel ratio: at scale 2
    // it is 40 by 48 pixels, and the coordinates below stay within 20 by 24.
    QImage image(QSize(ThumbWidth, ThumbHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(2, 4, 16, 16);
    // The disc's soft shadow, one point down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 32));
    painter.drawEllipse(disc.translated(0, 1).adjusted(-1, -1, 1, 1));
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.drawEllipse(disc.translated(0, 1));
    painter.setBrush(MVControlStyle::white(0.25));
    painter.drawEllipse(disc);
    painter.setBrush(MVControlStyle::white(0.75));
    // This lighter disc is 15 across inside the 16 of the one below, which leaves a darker rim
    // half a point wide.
    painter.drawEllipse(QRectF(disc.x() + 0.5, disc.y() + 0.5, 15, 15));
    if (!thumbLetter_.isEmpty() && alwaysShowThumbLetter_) {
        painter.save();
        // The transform turns the letter about the disc's centre.
        painter.translate(disc.center());
        painter.setTransform(thumbLetterTransform_, true);
        painter.translate(-disc.center());
        painter.setFont(MVControlStyle::semiboldFont(12));
        painter.setPen(MVControlStyle::white(0.25));
        painter.drawText(disc, Qt::AlignCenter, thumbLetter_);
        painter.restore();
    }
    painter.end();
    thumbImage_ = image;
    update();
}

void MVSlider::updateLayout() {
    const auto property = binding_.property();
    // A null picture, whether from the property or because nothing is bound, selects the plain
    // drawn track.
    const QImage controlImage = property ? property->controlImage() : QImage();
    if (!controlImage.isNull()) {
        hasSublayer_ = true;
        sublayerImage_ = controlImage;
        updateControlImage_ = false;
    } else {
        hasSublayer_ = false;
        sublayerImage_ = QImage();
    }
    // At most one direction fill, and only while the property is bi-directional.
    hasDirectionView_ = property && property->biDirectional();
    update();
}

void MVSlider::refreshControlImage() {
    const auto property = binding_.property();
    // Returning early leaves updateControlImage_ set, so a disabled slider fetches the picture
    // when it is enabled again. A null picture keeps the one already shown.
    if (!isEnabled() || !hasSublayer_ || !property) return;
    const QImage image = property->controlImage();
    if (image.isNull()) return;
    sublayerImage_ = image;
    updateControlImage_ = false;
    update();
}

// --- Geometry --------------------------------------------------------------------------------------

QRectF MVSlider::trackRectForBounds(const QRectF& bounds) const {
    const int h = hasSublayer_ ? 4 : 2;
    // Whole-number division keeps the track on whole points: in a height of 30 the plain track
    // starts at 14 and the picture track at 13.
    const int offset = (static_cast<int>(bounds.height()) - h) / 2;
    return {bounds.x(), bounds.y() + offset, bounds.width(), static_cast<double>(h)};
}

QRectF MVSlider::thumbRectForValue(float value) const {
    const double travel = std::max(0, width() - ThumbWidth);
    const double span = maximum_ - minimum_;
    // An empty range puts the thumb at the left end instead of dividing by zero. With a width of
    // 200 and a range of 0 to 100, a value of 50 gives 0.5 * 180 = 90 for the left edge, so the
    // centre is at 100.
    const double fraction = span > 0 ? (std::clamp(value, minimum_, maximum_) - minimum_) / span : 0.0;
    return {std::round(fraction * travel), static_cast<double>((height() - ThumbHeight) / 2),
            static_cast<double>(ThumbWidth), static_cast<double>(ThumbHeight)};
}

QRectF MVSlider::directionFillRect() const {
    if (!hasDirectionView_) return {};
    const QRectF track = trackRectForBounds(rect());
    const QRectF thumb = thumbRectForValue(displayed_);
    const double c = std::ceil(track.x() + track.width() / 2);
    const double m = thumb.center().x();
    const double w = thumb.width() / 2;
    // The thumb picture has a clear margin of 2 on each side.
    const double i = w - 2;
    double fill = 0;
    // While the thumb covers the centre there is no fill. With a width of 200, c is 100; a thumb
    // centred at 145 gives 45 - 8 = 37, so the fill runs from 100 to 137, where the disc begins.
    // On the left the width is negative, which normalized() turns into a proper rectangle.
    if (m < c - w) fill = (m - c) + i;
    else if (m > c + w) fill = (m - c) - i;
    return QRectF(c, track.y(), fill, track.height()).normalized();
}

void MVSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRectForBounds(rect());
    const QRectF thumb = thumbRectForValue(displayed_);
    const double split = thumb.center().x();
    if (hasSublayer_) {
        QPainterPath clip;
        clip.addRoundedRect(track, 2, 2);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(track, Qt::red);
        painter.drawImage(track, sublayerImage_);
        painter.restore();
    } else {
        // The filled half up to the thumb, the empty half after it; a
        // bi-directional track is empty on both sides and filled from the centre.
        const QColor filled = MVControlStyle::white(0.9);
        const QColor empty = MVControlStyle::white(0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hasDirectionView_ ? empty : filled);
        painter.drawRoundedRect(QRectF(track.x(), track.y(), split - track.x(), track.height()), 1, 1);
        painter.setBrush(empty);
        painter.drawRoundedRect(QRectF(split, track.y(), track.right() - split, track.height()), 1, 1);
    }
    if (hasDirectionView_) painter.fillRect(directionFillRect(), MVControlStyle::white(0.9));
    // Set after the track is painted, so only the thumb fades when the slider is disabled.
    if (!isEnabled()) painter.setOpacity(0.5);
    painter.drawImage(thumb.topLeft(), thumbImage_);
}

// --- Interaction -----------------------------------------------------------------------------------

float MVSlider::positionForX(double x) const {
    const double t = ThumbWidth;
    // The half thumb at each end maps to the limits, the reverse of thumbRectForValue: with a
    // width of 200 and a range of 0 to 100, x up to 10 gives 0, x from 190 gives 100, and x = 100
    // gives 90 / 180 * 100 = 50. The division is reached only when the slider is wider than the
    // thumb, so it never divides by zero.
    if (x <= t / 2) return minimum_;
    if (x >= width() - t / 2) return maximum_;
    return static_cast<float>((x - t / 2) / (width() - t) * (maximum_ - minimum_) + minimum_);
}

void MVSlider::tapAndSlide(GestureState state, double x) {
    const float position = positionForX(x);
    switch (state) {
    case GestureState::Began: {
        sliderDidStartEditing();
        const auto property = binding_.property();
        // The press only fixes the target here; value_ moves with the timer steps and is written
        // on arrival. Both flags stay false when the press is on the same side or the value starts
        // exactly at the centre.
        if (property && property->biDirectional()) {
            const float mid = (minimum_ + maximum_) * 0.5f;
            isLeftToRight_ = value_ < mid && position > mid;
            isRightToLeft_ = value_ > mid && position < mid;
            destValue_ = position;
            startCentreAnimation();
        } else {
            // The value is set and written at once; the thumb slides there.
            slideTo(position);
            // Called after slideTo so that a slide is already running when the stored value is
            // read back; the thumb then glides to the snapped value instead of jumping.
            valueChanged();
        }
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        // The release itself writes nothing. A centre animation still under way carries on and
        // writes when it arrives.
        sliderDidEndEditing();
        break;
    case GestureState::Changed:
        // During a centre animation the pointer does not take over: the target stays where the
        // press set it, and the position reached so far is written. Otherwise the slide is dropped
        // so the thumb sticks to the pointer.
        if (!isAnimating_) {
            stopSlide();
            setValue(position);
        }
        valueChanged();
        break;
    }
}

void MVSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Clears a cancellation whose release never arrived, which would otherwise make this press's
    // moves and release be ignored.
    pressCancelled_ = false;
    pressActive_ = true;
    tapAndSlide(GestureState::Began, event->position().x());
}

void MVSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || pressCancelled_) return QWidget::mouseMoveEvent(event);
    tapAndSlide(GestureState::Changed, event->position().x());
}

void MVSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressActive_ = false;
    // The cancelled press was already closed in applicationWillResignActive, so its late release
    // only clears the flag.
    if (pressCancelled_) {
        pressCancelled_ = false;
        return;
    }
    tapAndSlide(GestureState::Ended, event->position().x());
}

void MVSlider::valueChanged() {
    const auto property = binding_.property();
    const auto properties = binding_.container();
    // Unbound: the thumb moves, nothing is written.
    if (!property || !properties) return;
    KivProcessingManager& manager = KivProcessingManager::sharedInstance();
    // The value from before the press is in the property's own terms, so a cancelled press writes
    // it back without the curvature. In the normal case it is replaced below by the converted
    // slider position.
    float write = valueBeforeDragging_;
    if (gestureCancelStep_ < 1) {
        if (!dragging_) {
            valueBeforeDragging_ = property->value();
            dragging_ = true;
        }
        manager.controlGestureStartedOrContinued();
        write = static_cast<float>(property->getCurvatureValueForValue(value_));
    }
    const QString key = property->propertiesKey();
    properties->setFloat(write, key);
    // The delegate is told after the value is stored but before the gesture mark is closed.
    if (const auto delegate = delegate_.lock()) delegate->sliderValueChanged(*this);
    // The thumb snaps to what was stored.
    setValue(static_cast<float>(property->getValueForCurvatureValue(property->value())));
    manager.controlGestureEnded();
}

void MVSlider::sliderDidStartEditing() {
    const auto property = binding_.property();
    if (!property) return;
    gestureCancelStep_ = 0;
    // Every press starts from the value stored now, also after a write that
    // came when no press was under way (the end of a centre animation).
    valueBeforeDragging_ = property->value();
    dragging_ = true;
    postNotification(DidStartDraggingNotification, this);
}

void MVSlider::sliderDidEndEditing() {
    // The dragging flag lets the end be posted once: a second call, or one without a start, does
    // nothing.
    if (!binding_.property() || !dragging_) return;
    dragging_ = false;
    postNotification(DidEndDraggingNotification, this);
}

void MVSlider::applicationWillResignActive() {
    const auto property = binding_.property();
    // Only a press under way is undone: a write that ended a centre animation
    // after the press had ended is the user's value.
    if (!dragging_ || !pressActive_ || !property) return;
    // Set before valueChanged below, which then writes the old value instead of the current
    // position. Both animations are stopped first, since a later step would move the thumb and
    // write over the restored value.
    gestureCancelStep_ = 1;
    pressCancelled_ = true;
    pressActive_ = false;
    stopCentreAnimation();
    stopSlide();
    setValue(static_cast<float>(property->getValueForCurvatureValue(valueBeforeDragging_)));
    KivProcessingManager& manager = KivProcessingManager::sharedInstance();
    // With the cancel step set, valueChanged closes the mark but does not open it, so it is opened
    // here unless it is already open.
    if (!manager.hasControlGestureStarted()) manager.controlGestureStartedOrContinued();
    // The press is over: the value from before it goes back now, and the mark
    // goes with that write, rather than waiting for an event that may never come.
    valueChanged();
    // Comes after the write, so whoever hears the end of the drag finds the old value back in
    // place.
    sliderDidEndEditing();
}

// --- Animations ------------------------------------------------------------------------------------

void MVSlider::startCentreAnimation() {
    stopCentreAnimation();
    // Set after the stop above, which clears it. Each timer covers one step, and progressAnimation
    // schedules the next.
    isAnimating_ = true;
    const QPointer<MVSlider> self(this);
    animationTimer_ = MainTimer::scheduledTimer(CentreTick, [self] {
        if (self) self->progressAnimation();
    });
}

void MVSlider::progressAnimation() {
    animationTimer_.reset();
    const float p = value_;
    const bool up = (isLeftToRight_ || isRightToLeft_) ? destValue_ > 0 : destValue_ > p;
    // The last step is cut short to land on the target: going up from 28 to 30, the step to 33
    // becomes 30.
    const float next = up ? std::min(p + CentreStep, destValue_) : std::max(p - CentreStep, destValue_);
    stopSlide();
    setValue(next);
    // A step toward a target outside the range would never arrive.
    if (value_ == destValue_ || value_ == p) {
        // Arrival is where the walk writes its result, even if the press has long ended. The flag
        // is cleared first, so the animation already counts as over during the write.
        isAnimating_ = false;
        valueChanged();
        return;
    }
    startCentreAnimation();
}

void MVSlider::stopCentreAnimation() {
    if (animationTimer_) animationTimer_->invalidate();
    animationTimer_.reset();
    isAnimating_ = false;
}

void MVSlider::slideTo(float value) {
    stopSlide();
    // Starts from where the thumb is painted, so a press during a slide continues from there. If
    // it is already at the target, no timer is started.
    moveFrom_ = displayed_;
    moveStart_ = MediaClock::now();
    value_ = std::clamp(value, minimum_, maximum_);
    update();
    if (moveFrom_ == value_) return;
    const QPointer<MVSlider> self(this);
    moveTimer_ = MainTimer::scheduledTimer(MoveTick, [self] {
        if (self) self->stepSlide();
    });
}

void MVSlider::stepSlide() {
    const double t = std::min(1.0, (MediaClock::now() - moveStart_) / MoveDuration);
    // Aims at the current value_, so a value snapped or changed on the way is still met. Halfway
    // through the time the eased fraction is 1 - 0.5 * 0.5 = 0.75, so a slide from 0 to 100 is
    // painted at 75.
    displayed_ = static_cast<float>(moveFrom_ + (value_ - moveFrom_) * easeOut(t));
    update();
    moveTimer_.reset();
    if (t >= 1.0) {
        displayed_ = value_;
        return;
    }
    const QPointer<MVSlider> self(this);
    moveTimer_ = MainTimer::scheduledTimer(MoveTick, [self] {
        if (self) self->stepSlide();
    });
}

void MVSlider::stopSlide() {
    if (moveTimer_) moveTimer_->invalidate();
    moveTimer_.reset();
    // The thumb lands on the logical position at once, so stopping a slide never leaves it behind
    // the value.
    displayed_ = value_;
}

// --- Following the property and the window ---------------------------------------------------------

void MVSlider::propertyValueChanged() {
    if (const auto property = binding_.property())
        setValue(static_cast<float>(property->getValueForCurvatureValue(property->value())));
}

void MVSlider::propertyMaximumValueChanged() {
    const auto property = binding_.property();
    if (!property) return;
    // The range is renewed before the value: the other way round, a value of 80 under a new
    // maximum of 100 would be cut to an old maximum of 50.
    setRange(property->minimumValue(), property->maximumValue());
    setValue(static_cast<float>(property->getValueForCurvatureValue(property->value())));
}

void MVSlider::anyPropertyValueChanged() {
    // Marked as pending first; the refresh clears the mark only if it obtains a picture.
    updateControlImage_ = true;
    refreshControlImage();
}

void MVSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && isEnabled() && updateControlImage_) refreshControlImage();
    QWidget::changeEvent(event);
}

void MVSlider::showEvent(QShowEvent* event) {
    QWidget* top = window();
    // The slider may be shown in a different window than before, so the filter moves along with
    // it.
    if (top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        if (top && top != this) top->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

bool MVSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && watchedWindow_->isMinimized())
        applicationWillResignActive();
    // The window's events are only observed here and pass on to it as usual.
    return QWidget::eventFilter(watched, event);
}
