/*
 * Draws the tool handles with QPainter and keeps them by name. A lookup goes to the cache first,
 * and on a miss the shape is picked by name. The dots share one disc routine and differ by a mark
 * painted in the middle, while the cross is drawn on its own. Images start out transparent, so
 * that only the shape covers the canvas.
 */
#include "engine/tools/KivHelperImages.h"

#include <QHash>
#include <QPainter>
#include <QPen>

namespace {

constexpr int kDotSide = 22;
constexpr int kCrossSide = 25;

const QColor kRim(0, 0, 0, 128);
const QColor kLight(230, 230, 230);

QImage blank(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed before painting.
    image.fill(Qt::transparent);
    return image;
}

// A light disc in a dark rim; `mark` draws what the kind adds in the middle.
QImage dot(const std::function<void(QPainter&)>& mark) {
    QImage image = blank(kDotSide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kRim);
    painter.drawEllipse(QRectF(0, 0, kDotSide, kDotSide));
    painter.setBrush(kLight);
    painter.drawEllipse(QRectF(2, 2, kDotSide - 4, kDotSide - 4));
    if (mark) mark(painter);
    return image;
}

}  // namespace

QImage KivHelperImages::imageNamed(const QString& name) {
    static QHash<QString, QImage> images;
    const auto found = images.constFind(name);
    if (found != images.constEnd()) return *found;
    QImage image = draw(name);
    // An unknown name is not stored, so the cache holds only drawn images.
    if (!image.isNull()) images.insert(name, image);
    return image;
}

QImage KivHelperImages::draw(const QString& name) {
    const double middle = kDotSide * 0.5;
    if (name == QLatin1String("HelperWhiteDot")) return dot({});
    if (name == QLatin1String("HelperPivotDot"))
        return dot([middle](QPainter& painter) {
            painter.setBrush(kRim);
            painter.drawEllipse(QPointF(middle, middle), 4.0, 4.0);
        });
    if (name == QLatin1String("HelperTextMoveDot") || name == QLatin1String("HelperTextWidthDot")) {
        const bool move = name == QLatin1String("HelperTextMoveDot");
        return dot([middle, move](QPainter& painter) {
            painter.setPen(QPen(kRim, 2.0));
            painter.drawLine(QPointF(middle - 5, middle), QPointF(middle + 5, middle));
            if (move) painter.drawLine(QPointF(middle, middle - 5), QPointF(middle, middle + 5));
        });
    }
    if (name == QLatin1String("HelperCross")) {
        QImage image = blank(kCrossSide);
        QPainter painter(&image);
        const double centre = kCrossSide * 0.5;
        // Both dark lines go down before the light ones, so the rim does not cut a light line at
        // the crossing. Around the centre 12.5 the dark line spans 11 to 14 and the light one 12
        // to 13.
        for (const auto& [colour, width] : {std::pair{kRim, 3.0}, std::pair{kLight, 1.0}}) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(centre, 0), QPointF(centre, kCrossSide));
            painter.drawLine(QPointF(0, centre), QPointF(kCrossSide, centre));
        }
        return image;
    }
    return QImage();
}
