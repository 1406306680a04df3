/*
 * Builds the fonts and greys that the controls share.
 */
#include "app/controls/MVControlStyle.h"

#include <QFontDatabase>

namespace {

// The weight is set on the fallback face too. The size is set in pixels, so pixelSize() is valid
// on the result, and MVButton scales its outline by it.
QFont interfaceFont(const QString& family, QFont::Weight weight, double points) {
    QFont font(QFontDatabase::families().contains(family) ? family : QStringLiteral("DejaVu Sans"));
    font.setWeight(weight);
    // Interface points are device-independent pixels.
    font.setPixelSize(qRound(points));
    return font;
}

}  // namespace

namespace MVControlStyle {

QFont lightFont(double points) {
    return interfaceFont(QStringLiteral("KohinoorDevanagari-Light"), QFont::Light, points);
}

QFont semiboldFont(double points) {
    return interfaceFont(QStringLiteral("KohinoorDevanagari-Semibold"), QFont::DemiBold, points);
}

QColor white(double white, double alpha) { return QColor::fromRgbF(white, white, white, alpha); }

}  // namespace MVControlStyle
