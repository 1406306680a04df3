#include "foundation/UIImageAdditions.h"

#include "foundation/UIColorAdditions.h"
#include "platform/MainScreen.h"

#include <QBuffer>
#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A transparent drawing context of `size` points at `scale` pixels per point.
QImage makeContext(CGSize size, double scale) {
    if (!(scale > 0.0) || !(size.width > 0.0) || !(size.height > 0.0)) return QImage();
    const double width = std::ceil(size.width * scale);
    const double height = std::ceil(size.height * scale);
    if (width > 1 << 20 || height > 1 << 20) return QImage();
    QImage context(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (context.isNull()) return context;
    context.fill(Qt::transparent);
    context.setDevicePixelRatio(scale);
    return context;
}

double scaleOf(const QImage& image) { return image.devicePixelRatio(); }

// The scale at which resized images are drawn: the image's when above 1, else 1.
double resizeScale(const QImage& image) { return scaleOf(image) > 1.0 ? scaleOf(image) : 1.0; }

QImage drawnInto(const QImage& image, CGSize size, double scale, bool interpolation) {
    QImage context = makeContext(size, scale);
    if (context.isNull()) return context;
    QPainter painter(&context);
    drawInRect(image, CGRectMake(0, 0, size.width, size.height), 1.0, painter, interpolation);
    return context;
}

quint8 byteFromFraction(double value) {
    const double scaled = std::round(value * 255.0);
    if (!(scaled > 0.0)) return 0;
    return scaled >= 255.0 ? 255 : static_cast<quint8>(scaled);
}

// The side of a checker cell in pixels and the side of the pattern.
struct CheckerMetrics {
    float cell;
    int side;
};

CheckerMetrics checkerMetrics(float size) {
    const float cell = std::round(static_cast<float>(MainScreen::scale()) * size);
    const float side = 2.0f * cell;
    if (!(side >= 1.0f) || side > 65536.0f) return {cell, 0};
    return {cell, static_cast<int>(side)};
}

void appendColor(QVariantList& data, const Color& color) {
    data << red(color) << green(color) << blue(color) << alpha(color);
}

QVariantMap colorDictionary(int width, int height, const QVariantList& data) {
    return QVariantMap{{"width", width}, {"height", height}, {"data", data}};
}

}  // namespace

QImage initWithContentsOfURL(const QUrl& url) {
    if (!url.isLocalFile()) return QImage();
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    return reader.read();
}

CGSize sizeInPoints(const QImage& image) {
    if (image.isNull()) return CGSizeZero;
    return CGSizeMake(image.width() / scaleOf(image), image.height() / scaleOf(image));
}

CGSize sizeInPixels(const QImage& image) {
    const CGSize points = sizeInPoints(image);
    return CGSizeMake(points.width * scaleOf(image), points.height * scaleOf(image));
}

QImage reorientImage(const QImage& image) {
    if (image.isNull()) return QImage();
    return drawnInto(image, sizeInPoints(image), 1.0, true);
}

void drawInRect(const QImage& image, CGRect rect, double alpha, QPainter& context, bool interpolation) {
    context.setRenderHint(QPainter::SmoothPixmapTransform, interpolation);
    if (image.isNull()) return;
    const CGRect r = CGRectStandardize(rect);
    context.save();
    context.setCompositionMode(QPainter::CompositionMode_SourceOver);
    context.setOpacity(alpha);
    context.drawImage(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), image);
    context.restore();
}

QImage imageWithColor(const Color& color) {
    const double scale = MainScreen::scale();
    QImage context = makeContext(CGSizeMake(1.0 / scale, 1.0 / scale), scale);
    if (context.isNull()) return context;
    QPainter painter(&context);
    painter.fillRect(context.rect(), qColorFromColor(color));
    return context;
}

QImage emptyImageWithSize(CGSize pixelSize) {
    const double scale = MainScreen::scale();
    return makeContext(CGSizeMake(pixelSize.width / scale, pixelSize.height / scale), scale);
}

QImage imageWithCGBlock(const CGBlock& block, CGSize size) {
    return imageWithCGBlock(block, size, MainScreen::scale());
}

QImage imageWithCGBlock(const CGBlock& block, CGSize size, double scale) {
    QImage context = makeContext(size, scale);
    if (context.isNull()) return context;
    if (block) {
        QPainter painter(&context);
        block(painter, size);
    }
    return context;
}

QImage imageWithAttributedString(const AttributedString& string, double marginT, double marginL,
                                 double marginB, double marginR) {
    // Lines break only at the text's own line ends, as in a label too wide to wrap.
    QString text = string.string;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    QTextLayout layout(text, font);
    layout.setFormats(string.attributes);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    double width = 0.0;
    double height = 0.0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(999999.0);
        line.setPosition(QPointF(0.0, height));
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
    }
    layout.endLayout();
    width = std::ceil(width);
    height = std::ceil(height);
    QImage context = makeContext(CGSizeMake(marginL + marginR + width, marginT + marginB + height),
                                 MainScreen::scale());
    if (context.isNull()) return context;
    QPainter painter(&context);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(marginL, marginT));
    return context;
}

QImage imageWithColorDictionary(const QVariantMap* dictionary) {
    if (dictionary == nullptr) return QImage();
    bool widthOk = false;
    bool heightOk = false;
    const qlonglong width = dictionary->value("width").toLongLong(&widthOk);
    const qlonglong height = dictionary->value("height").toLongLong(&heightOk);
    if (!widthOk || !heightOk || width <= 0 || height <= 0 || width > 65536 || height > 65536) return QImage();
    const QVariantList data = dictionary->value("data").toList();
    if (data.size() < width * height * 4) return QImage();
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return image;
    qsizetype index = 0;
    for (int y = 0; y < image.height(); ++y) {
        quint8* row = image.scanLine(y);
        for (int x = 0; x < image.width() * 4; ++x) row[x] = byteFromFraction(data[index++].toDouble());
    }
    image.setDevicePixelRatio(MainScreen::scale());
    return image;
}

QImage imageWithRawRGBA8Data(const QByteArray& data, CGSize size) {
    if (!(size.width >= 1.0) || !(size.height >= 1.0) || size.width > 65536 || size.height > 65536) return QImage();
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    const qsizetype rowBytes = qsizetype(width) * 4;
    if (data.size() < rowBytes * height) return QImage();
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return image;
    for (int y = 0; y < height; ++y) std::copy_n(data.constData() + rowBytes * y, rowBytes, image.scanLine(y));
    image.setDevicePixelRatio(MainScreen::scale());
    return image;
}

QImage imageWithCheckersSize(float size, const Color& color1, const Color& color2) {
    const CheckerMetrics metrics = checkerMetrics(size);
    const int n = metrics.side;
    QVariantList data;
    data.reserve(qsizetype(n) * n * 4);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const bool first = static_cast<int>(i / metrics.cell) == static_cast<int>(j / metrics.cell);
            appendColor(data, first ? color1 : color2);
        }
    }
    const QVariantMap dictionary = colorDictionary(n, n, data);
    return imageWithColorDictionary(&dictionary);
}

QImage imageWithStripeSize(float size, const Color& color1, const Color& color2) {
    const CheckerMetrics metrics = checkerMetrics(size);
    const int n = metrics.side;
    QVariantList data;
    data.reserve(qsizetype(n) * 4);
    for (int i = 0; i < n; ++i) appendColor(data, static_cast<int>(i / metrics.cell) == 0 ? color1 : color2);
    const QVariantMap dictionary = colorDictionary(1, n, data);
    return imageWithColorDictionary(&dictionary);
}

QImage imageWithString(const QString& string) {
    return QImage::fromData(QByteArray::fromBase64(string.toLatin1()));
}

QString stringValue(const QImage& image) {
    if (image.isNull()) return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return QString();
    const QByteArray base64 = png.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < base64.size(); at += 64) {
        if (at > 0) lines += "\r\n";
        lines += base64.mid(at, 64);
    }
    return QString::fromLatin1(lines);
}

QImage imageWithTintColor(const QImage& image, const Color& color) {
    QImage context = makeContext(sizeInPoints(image), scaleOf(image));
    if (context.isNull()) return context;
    QPainter painter(&context);
    painter.fillRect(QRectF(QPointF(0, 0), context.deviceIndependentSize()), qColorFromColor(color));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QRectF(QPointF(0, 0), context.deviceIndependentSize()), image);
    return context;
}

QImage imageByApplyingAlpha(const QImage& image, double alpha) {
    QImage context = makeContext(sizeInPoints(image), scaleOf(image));
    if (context.isNull()) return context;
    QPainter painter(&context);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(alpha);
    painter.drawImage(QRectF(QPointF(0, 0), context.deviceIndependentSize()), image);
    return context;
}

QImage imageByAddingBackgroundColor(const QImage& image, const Color& color) {
    if (image.isNull()) return QImage();
    return imageWithCGBlock(
        [&](QPainter& context, CGSize size) {
            context.fillRect(QRectF(0, 0, size.width, size.height), qColorFromColor(color));
            drawInRect(image, CGRectMake(0, 0, size.width, size.height), 1.0, context, false);
        },
        sizeInPoints(image));
}

QImage imageScaledToPixelSize(const QImage& image, CGSize size) {
    if (image.isNull()) return QImage();
    return drawnInto(image, size, resizeScale(image), true);
}

QImage imageScaledToFitToSize(const QImage& image, CGSize size, bool allowUpscale, bool interpolation) {
    if (image.isNull()) return QImage();
    const CGSize points = sizeInPoints(image);
    if (!allowUpscale && size.width > points.width && size.height > points.height) return image;
    const double ratio = std::min(size.width / points.width, size.height / points.height);
    double width = std::round(points.width * ratio);
    double height = std::round(points.height * ratio);
    if (width == 0.0) width = 1.0;
    if (height == 0.0) height = 1.0;
    return drawnInto(image, CGSizeMake(width, height), resizeScale(image), interpolation);
}

QImage imageScaledBy(const QImage& image, float factor) {
    const CGSize points = sizeInPoints(image);
    return imageScaledToFitToSize(image, CGSizeMake(points.width * factor, points.height * factor), true, true);
}

// The outline: a chamfer distance field grown outwards from the image's
// coverage (253 per straight step, 362 diagonal, 566 knight's move; 65280 is
// "far"), then the source composited over a border layer whose coverage falls
// from 1 to 0 between distances b and b + 1 pixels.
QImage imageWithBorderColor(const QImage& image, const Color& color, float borderSize) {
    if (image.isNull()) return QImage();
    const QImage source = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const float b = static_cast<float>(scaleOf(image)) * borderSize;
    const float resultWidthF = static_cast<float>(sourceWidth) + 2.0f * b;
    const float resultHeightF = static_cast<float>(sourceHeight) + 2.0f * b;
    if (!(resultWidthF >= 1.0f) || !(resultHeightF >= 1.0f) || resultWidthF > 65536.0f || resultHeightF > 65536.0f)
        return QImage();
    const int width = static_cast<int>(resultWidthF);
    const int height = static_cast<int>(resultHeightF);
    const int offset = static_cast<int>(b);

    constexpr int kFar = 65280;
    std::vector<quint8> pixels(std::size_t(width) * height * 4, 0);
    std::vector<quint16> distance(std::size_t(width) * height, kFar);
    for (int y = 0; y < height; ++y) {
        const int sy = y - offset;
        if (sy < 0 || sy >= sourceHeight) continue;
        const quint8* row = source.constScanLine(sy);
        for (int x = 0; x < width; ++x) {
            const int sx = x - offset;
            if (sx < 0 || sx >= sourceWidth) continue;
            const quint8* in = row + sx * 4;
            quint8* out = &pixels[(std::size_t(y) * width + x) * 4];
            const int a = in[3];
            if (a != 0) {
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<quint8>(std::min(255.0, std::trunc(in[c] / (a / 255.0))));
            }
            out[3] = static_cast<quint8>(a);
            distance[std::size_t(y) * width + x] = static_cast<quint16>(a == 255 ? 0 : a == 0 ? kFar : 255 - a);
        }
    }

    struct Step {
        int dx, dy, weight;
    };
    auto relax = [&](int x, int y, const Step* steps, int count) {
        quint16& d = distance[std::size_t(y) * width + x];
        if (d < 256) return;
        for (int k = 0; k < count; ++k) {
            const int nx = x + steps[k].dx;
            const int ny = y + steps[k].dy;
            const int neighbour =
                (nx < 0 || ny < 0 || nx >= width || ny >= height) ? kFar : distance[std::size_t(ny) * width + nx];
            const int candidate = neighbour + steps[k].weight;
            if (candidate < kFar && candidate < d) d = static_cast<quint16>(candidate);
        }
    };
    static constexpr Step kForward[] = {{-1, -2, 566}, {1, -2, 566}, {-2, -1, 566}, {-1, -1, 362},
                                        {0, -1, 253},  {1, -1, 362}, {2, -1, 566},  {-1, 0, 253}};
    static constexpr Step kBackward[] = {{1, 0, 253}, {-2, 1, 566}, {-1, 1, 362}, {0, 1, 253},
                                         {1, 1, 362}, {2, 1, 566},  {-1, 2, 566}, {1, 2, 566}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) relax(x, y, kForward, 8);
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x) relax(x, y, kBackward, 8);

    const int borderChannels[3] = {byteFromFraction(red(color)), byteFromFraction(green(color)),
                                   byteFromFraction(blue(color))};
    const double borderAlpha = alpha(color);
    for (std::size_t i = 0; i < distance.size(); ++i) {
        quint8* p = &pixels[i * 4];
        const float m = static_cast<float>(static_cast<double>(b) + 1.0 -
                                           static_cast<double>(static_cast<float>(distance[i]) / 253.0f));
        const int coverage = m >= 1.0f ? 255 : m < 0.0f ? 0 : static_cast<int>(m * 255.0f);
        const int borderCoverage = static_cast<int>(borderAlpha * coverage);
        const int t = p[3];
        const int u = static_cast<int>(borderCoverage / 255.0 * (255 - t) + t);
        if (u >= 1) {
            const float share = static_cast<float>(t) / static_cast<float>(u);
            for (int c = 0; c < 3; ++c) {
                const int channel = static_cast<int>(static_cast<float>(p[c] - borderChannels[c]) * share +
                                                     static_cast<float>(borderChannels[c]));
                p[c] = static_cast<quint8>(std::clamp(channel, 0, 255));
            }
            p[3] = static_cast<quint8>(std::clamp(u, 0, 255));
        } else {
            p[3] = 0;
        }
    }

    QImage result(width, height, QImage::Format_RGBA8888);
    if (result.isNull()) return result;
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[std::size_t(y) * width * 4], std::size_t(width) * 4, result.scanLine(y));
    result.setDevicePixelRatio(scaleOf(image));
    return result;
}
