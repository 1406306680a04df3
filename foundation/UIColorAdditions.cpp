#include "foundation/UIColorAdditions.h"

#include <QRandomGenerator>

int colorSpaceModel(const Color& color) {
    return color.isGrey() ? kColorSpaceModelMonochrome : kColorSpaceModelRGB;
}

bool canProvideRGBComponents(const Color& color) {
    const int model = colorSpaceModel(color);
    return model == kColorSpaceModelMonochrome || model == kColorSpaceModelRGB;
}

double red(const Color& color) { return color.red(); }

double green(const Color& color) {
    return colorSpaceModel(color) == kColorSpaceModelMonochrome ? color.white() : color.green();
}

double blue(const Color& color) {
    return colorSpaceModel(color) == kColorSpaceModelMonochrome ? color.white() : color.blue();
}

double alpha(const Color& color) { return color.alpha(); }

Color convertToGrayscale(const Color& color) {
    const double white = 0.299 * red(color) + 0.587 * green(color) + 0.114 * blue(color);
    return Color::colorWithWhite(white, alpha(color));
}

Color randomColor() {
    auto component = [] {
        const quint32 value = QRandomGenerator::global()->generate() % 255u;
        return static_cast<double>(static_cast<float>(value) / 255.0f);
    };
    const double r = component();
    const double g = component();
    const double b = component();
    return Color::colorWithRed(r, g, b, 1.0);
}

QColor qColorFromColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(red(color)), static_cast<float>(green(color)),
                            static_cast<float>(blue(color)), static_cast<float>(alpha(color)));
}
