/*
 * Maps between a two-axis value and a ring handle over a picture. Setters and resizes go through
 * layoutHandle(), which places the handle from the value; mouse events go the other way through
 * updateValueForPoint(), which derives the value from the pointer and tells the delegate. Both
 * directions use pictureRect(), so they agree on the margin.
 */
#include "app/controls/MVAreaSlider.h"

#include "app/controls/MVAreaSliderDelegate.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

MVAreaSlider::MVAreaSlider(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The handle needs its size first, because layoutHandle() only moves it and centres it by its
    // width and height.
    handle_ = QRect(0, 0, HandleSize, HandleSize);
    layoutHandle();
}

// The value is stored as given; only values taken from the pointer are clamped to 0 to 1.
void MVAreaSlider::setValue(const QPointF& value) {
    value_ = value;
    layoutHandle();
}

void MVAreaSlider::setDirections(int directions) {
    directions_ = directions;
    layoutHandle();
}

void MVAreaSlider::setBackgroundMargin(float margin) {
    margin_ = margin;
    layoutHandle();
}

void MVAreaSlider::setBackgroundImage(const QImage& image) {
    background_ = image;
    update();
}

void MVAreaSlider::setBottomColor(const QColor& color) {
    bottomColor_ = color;
    update();
}

QRectF MVAreaSlider::pictureRect() const {
    return QRectF(margin_, margin_, width() - 2.0 * margin_, height() - 2.0 * margin_);
}

void MVAreaSlider::layoutHandle() {
    const QRectF picture = pictureRect();
    // An axis that is held fixed draws at 0.5, the centre line, whatever value_ holds for it.
    const float fx = directions_ == VerticalOnly ? 0.5f : static_cast<float>(value_.x());
    const float fy = directions_ == HorizontalOnly ? 0.5f : static_cast<float>(value_.y());
    const float minX = static_cast<float>(picture.left()), maxX = static_cast<float>(picture.left() + picture.width());
    const float minY = static_cast<float>(picture.top()), maxY = static_cast<float>(picture.top() + picture.height());
    const float x = minX + (maxX - minX) * fx;
    // Y runs from the bottom up. With a height of 116 and a margin of 8 the picture spans 8 to
    // 108, so 0.25 lands at 108 - 25 = 83 and the handle's top at 83 - 8 = 75.
    const float y = maxY + (minY - maxY) * fy;
    // std::lround rounds halves away from zero.
    handle_.moveTo(static_cast<int>(std::lround(x - handle_.width() / 2.0f)),
                   static_cast<int>(std::lround(y - handle_.height() / 2.0f)));
    update();
}

QPointF MVAreaSlider::pointToValue(const QPointF& point) const {
    const QRectF picture = pictureRect();
    const double minX = picture.left(), maxX = picture.left() + picture.width();
    const double minY = picture.top(), maxY = picture.top() + picture.height();
    // A picture with no width or height (a control smaller than twice its margin) gives 0.
    const double fx = maxX > minX ? (point.x() - minX) / (maxX - minX) : 0.0;
    const double fy = maxY > minY ? (point.y() - maxY) / (minY - maxY) : 0.0;
    return {std::clamp(fx, 0.0, 1.0), std::clamp(fy, 0.0, 1.0)};
}

void MVAreaSlider::updateValueForPoint(const QPointF& point) {
    const QPointF next = pointToValue(point);
    // A press or drag that leaves the value as it was is not reported, for example when the
    // pointer moves further outside a corner it is already clamped to.
    if (next.x() == value_.x() && next.y() == value_.y()) return;
    value_ = next;
    layoutHandle();
    if (delegate_) delegate_->sliderValueChanged(*this);
}

void MVAreaSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    dragging_ = true;
    // The start is reported before the first value change, so the delegate can still read the old
    // value here.
    if (delegate_) delegate_->sliderDraggingStarted(*this);
    updateValueForPoint(event->position());
}

void MVAreaSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    event->accept();
    updateValueForPoint(event->position());
}

void MVAreaSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    // The release point is applied before the end is reported, so the delegate's last value is the
    // final one.
    updateValueForPoint(event->position());
    endDragging();
}

void MVAreaSlider::endDragging() {
    // Cleared first, so isDragging() is already false when the delegate hears of the end.
    dragging_ = false;
    if (delegate_) delegate_->sliderDraggingEnded(*this);
}

void MVAreaSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutHandle();
}

QImage MVAreaSlider::defaultHandle(double scale) {
    const int side = static_cast<int>(std::ceil(HandleSize * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // At scale 2 the image has 32 x 32 pixels, but with this ratio the drawing below still counts
    // in 16 x 16 units.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    // A pen 1 wide centred 0.75 from the edge covers 0.25 to 1.25; the white ring covers 1.0 to
    // 2.0, so the two overlap slightly and leave no gap.
    painter.drawEllipse(QRectF(0.75, 0.75, HandleSize - 1.5, HandleSize - 1.5));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(QRectF(1.5, 1.5, HandleSize - 3.0, HandleSize - 3.0));
    return image;
}

void MVAreaSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF picture = pictureRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isEmpty()) {
        // The colour goes under the picture and shows through its transparent parts; an invalid
        // colour, the default, paints nothing.
        if (bottomColor_.isValid()) painter.fillRect(picture, bottomColor_);
        if (!background_.isNull()) painter.drawImage(picture, background_);
    }
    painter.drawImage(handle_.topLeft(), defaultHandle(devicePixelRatioF()));
}
