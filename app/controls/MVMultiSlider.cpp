/*
 * Maps values to handle frames along one horizontal track, and pointer positions back to values.
 * The handles stand in a vector whose order is the paint order, and layoutHandles derives each
 * frame from its handle's value. The inline setters for the range, the margin and the aux origin
 * do not lay out, so their effect on the frames waits for the next layout. Mouse events feed the
 * touches methods, which share draggedHandle_ and addNewHandle_ to tell a drag from a click that
 * adds a handle. The delegate is called after the handle's value has been set.
 */
#include "app/controls/MVMultiSlider.h"

#include "app/controls/KivMultiSliderDelegate.h"
#include "app/controls/MVMultiSliderHandle.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "foundation/UIImageAdditions.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const Color kShapeColor = Color::colorWithWhite(0.65, 1.0);
const Color kSelectedShapeColor = Color::colorWithWhite(1.0, 1.0);

// Takes the size in points: 16 x 24 at scale 1.5 gives 24 x 36 pixels. With the pixel ratio set,
// painters go on drawing in points. The fill is needed because a new QImage starts with undefined
// pixels.
QImage blankImage(int width, int height, double scale) {
    QImage image(static_cast<int>(std::ceil(width * scale)), static_cast<int>(std::ceil(height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// A light checker colour seen through a colour of some alpha.
Color blended(const Color& checker, const Color& color) {
    const float alpha = static_cast<float>(color.alpha());
    const auto mix = [alpha](double c1, double c) {
        // A linear mix: a checker of 0.8 under a colour of 0.4 with alpha 0.25 gives 0.8 - 0.4 *
        // 0.25 = 0.7. The result is made opaque, as the alpha is already worked in.
        return static_cast<double>(static_cast<float>(c1) + (static_cast<float>(c) - static_cast<float>(c1)) * alpha);
    };
    return Color::colorWithRed(mix(checker.red(), color.red()), mix(checker.green(), color.green()),
                               mix(checker.blue(), color.blue()), 1.0);
}

}  // namespace

MVMultiSlider::MVMultiSlider(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

MVMultiSlider::~MVMultiSlider() = default;

double MVMultiSlider::scale() const { return devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0; }

void MVMultiSlider::setBackgroundOriginY(float y) {
    backgroundOriginY_ = y;
    layoutHandles();
}

void MVMultiSlider::setBackgroundHeight(float height) {
    backgroundHeight_ = height;
    layoutHandles();
}

void MVMultiSlider::setHandleOriginY(float y) {
    handleOriginY_ = y;
    layoutHandles();
}

void MVMultiSlider::setBackgroundImage(const QImage& image) {
    backgroundImage_ = image;
    layoutHandles();
}

void MVMultiSlider::setBackgroundBrush(const QBrush& brush) {
    backgroundBrush_ = brush;
    layoutHandles();
}

// --- Handles ---------------------------------------------------------------------------------

void MVMultiSlider::setHandleImages(MVMultiSliderHandle& handle, const Color& color) const {
    handle.setImage(colorHandleWithColor(color, kShapeColor, scale()), MVMultiSliderHandle::Normal);
    handle.setImage(colorHandleWithColor(color, kSelectedShapeColor, scale()), MVMultiSliderHandle::Selected);
}

// The handle gets a copy of the slider's range as it is now. Changing the slider's range later
// does not reach handles already added, and an owner can narrow one handle's range on the handle
// itself.
MVMultiSlider::Handle MVMultiSlider::addHandle(const Handle& handle) {
    handle->setMinimumValue(minimumValue_);
    handle->setMaximumValue(maximumValue_);
    handles_.push_back(handle);
    layoutHandles();
    return handle;
}

MVMultiSlider::Handle MVMultiSlider::addHandleWithValue(float value, const Color& color) {
    // Starts without a picture, as setHandleImages supplies both. The pictures must be set before
    // the layout in addHandle, which centres the frame by the picture's size.
    auto handle = std::make_shared<MVMultiSliderHandle>(QImage());
    setHandleImages(*handle, color);
    handle->setValue(value);
    return addHandle(handle);
}

MVMultiSlider::Handle MVMultiSlider::addAuxHandleWithValue(float value) {
    auto handle = std::make_shared<MVMultiSliderHandle>(auxColorHandleWithShapeColor(kShapeColor, scale()));
    handle->setImage(auxColorHandleWithShapeColor(kSelectedShapeColor, scale()), MVMultiSliderHandle::Selected);
    handle->setAux(true);
    handle->setValue(value);
    return addHandle(handle);
}

void MVMultiSlider::deleteHandle(const Handle& handle) {
    // Matches by pointer, not by value, so another handle at the same value stays. The other
    // frames do not depend on this one, so a repaint is enough.
    std::erase(handles_, handle);
    update();
}

void MVMultiSlider::removeAllHandles() {
    handles_.clear();
    layoutHandles();
}

void MVMultiSlider::removeAllAuxHandles() {
    std::erase_if(handles_, [](const Handle& handle) { return handle->aux(); });
    layoutHandles();
}

void MVMultiSlider::setValueInHandle(float value, const Handle& handle, bool quiet) {
    if (!handle) return;
    // Comes before the comparison, so a hidden handle shows again even when its value is
    // unchanged. The value is stored as given, without the clamping a drag applies.
    handle->setHidden(false);
    if (value != handle->value()) {
        handle->setValue(value);
        // The frame is brought up to date before the delegate hears of the change.
        layoutHandles();
        if (!quiet && !draggedHandle_ && delegate_) delegate_->multiSliderHandleValueChanged(*this, *handle);
    }
    update();
}

void MVMultiSlider::hideHandle(const Handle& handle) {
    if (!handle) return;
    handle->setHidden(true);
    layoutHandles();
}

void MVMultiSlider::setColorInHandle(const Color& color, const Handle& handle) {
    if (!handle) return;
    // New pictures leave the handle where it is, as updateImage keeps the frame's origin.
    setHandleImages(*handle, color);
    update();
}

void MVMultiSlider::selectHandle(const Handle& handle) {
    // Runs before the null check, so selecting null clears the selection.
    deselectAllHandles();
    if (!handle) return;
    handle->setSelected(true);
    const auto at = std::find(handles_.begin(), handles_.end(), handle);
    // Moves the handle to the end and keeps the order of the rest: selecting A in A, B, C gives B,
    // C, A. As painting follows this order, it lands on top.
    if (at != handles_.end()) std::rotate(at, at + 1, handles_.end());
    update();
}

void MVMultiSlider::deselectAllHandles() {
    for (const Handle& handle : handles_) handle->setSelected(false);
    update();
}

MVMultiSlider::Handle MVMultiSlider::selectedHandle() const {
    for (const Handle& handle : handles_)
        if (handle->selected()) return handle;
    return nullptr;
}

// --- Geometry --------------------------------------------------------------------------------

QRectF MVMultiSlider::trackFrame() const {
    // A widget narrower than both margins gives a negative width; paintEvent treats that as empty
    // and draws no track.
    return QRectF(margin_, backgroundOriginY_, width() - 2.0 * margin_, backgroundHeight_);
}

QRect MVMultiSlider::handleValueToFrame(const MVMultiSliderHandle& handle) const {
    // Puts the handle's centre over its value. In a widget 216 wide with margin 8 the track runs
    // from 8 to 208, so 0.25 in the range 0 to 1 lies at 58, and a 16-wide handle starts at 50. An
    // empty range would divide by zero, so its handles go to the left end.
    const QRectF track = trackFrame();
    const float left = static_cast<float>(track.left());
    const float right = static_cast<float>(track.left() + track.width());
    const float t = minimumValue_ == maximumValue_ ? 0.0f
                                                   : (handle.value() - minimumValue_) / (maximumValue_ - minimumValue_);
    const QSize size = handle.viewFrame().size();
    // std::lround rounds halves away from zero.
    const long x = std::lround(left + (right - left) * t - 0.5f * static_cast<float>(size.width()));
    const float y = handle.aux() ? auxHandleOriginY_ : handleOriginY_;
    return QRect(QPoint(static_cast<int>(x), static_cast<int>(y)), size);
}

// The inverse of the mapping in handleValueToFrame: with a track from 8 to 208 and the range 0 to
// 1, x = 58 gives 0.25. The result is not clamped, so a point beside the track falls outside the
// range and the callers here clamp it. A track without width yields the minimum.
float MVMultiSlider::locationXToValue(float x) const {
    const QRectF track = trackFrame();
    const float left = static_cast<float>(track.left());
    const float right = static_cast<float>(track.left() + track.width());
    if (left == right) return minimumValue_;
    return ((x - left) / (right - left)) * (maximumValue_ - minimumValue_) + minimumValue_;
}

float MVMultiSlider::handleFrameToValue(const QRectF& frame) const {
    return locationXToValue(static_cast<float>(frame.center().x()));
}

QPointF MVMultiSlider::handleCenter(const MVMultiSliderHandle& handle) const {
    // Converted to QRectF first because QRect::center works in whole numbers: a frame from 50 with
    // width 16 has its centre at 58 here, but QRect would say 57, and values read back would
    // drift.
    return QRectF(handle.viewFrame()).center();
}

QRectF MVMultiSlider::handleActiveRect(const MVMultiSliderHandle& handle) const {
    const double centre = handleCenter(handle).x();
    return QRectF(centre - HitHalfWidth, 0, 2 * HitHalfWidth, std::trunc(static_cast<double>(height())));
}

MVMultiSlider::Handle MVMultiSlider::nearestHandleAtPoint(const QPointF& point) const {
    Handle nearest;
    float best = std::numeric_limits<float>::infinity();
    for (const Handle& handle : handles_) {
        if (handle->hidden()) continue;
        // Only the horizontal distance counts. With centres at 50 and 100, a press at 78 is
        // nearest to 100, whose strip starts at 80, so it hits nothing and counts as empty track.
        const float distance = std::fabs(static_cast<float>(point.x()) - static_cast<float>(handleCenter(*handle).x()));
        // The comparison is strict, so of two handles equally far away the earlier one in the
        // vector wins.
        if (distance < best) {
            best = distance;
            nearest = handle;
        }
    }
    if (!nearest) return nullptr;
    // Left edge included, right edge excluded; a farther handle is not tried.
    const QRectF active = handleActiveRect(*nearest);
    const bool inside = point.x() >= active.left() && point.x() < active.right() && point.y() >= active.top() &&
                        point.y() < active.bottom();
    return inside ? nearest : nullptr;
}

void MVMultiSlider::layoutHandles() {
    // Hidden handles are laid out too, so their frames stay current while they are not drawn.
    for (const Handle& handle : handles_) handle->setViewFrame(handleValueToFrame(*handle));
    update();
}

// --- Pictures --------------------------------------------------------------------------------

QImage MVMultiSlider::colorHandleWithColor(const Color& color, const Color& shapeColor, double scale) {
    QImage image = blankImage(HandleWidth, HandleHeight, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The outline: a pentagon with its tip at the top centre and rounded bottom corners.
    constexpr double radius = 3.2;
    QPainterPath outline;
    // The tip at 8 is half of HandleWidth, the point handleValueToFrame sets over the value. The
    // coordinates below are fixed numbers, so they must change together with HandleWidth and
    // HandleHeight.
    outline.moveTo(8, 0);
    outline.lineTo(16, 8);
    outline.lineTo(16, 24 - radius);
    // Qt counts angles anticlockwise from three o'clock, so a sweep of -90 runs clockwise, from
    // the right side at (16, 20.8) to the bottom edge.
    outline.arcTo(QRectF(16 - 2 * radius, 24 - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    outline.lineTo(radius, 24);
    outline.arcTo(QRectF(0, 24 - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    outline.lineTo(0, 8);
    outline.closeSubpath();
    painter.fillPath(outline, qColorFromColor(shapeColor));
    QPainterPath frame;
    // Half a point larger than the swatch on each side, which leaves a thin dark rim around it.
    frame.addRoundedRect(QRectF(1.5, 9.5, 13, 13), 2.6, 2.6);
    painter.fillPath(frame, qColorFromColor(Color::colorWithWhite(0.1, 1.0)));
    QPainterPath swatch;
    swatch.addRoundedRect(QRectF(2, 10, 12, 12), 2.4, 2.4);
    if (color.alpha() == 1.0) {
        painter.fillPath(swatch, qColorFromColor(color));
    } else {
        // The colour is mixed into the checkers beforehand because a translucent fill would let
        // the dark frame beneath show through instead.
        QBrush checkers(imageWithCheckersSize(6.5f, blended(morvessanLightCheckersColor1(), color),
                                              blended(morvessanLightCheckersColor2(), color)));
        // A brush pattern starts at the painter's origin; the shift starts it at the dark frame's
        // corner.
        checkers.setTransform(QTransform::fromTranslate(1.5, 9.5));
        painter.fillPath(swatch, checkers);
    }
    return image;
}

QImage MVMultiSlider::auxColorHandleWithShapeColor(const Color& shapeColor, double scale) {
    QImage image = blankImage(AuxHandleSide, AuxHandleSide, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath diamond;
    // The tips at 5 are the middle of AuxHandleSide, so the diamond points at its value.
    diamond.moveTo(5, 0);
    diamond.lineTo(10, 5);
    diamond.lineTo(5, 10);
    diamond.lineTo(0, 5);
    diamond.closeSubpath();
    painter.fillPath(diamond, qColorFromColor(shapeColor));
    return image;
}

void MVMultiSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF track = trackFrame();
    if (!track.isEmpty()) {
        painter.fillRect(track, backgroundBrush_);
        if (!backgroundImage_.isNull()) painter.drawImage(track, backgroundImage_);
    }
    for (const Handle& handle : handles_) {
        if (handle->hidden()) continue;
        const QRectF frame = handle->viewFrame();
        // The flip depends on this frame's centre, so it is undone before the next handle is
        // drawn.
        painter.save();
        if (mirrorHandles_) {
            // Flipped about the frame's horizontal centre line: the tip points down.
            painter.translate(0, frame.center().y());
            painter.scale(1, -1);
            painter.translate(0, -frame.center().y());
        }
        painter.drawImage(frame, handle->image());
        painter.restore();
    }
}

void MVMultiSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The track's right end follows the widget's width, so the old frames no longer match the
    // values.
    layoutHandles();
}

// --- Touches ---------------------------------------------------------------------------------

void MVMultiSlider::touchesBegan(const QPointF& point) {
    // The local pointer keeps the handle alive through the delegate call, even if the delegate
    // removes it from the slider.
    const Handle handle = nearestHandleAtPoint(point);
    if (handle) {
        draggedHandle_ = handle;
        addNewHandle_ = false;
        // Moves are measured from this frame and the press point, not from the last move, so the
        // rounding in the layout does not add up during a drag.
        draggedHandleStartFrame_ = handle->viewFrame();
        dragStartLocation_ = point;
        if (delegate_) delegate_->multiSliderHandleTouchedDown(*this, *handle);
    } else {
        draggedHandle_.reset();
        addNewHandle_ = true;
    }
}

void MVMultiSlider::touchesMoved(const QPointF& point) {
    // A move of any length gives up the pending addition.
    addNewHandle_ = false;
    if (const Handle handle = draggedHandle_) {
        // Keeps the grip where the press took it: a handle centred at 58, pressed at 63 and
        // dragged to 83, is centred at 78, not at the pointer.
        const float dx = static_cast<float>(point.x()) - static_cast<float>(dragStartLocation_.x());
        const QRectF frame = QRectF(draggedHandleStartFrame_).translated(dx, 0);
        // std::clamp needs low not above high; a reversed range shrinks to its minimum.
        const float low = handle->minimumValue(), high = std::max(low, handle->maximumValue());
        const float value = std::clamp(handleFrameToValue(frame), low, high);
        // Dragging on past the end of the range leaves the value unchanged, so the delegate is not
        // called again.
        if (value != handle->value()) {
            handle->setValue(value);
            if (delegate_) delegate_->multiSliderHandleValueChanged(*this, *handle);
        }
    }
    // Sets the frame from the clamped value, so the picture stops at the limit even when the
    // pointer goes on.
    layoutHandles();
}

void MVMultiSlider::touchesEndedOrCancelled(const QPointF& point) {
    // Set only by a press that hit no handle and has not moved since.
    if (!addNewHandle_) return;
    addNewHandle_ = false;
    // A click in the margins beside the track adds the handle at the nearer end of the range.
    const float low = std::min(minimumValue_, maximumValue_), high = std::max(minimumValue_, maximumValue_);
    // On a track from 8 to 208 with the range 0 to 1, a click at x = 3 gives -0.025 and is raised
    // to 0.
    const float value = std::clamp(locationXToValue(static_cast<float>(point.x())), low, high);
    const Handle handle = addHandleWithValue(value, Color::colorWithRed(1, 0, 0, 1));
    if (delegate_) delegate_->multiSliderHandleAdded(*this, *handle);
}

void MVMultiSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    pressed_ = true;
    touchesBegan(event->position());
}

void MVMultiSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves can also arrive without a left press taken here, and must not reach the drag.
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    event->accept();
    touchesMoved(event->position());
}

void MVMultiSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    pressed_ = false;
    touchesEndedOrCancelled(event->position());
}
