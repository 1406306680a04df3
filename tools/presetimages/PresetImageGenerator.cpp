// Draws the bundle's stamp, second-tip and pattern pictures into a folder:
//   morvessan_preset_images <output folder>
// Every picture comes from a generator seeded by its name, so two runs write
// the same bytes. Tips are 8-bit grey on white, black being full coverage;
// patterns tile without a seam; the "Empty" pictures are one plain value.

#include "engine/presets/KivBundleImageNames.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

// Side of each picture in pixels. The weave in pattern repeats every 16 pixels and joins at the
// edges because 128 is a multiple of 16.
constexpr int kSide = 128;

// splitmix64, seeded by the picture's name.
class Random {
public:
    // Mixes the name in byte by byte, xor first and then multiply. The cast keeps bytes above 127
    // from being sign-extended, which would make the seed depend on the platform's char. Changing
    // either constant changes the pictures that draw on the generator.
    explicit Random(std::string_view name) {
        uint64_t hash = 1469598103934665603ull;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        state_ = hash;
    }
    // Moves the state on and returns a scrambled copy; the unsigned arithmetic wraps at 2^64 by
    // design. Since each call advances the stream, adding, removing or reordering calls in a
    // drawing function changes everything drawn after that point.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Takes one number from the stream. Cast to int, range(0, 140) gives 0 to 139.
    double range(double low, double high) { return low + (high - low) * unit(); }

private:
    // The whole state of the generator, set from the name's hash in the constructor.
    uint64_t state_ = 0;
};

// Value noise on a lattice that repeats every `period` cells across the picture,
// so that the noise wraps at the picture's edges.
class PeriodicNoise {
public:
    // Takes periodX × periodY numbers from the stream at once, so building noise shifts what later
    // draws receive. Both periods must be above zero, since wrap divides by them.
    PeriodicNoise(Random& random, int periodX, int periodY)
        : periodX_(periodX), periodY_(periodY), values_(size_t(periodX) * size_t(periodY)) {
        for (double& v : values_) v = random.unit();
    }
    // x, y in cells.
    double at(double x, double y) const {
        const double fx = std::floor(x), fy = std::floor(y);
        const double tx = smooth(x - fx), ty = smooth(y - fy);
        // The lattice cell holding the point, brought into range so that coordinates outside the
        // picture also work.
        const int x0 = wrap(int(fx), periodX_), y0 = wrap(int(fy), periodY_);
        // Wrapping the neighbour is what closes the seam: with a period of 8, cell 7 blends into
        // cell 0.
        const int x1 = wrap(x0 + 1, periodX_), y1 = wrap(y0 + 1, periodY_);
        // Blends along x on the upper and lower lattice rows, then between the two along y. The
        // result stays within the range of the four corner values.
        const double top = lattice(x0, y0) + (lattice(x1, y0) - lattice(x0, y0)) * tx;
        const double bottom = lattice(x0, y1) + (lattice(x1, y1) - lattice(x0, y1)) * tx;
        return top + (bottom - top) * ty;
    }

private:
    // Eases t with zero slope at 0 and 1, so cell borders leave no visible creases; 0.25 becomes
    // about 0.16 and 0.5 stays 0.5.
    static double smooth(double t) { return t * t * (3.0 - 2.0 * t); }
    // C++ gives -1 % 8 = -1, so the period is added and the remainder taken again, giving 7.
    static int wrap(int v, int period) { return ((v % period) + period) % period; }
    double lattice(int x, int y) const { return values_[size_t(y) * size_t(periodX_) + size_t(x)]; }

    int periodX_;
    int periodY_;
    // Lattice values in [0, 1), row by row, filled in the constructor and just read afterwards.
    std::vector<double> values_;
};

// Octaves of periodic noise in [0, 1], made by octavesOf with the same base
// period and stretch; a stretch above 1 has that many more cells along y, so
// that the noise runs along x.
double fractal(const std::vector<PeriodicNoise>& octaves, int x, int y, int side, int basePeriod, int stretch = 1) {
    double sum = 0, weight = 0, amplitude = 1;
    int period = basePeriod;
    for (const PeriodicNoise& noise : octaves) {
        // Converts pixels to cells: with period 8 and side 128, x = 64 is cell 4, and x = 128
        // would be cell 8, which wraps to 0.
        sum += amplitude * noise.at(double(x) * period / side, double(y) * period * stretch / side);
        weight += amplitude;
        amplitude *= 0.5;
        // Must double in step with octavesOf, or the noise would no longer wrap at the picture's
        // edge.
        period *= 2;
    }
    // Three octaves weigh 1 + 0.5 + 0.25 = 1.75, and dividing by that keeps the sum in [0, 1]. The
    // list must not be empty, or this would be 0 / 0.
    return sum / weight;
}

// Base 4 with a count of 3 gives periods 4, 8 and 16. The octaves draw from the stream in that
// order, coarsest first.
std::vector<PeriodicNoise> octavesOf(Random& random, int basePeriod, int count, int stretch = 1) {
    std::vector<PeriodicNoise> octaves;
    for (int i = 0, period = basePeriod; i < count; ++i, period *= 2) octaves.emplace_back(random, period, period * stretch);
    return octaves;
}

QImage grey(int side, int value) {
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(QColor(value, value, value));
    return image;
}

// Turns coverage into darkness: 1 writes 0, 0 writes 255 and 0.25 writes 191. Values outside 0 to
// 1 are clamped. The image must have one byte per pixel, as grey makes it, because x indexes
// bytes.
void setGrey(QImage& image, int x, int y, double coverage) {
    const int v = 255 - std::clamp(int(std::lround(coverage * 255.0)), 0, 255);
    image.scanLine(y)[x] = uchar(v);
}

// ----- tips ------------------------------------------------------------------------

// A disc of the given hardness and darkness; `rough` frays its edge with noise.
QImage disc(Random& random, double radius, double hardness, double darkness, bool rough) {
    QImage image = grey(kSide, 255);
    const auto octaves = octavesOf(random, 8, 3);
    // The centre, 63.5, lies between pixels 63 and 64, so the picture is symmetrical.
    const double centre = (kSide - 1) * 0.5;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double r = std::hypot(x - centre, y - centre) / radius;
            // Noise moves the edge in or out by up to a quarter of the radius.
            if (rough) r += (fractal(octaves, x, y, kSide, 8) - 0.5) * 0.5;
            // Full inside the hardness fraction of the radius, then falling evenly to 0 at the
            // rim: with hardness 0.5, r = 0.75 gives 0.5. The lower bound avoids dividing by zero
            // at hardness 1.
            const double edge = std::clamp((1.0 - r) / std::max(1e-3, 1.0 - hardness), 0.0, 1.0);
            setGrey(image, x, y, edge * darkness);
        }
    return image;
}

// Scattered round dots, `count` of them, radius between the two bounds.
QImage dots(Random& random, int count, double minRadius, double maxRadius, bool rough) {
    QImage image = grey(kSide, 255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double r = random.range(minRadius, maxRadius);
        // The shade is drawn from the stream for rough dots alone, so rough and plain dots use it
        // up differently.
        const int shade = rough ? int(random.range(0, 140)) : 0;
        painter.setBrush(QColor(shade, shade, shade));
        // Keeps a round dot wholly inside the picture. The corners of a rough one reach up to 1.2
        // × r and may be cut off at the edge.
        const double cx = random.range(r, kSide - r), cy = random.range(r, kSide - r);
        if (rough) {
            QPainterPath path;
            for (int k = 0; k < 9; ++k) {
                // Nine corners 40 degrees apart, each at its own distance, make an uneven polygon.
                const double a = k * 2 * std::numbers::pi / 9, rr = r * random.range(0.6, 1.2);
                const QPointF p(cx + rr * std::cos(a), cy + rr * std::sin(a));
                if (k == 0) path.moveTo(p);
                else path.lineTo(p);
            }
            path.closeSubpath();
            painter.drawPath(path);
        } else {
            painter.drawEllipse(QPointF(cx, cy), r, r);
        }
    }
    return image;
}

// Noise inside a soft round mask: grunge, clouds, stains and the like.
QImage blotch(Random& random, int basePeriod, double threshold, double softness) {
    QImage image = grey(kSide, 255);
    const auto octaves = octavesOf(random, basePeriod, 4);
    const double centre = (kSide - 1) * 0.5;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double r = std::hypot(x - centre, y - centre) / centre;
            // Full out to two thirds of the half side, then fading to 0 at the edge. The corners
            // have r above 1 and stay white, so no square outline shows in a stroke.
            const double mask = std::clamp((1.0 - r) * 3.0, 0.0, 1.0);
            const double n = fractal(octaves, x, y, kSide, basePeriod);
            // Noise at the threshold gives 0 and at threshold + softness gives 1: with 0.5 and
            // 0.08, 0.54 gives half coverage. A small softness therefore makes hard-edged spots, a
            // large one soft clouds.
            setGrey(image, x, y, mask * std::clamp((n - threshold) / softness, 0.0, 1.0));
        }
    return image;
}

// Parallel bristle lines across the tip, as a stroke of a worn brush.
QImage bristles(Random& random, int count, double width, bool vertical) {
    QImage image = grey(kSide, 255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count; ++i) {
        const int shade = int(random.range(0, 120));
        painter.setPen(QPen(QColor(shade, shade, shade), random.range(width * 0.5, width), Qt::SolidLine, Qt::RoundCap));
        // Both ends are drawn separately, so the lines are of uneven length, starting at 4 to 30
        // and ending at 98 to 124.
        const double at = random.range(8, kSide - 8), start = random.range(4, 30), end = random.range(kSide - 30, kSide - 4);
        // Shifts the far end by up to 6 pixels, so the lines are not quite parallel.
        const double wobble = random.range(-6, 6);
        if (vertical) painter.drawLine(QPointF(at, start), QPointF(at + wobble, end));
        else painter.drawLine(QPointF(start, at), QPointF(end, at + wobble));
    }
    return image;
}

// A filled path in black on white.
QImage shape(const std::function<void(QPainterPath&)>& build, int shade = 0) {
    QImage image = grey(kSide, 255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(shade, shade, shade));
    // A path fills by the odd-even rule by default, so where a builder's figures overlap, an even
    // number of layers leaves a white hole.
    QPainterPath path;
    build(path);
    painter.drawPath(path);
    return image;
}

QImage flame(Random& random, double thinness) {
    return shape([&](QPainterPath& path) {
        // A thinness of 0.4 pulls both sides toward the middle axis while the height stays the
        // same. Each side gets its own random factor, so the two differ.
        const double c = kSide * 0.5, w = kSide * 0.35 * thinness;
        path.moveTo(c, 8);
        path.cubicTo(c + w * random.range(0.6, 1.4), kSide * 0.4, c + w, kSide * 0.8, c, kSide - 8);
        path.cubicTo(c - w, kSide * 0.8, c - w * random.range(0.6, 1.4), kSide * 0.4, c, 8);
    });
}

bool has(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

// Chooses a drawing by the parts found in the name, and the first match wins, so the order of the
// tests matters: a name with both Rough and Specks gives rough specks, but with Circle as well it
// would be a disc. A name that matches nothing gets the noise blotch at the end. The same name
// gives the same picture, since it is also the seed.
QImage tip(std::string_view name) {
    Random random(name);
    if (has(name, "Empty")) return grey(kSide, 255);
    if (has(name, "Circle")) {
        // Reads the seventh character, so a name with Circle must be longer than six. For plain
        // discs it must be a digit: 3 gives radius 51 and hardness 0.4, and larger digits give
        // smaller, harder discs.
        const int n = name[6] - '0';
        // SemiTransp contains Transp, so both come through here and the inner test tells them
        // apart.
        if (has(name, "Transp")) return disc(random, 56, 0.5, has(name, "SemiTransp") ? 0.6 : 0.3, has(name, "Rough"));
        return disc(random, 60 - n * 3, std::min(0.95, 0.1 * n + 0.1), 1.0, false);
    }
    if (has(name, "SmallRoundGray")) return disc(random, 60, 0.2, 1.0, false);
    // 12 to 41 specks; the count is the first number taken from the stream.
    if (has(name, "Specks")) return dots(random, 12 + int(random.unit() * 30), 1.5, 6.0, has(name, "Rough"));
    if (has(name, "Dots")) return dots(random, 5 + int(random.unit() * 25), 4.0, 14.0, false);
    // A rake is a few wide lines, 7 of up to 9 pixels; the others are 28 lines of up to 4 pixels.
    // Fur turns them upright.
    if (has(name, "Strokes") || has(name, "Rake") || has(name, "Fur"))
        return bristles(random, has(name, "Rake") ? 7 : 28, has(name, "Rake") ? 9 : 4, has(name, "Fur"));
    if (has(name, "Pencil") || has(name, "Marker") || has(name, "Inking") || has(name, "Chalk"))
        return bristles(random, 40, 3, true);
    if (has(name, "Flame")) return flame(random, has(name, "Thin") ? 0.4 : 1.0);
    if (has(name, "Rect"))
        return shape([&](QPainterPath& path) {
            // Twice as wide as high: 80 × 40 pixels, or 40 × 20 for Small.
            const double half = has(name, "Small") ? 20 : 40;
            path.addRect(kSide * 0.5 - half, kSide * 0.5 - half * 0.5, 2 * half, half);
        });
    if (has(name, "Diamond"))
        return shape([](QPainterPath& path) {
            path.moveTo(kSide * 0.5, 6);
            path.lineTo(kSide - 6, kSide * 0.5);
            path.lineTo(kSide * 0.5, kSide - 6);
            path.lineTo(6, kSide * 0.5);
            path.closeSubpath();
        });
    if (has(name, "Quads"))
        return shape([&](QPainterPath& path) {
            for (int i = 0; i < 6; ++i) {
                // The size is drawn first, because it limits where the square can start and still
                // fit in the picture.
                const double s = random.range(10, 30);
                path.addRect(random.range(0, kSide - s), random.range(0, kSide - s), s, s);
            }
        });
    if (has(name, "Leaves"))
        return shape([](QPainterPath& path) {
            path.moveTo(kSide * 0.5, 4);
            path.quadTo(kSide - 10, kSide * 0.5, kSide * 0.5, kSide - 4);
            path.quadTo(10, kSide * 0.5, kSide * 0.5, 4);
        });
    if (has(name, "Abstract") || has(name, "Legacy"))
        return shape([&](QPainterPath& path) {
            path.moveTo(random.range(0, kSide), random.range(0, kSide));
            for (int i = 0; i < 5; ++i)
                path.cubicTo(random.range(0, kSide), random.range(0, kSide), random.range(0, kSide),
                             random.range(0, kSide), random.range(0, kSide), random.range(0, kSide));
            path.closeSubpath();
        }, 40);
    if (has(name, "Cloud") || has(name, "Watercolor") || has(name, "Shading") || has(name, "Sponge"))
        return blotch(random, 4, 0.35, 0.4);
    if (has(name, "Splat") || has(name, "Stain") || has(name, "Mess") || has(name, "Acryl"))
        return blotch(random, 4, 0.5, 0.08);
    // Grunge, noise, dust, coal.
    return blotch(random, 8, 0.45, 0.25);
}

// ----- patterns --------------------------------------------------------------------

QImage pattern(std::string_view name) {
    // Seeds from the name as tip does. Fabric is drawn in colour and returned early; the other
    // patterns are grey noise, shaped by further parts of the name.
    Random random(name);
    if (has(name, "Empty")) return grey(kSide, 255);
    QImage image = grey(kSide, 255);
    if (has(name, "Fabric")) {
        // A coloured weave: threads every 8 pixels, which divides the side.
        QImage woven(kSide, kSide, QImage::Format_RGB32);
        const auto octaves = octavesOf(random, 16, 2);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Blocks of 8 × 8 pixels alternate like a chessboard between threads shaded along
                // x and threads shaded along y.
                const bool over = ((x / 8) + (y / 8)) % 2 == 0;
                const double thread = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (over ? x : y) / 8.0);
                // The weights put v between 0.55 and 1, so the colour factors below cannot exceed
                // 255.
                const double v = 0.55 + 0.3 * thread + 0.15 * fractal(octaves, x, y, kSide, 16);
                woven.setPixel(x, y, qRgb(int(v * 200), int(v * 170), int(v * 130)));
            }
        return woven;
    }
    const bool stretch = has(name, "Stretch");
    const bool gained = has(name, "Gained") || has(name, "Grunge");
    // Noise without Perlin starts at 32 cells with two octaves, 32 and 64, for a fine grain. Other
    // names start at 4 cells with five octaves, up to 64.
    const int base = has(name, "Noise") && !has(name, "Perlin") ? 32 : 4;
    // Base and stretch must be the same here and in the fractal call below, or the pattern would
    // not tile.
    const auto octaves = octavesOf(random, base, base == 32 ? 2 : 5, stretch ? 4 : 1);
    const auto dust = octavesOf(random, 64, 1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double v = fractal(octaves, x, y, kSide, base, stretch ? 4 : 1);
            // Raises the contrast around the middle: 0.3 and below become 0, 0.7 and above become
            // 1.
            if (gained) v = std::clamp((v - 0.5) * 2.5 + 0.5, 0.0, 1.0);
            // Halving the pixel position maps 128 pixels onto the 64 cells, so the dust wraps too.
            // Its peaks darken the pattern to 30 percent.
            if (has(name, "Dust") && dust[0].at(x / 2.0, y / 2.0) > 0.85) v *= 0.3;
            // Written directly and not through setGrey, so here a high value is bright.
            image.scanLine(y)[x] = uchar(std::clamp(int(std::lround(v * 255.0)), 0, 255));
        }
    return image;
}

// A string_view need not end in a zero byte, so its length is passed along. The format is named,
// so it does not depend on the file's suffix.
bool write(const QDir& folder, std::string_view name, const QImage& image) {
    const QString path = folder.filePath(QString::fromLatin1(name.data(), qsizetype(name.size())));
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "Cannot make %s\n", argv[1]);
        return 1;
    }
    bool written = true;
    // A name listed under both Stamps and Patterns is drawn once, as a pattern; the stamp loop
    // skips it.
    const auto isPattern = [](std::string_view name) {
        return std::find(KivBundleImageNames::Patterns.begin(), KivBundleImageNames::Patterns.end(), name) !=
               KivBundleImageNames::Patterns.end();
    };
    for (const std::string_view name : KivBundleImageNames::Stamps)
        if (!isPattern(name)) written = write(folder, name, tip(name)) && written;
    // The write stands before the &&, so one failure does not stop the remaining pictures and each
    // failed file is reported.
    for (const std::string_view name : KivBundleImageNames::OtherTips) written = write(folder, name, tip(name)) && written;
    for (const std::string_view name : KivBundleImageNames::Patterns) written = write(folder, name, pattern(name)) && written;
    // The default pattern is drawn from this fixed name and not from its file name, so it equals
    // what pattern gives for PerlinNoisePattern.
    written = write(folder, KivBundleImageNames::DefaultPattern, pattern("PerlinNoisePattern")) && written;
    return written ? 0 : 1;
}
