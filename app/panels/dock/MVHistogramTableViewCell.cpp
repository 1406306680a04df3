/*
 * Paints a histogram picture and up to two dashed vertical lines over it. The cell keeps the
 * properties, not their values, and markerX() reads them during each paint, so a plain update() is
 * enough to move the lines after a value changed.
 */
#include "app/panels/dock/MVHistogramTableViewCell.h"

#include "engine/properties/KivProperty.h"

#include <QPainter>
#include <QPen>

MVHistogramTableViewCell::MVHistogramTableViewCell(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(kCellHeight);
    setMaximumHeight(kCellHeight);
}

void MVHistogramTableViewCell::setHistogramImage(const QImage& image) {
    image_ = image;
    update();
}

void MVHistogramTableViewCell::setProperties(std::shared_ptr<KivProperty> first, std::shared_ptr<KivProperty> second) {
    markers_[0] = std::move(first);
    markers_[1] = std::move(second);
    update();
}

QRect MVHistogramTableViewCell::imageRect() const { return rect().adjusted(kInset, kInset, -kInset, -kInset); }

double MVHistogramTableViewCell::markerX(int marker) const {
    // -1 means no marker; paintEvent() skips anything below 0, so a negative value draws no line
    // either.
    if (marker < 0 || marker > 1 || !markers_[marker]) return -1;
    const KivProperty& property = *markers_[marker];
    const double maximum = property.maximumValue();
    // Avoids dividing by zero and puts the marker at the left edge.
    if (maximum <= 0) return 0;
    // In a picture 256 wide, the maximum lands on column 255, the last one, and half the maximum
    // gives 127.5, drawn at column 127.
    return (imageRect().width() - 1) * double(property.value()) / maximum;
}

void MVHistogramTableViewCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = imageRect();
    painter.fillRect(area, QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    // Nearest scaling: each of the 256 columns stays a hard-edged bar.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!image_.isNull()) painter.drawImage(area, image_);
    QPen pen(Qt::white);
    pen.setWidth(1);
    pen.setDashPattern({2, 2});
    painter.setPen(pen);
    for (int marker = 0; marker < 2; ++marker) {
        const double x = markerX(marker);
        if (x < 0) continue;
        const int column = area.left() + int(x);
        painter.drawLine(column, area.top(), column, area.bottom());
    }
}
