/*
 * Paints a ruler's ticks and numbers with zero at the document origin. Each paint asks the canvas
 * source for resolution, scale and origin, gets the tick spacing from computeMarkValues and draws
 * the marks around the dirty rectangle. The unit follows a watched property, whose change
 * notification leads to changeDisplayUnit and a repaint. Moves and zooms of the canvas are not
 * observed here, so they need a call of update() from outside.
 */
#include "app/canvas/MVRulerView.h"

#include "engine/properties/KivProperty.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace {

constexpr float StepUpCycle[] = {5.0f, 2.0f};
constexpr float StepDownCycle[] = {0.5f};

const QColor& backgroundGrey() {
    static const QColor grey = QColor::fromRgbF(0.35f, 0.35f, 0.35f);
    return grey;
}

}  // namespace

MVRulerView::MVRulerView(int rulerOrientation, QWidget* parent) : QWidget(parent) {
    setOrientation(rulerOrientation);
    setWindowOpacity(0.9);
    setAttribute(Qt::WA_OpaquePaintEvent);
    NotificationCenter::defaultCenter()->addObserver(
        this, KivProperty::ValueChangedNotification, nullptr,
        [this](const Notification& notification) { propertyValueChanged(notification); },
        std::weak_ptr<const void>(alive_));
}

MVRulerView::~MVRulerView() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MVRulerView::setOrientation(int orientation) {
    rulerOrientation_ = orientation;
    // Fixing a side sets both its minimum and maximum, so the other side's limits are opened
    // again; otherwise a ruler turned to the other orientation would stay 18 points in both
    // directions.
    if (orientation == 1) {
        setFixedWidth(Thickness);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(Thickness);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void MVRulerView::changeDisplayUnit(int unit) {
    unit_ = unit;
    update();
}

// The property's present value is not read here: unit_ changes with its next notification or
// through changeDisplayUnit.
void MVRulerView::setUnitsProperty(std::shared_ptr<KivProperty> units) {
    units_ = std::move(units);
}

void MVRulerView::propertyValueChanged(const Notification& notification) {
    if (units_ && notification.sender() == units_.get()) changeDisplayUnit(static_cast<int>(units_->value()));
}

// At 144 pixels per inch an inch is 144 pixels, a centimetre 28.35 / 0.5 = 56.7 and a point 2;
// pixels and unknown units give 1.
float MVRulerView::conversionFactor(int unit, int resolution) {
    const float r = static_cast<float>(resolution);
    switch (unit) {
    case UnitInches: return r;
    case UnitCentimetres: return 28.35f / (72.0f / r);
    case UnitMillimetres: return 2.835f / (72.0f / r);
    case UnitPoints: return r / 72.0f;
    default: return 1.0f;
    }
}

// Indexes 1, 2, 3, 4 give 5, 2, 5, 2, so multiplying upwards from one unit runs through 5, 10, 50,
// 100; 0 and below give 2, so dividing downwards halves.
float MVRulerView::stepForIndex(int index) {
    if (index >= 1) return StepUpCycle[(index - 1) % 2];
    return 1.0f / StepDownCycle[(-index) % 1];
}

std::optional<MVRulerView::Marks> MVRulerView::computeMarkValues(int unit, int resolution, double scale) {
    const float u = conversionFactor(unit, resolution) * static_cast<float>(scale);
    // The spacing loops below end only for a positive, finite distance.
    if (!(u > 0.0f) || !std::isfinite(u)) return std::nullopt;
    Marks marks;
    marks.unitDistance = u;
    // Halves the unit until it is at most 15 points, then steps up until it is at least 15. A
    // pixel 20 points wide goes to 10 and back to 20, leaving k at 0 and t at 5.
    float m = u;
    int k = 0;
    while (m > 15.0f) {
        m = m / stepForIndex(k);
        k = k - 1;
    }
    float t = stepForIndex(k + 1);
    if (m < 15.0f) {
        do {
            m = t * m;
            t = stepForIndex(k + 2);
            k = k + 1;
        } while (m < 15.0f);
    }
    marks.marksToMidMark = static_cast<int>(std::lround(t));
    // l becomes the distance between numbers, at least 50 points, going on from the step index
    // reached above. With 20 points per pixel it is 20 * 5 = 100, a number every 5 pixels.
    float l = u;
    if (l < 50.0f) {
        k = k + 1;
        do {
            l = l * stepForIndex(k);
            k = k + 1;
        } while (l < 50.0f);
    }
    switch (unit) {
    case UnitInches:
        marks.marksBetweenLabels = u > 300.0f ? 16 : 8;
        marks.marksToMidMark = marks.marksBetweenLabels / 2;
        m = l / static_cast<float>(marks.marksBetweenLabels);
        break;
    case UnitCentimetres:
    case UnitMillimetres:
        marks.marksBetweenLabels = 10;
        marks.marksToMidMark = 5;
        m = l / 10.0f;
        break;
    case UnitPixels:
    case UnitPoints:
        // One point per pixel gives l = 100, so ticks stand 10 pixels apart. Between 30 and 50
        // points the ticks fall on whole units: at 40, l is 80 and m becomes 40 instead of 20.
        if (u < 13.0f) {
            marks.marksBetweenLabels = 10;
            marks.marksToMidMark = 5;
            m = l / 10.0f;
        } else if (u > 30.0f && u < 50.0f) {
            marks.marksBetweenLabels = 2;
            marks.marksToMidMark = 1;
            m = l / 2.0f;
        } else {
            marks.marksBetweenLabels = static_cast<int>(std::lround(l / m));
        }
        break;
    default: marks.marksBetweenLabels = static_cast<int>(std::lround(l / m)); break;
    }
    // Both counts are divisors in paintEvent's remainders, so neither may be 0.
    marks.marksBetweenLabels = std::max(1, marks.marksBetweenLabels);
    marks.marksToMidMark = std::max(1, marks.marksToMidMark);
    marks.markDistance = m;
    return marks;
}

void MVRulerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, backgroundGrey());
    const std::optional<Canvas> canvas = canvasSource_ ? canvasSource_() : std::nullopt;
    marks_.reset();
    if (!canvas) return;
    const bool vertical = rulerOrientation_ == 1;
    marks_ = computeMarkValues(unit_, canvas->resolution, vertical ? canvas->scale.y : canvas->scale.x);
    if (!marks_) return;  // nothing to space the marks by: the background alone
    const Marks& marks = *marks_;
    // The document origin in this ruler's own coordinates.
    QPoint viewOffset;
    // mapTo needs a common ancestor, so the offset is worked out only within one window; otherwise
    // it stays 0.
    if (canvas->view && canvas->view->window() == window())
        viewOffset = canvas->view->mapTo(window(), QPoint()) - mapTo(window(), QPoint());
    const float o = static_cast<float>(vertical ? canvas->origin.y + viewOffset.y() : canvas->origin.x + viewOffset.x());
    const float lo = static_cast<float>(vertical ? dirty.top() : dirty.left());
    const float hi = static_cast<float>(vertical ? dirty.bottom() + 1 : dirty.right() + 1);
    const float m = marks.markDistance;
    // Above 50 points per unit the ticks between numbers would mark fractions of a pixel or point,
    // so they are left out.
    const bool onlyNumbered = (unit_ == UnitPixels || unit_ == UnitPoints) && marks.unitDistance > 50.0f;

    painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f), 1));
    const long first = static_cast<long>(std::floor((lo - o) / m));
    const long last = static_cast<long>(std::ceil((hi - o) / m)) - 1;
    for (long i = first; i <= last; ++i) {
        const bool numbered = i % marks.marksBetweenLabels == 0;
        if (onlyNumbered && !numbered) continue;
        // Ticks start at the 18 point edge: a numbered one is 18 points long, a middle one 8, the
        // others 5.
        const float end = numbered ? 0.0f : (i % marks.marksToMidMark == 0 ? 10.0f : 13.0f);
        const float p = std::floor(m * static_cast<float>(i) + o) + 0.5f;
        if (vertical) painter.drawLine(QPointF(Thickness, p), QPointF(end, p));
        else painter.drawLine(QPointF(p, Thickness), QPointF(p, end));
    }

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    const float s = m * static_cast<float>(marks.marksBetweenLabels);
    const long firstLabel = static_cast<long>(std::floor((lo - o) / s));
    const long lastLabel = static_cast<long>(std::floor((hi - o) / s));
    for (long j = firstLabel; j <= lastLabel; ++j) {
        const float p = m * static_cast<float>(marks.marksBetweenLabels * j) + o;
        // The distance is taken without its sign, so the numbers grow both ways from the origin.
        const QString text = QString::asprintf("%1.f", std::fabs((p - o) / marks.unitDistance));
        if (vertical) {
            // Reads from bottom to top, starting just above the tick.
            painter.save();
            painter.translate(1, p - 4);
            painter.rotate(-90);
            painter.drawText(QPointF(3, 10), text);
            painter.restore();
        } else {
            painter.drawText(QPointF(p + 3, 10), text);
        }
    }
}
