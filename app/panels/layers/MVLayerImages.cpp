/*
 * Draws the layer rows' icons on request instead of loading them. imageNamed finds the name in a
 * table of drawing functions, prepares a transparent image and a painter with a white pen, and
 * runs the function. The functions work in a 24 by 24 square whatever the screen's scale, and may
 * change the brush or font freely because each image gets a new painter.
 */
#include "app/panels/layers/MVLayerImages.h"

#include "platform/MainScreen.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace {

using Drawing = std::function<void(QPainter&)>;

// The lid is two curves between (3, 12) and (21, 12). Their control points lie at y 3 and 21, but
// the curves only reach halfway there, to 7.5 and 16.5.
void drawEye(QPainter& p, bool open) {
    QPainterPath lid;
    lid.moveTo(3, 12);
    lid.quadTo(12, 3, 21, 12);
    lid.quadTo(12, 21, 3, 12);
    p.drawPath(lid);
    // The brush is set after the lid is drawn, so the lid stays an outline and only the pupil is
    // filled.
    if (open) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 12), 3, 3);
    } else {
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
    }
}

void drawLock(QPainter& p, bool body, bool shackle) {
    // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle, here the upper
    // one. It ends at y 9, just above the body's top at 10.
    if (shackle) p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
    // The body is drawn either way; the flag only chooses between filled and outlined.
    if (body) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 10, 12, 10));
    } else {
        p.drawRect(QRectF(6, 10, 12, 10));
    }
}

const std::map<QString, Drawing>& drawings() {
    static const std::map<QString, Drawing> table = {
        {QStringLiteral("LayerVisibleOn"), [](QPainter& p) { drawEye(p, true); }},
        {QStringLiteral("LayerVisibleOff"), [](QPainter& p) { drawEye(p, false); }},
        {QStringLiteral("LayerFolderArrow"),
         [](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)})); }},
        {QStringLiteral("LayerFolderArrowRight"),
         [](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(10, 7), QPointF(15, 12), QPointF(10, 17)})); }},
        {QStringLiteral("LayerClippingMask"),
         [](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(8, 17), QPointF(18, 17)})); }},
        {QStringLiteral("LayerMask"),
         [](QPainter& p) {
             p.drawRect(QRectF(5, 5, 14, 14));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(12, 12), 4, 4);
         }},
        {QStringLiteral("LayerLockAll"), [](QPainter& p) { drawLock(p, true, true); }},
        {QStringLiteral("LayerLockPosition"), [](QPainter& p) { drawLock(p, false, true); }},
        {QStringLiteral("LayerLockTransparency"),
         [](QPainter& p) {
             drawLock(p, false, true);
             // The body runs from y 10 to 20, so this fills its lower half.
             p.fillRect(QRectF(6, 15, 12, 5), Qt::white);
         }},
        {QStringLiteral("LayerFx"),
         [](QPainter& p) {
             QFont font = p.font();
             font.setPixelSize(12);
             font.setItalic(true);
             font.setBold(true);
             p.setFont(font);
             p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("fx"));
         }},
    };
    return table;
}

}  // namespace

QImage MVLayerImages::imageNamed(const QString& name) {
    const auto found = drawings().find(name);
    if (found == drawings().end()) return {};
    const double scale = MainScreen::scale();
    // At a scale of 2 the image has 48 × 48 pixels. The ratio is set before the painter is made,
    // so that drawing still uses 24 × 24 points.
    QImage image(QSize(Side, Side) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    found->second(painter);
    return image;
}
