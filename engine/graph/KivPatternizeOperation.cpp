/*
 * Works backwards from each output pixel to the tile pixel that covers it. processCPU() takes the
 * locks, turns the parameters into the geometry in pass_ and starts the workers; processCore()
 * only reads pass_ and fills its own share of rows. A position is reduced to a row number and an
 * offset within one tile period, and where tiles overlap the neighbours to the left and above are
 * composited beneath. pass_ must therefore be complete before processOnCores() is called.
 */
#include "engine/graph/KivPatternizeOperation.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivWriter.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kTopLeftAlign = QStringLiteral("topLeftAlign");
const QString kAlignOrigin = QStringLiteral("alignOrigin");
const QString kSourceOrigin = QStringLiteral("sourceOrigin");
const QString kSourceSize = QStringLiteral("sourceSize");
const QString kSpacing = QStringLiteral("spacing");
const QString kLineOffset = QStringLiteral("lineOffset");

// For b > 0 the result is never negative, unlike std::fmod: floorMod(-3, 10) is 7. Pixels left of
// or above the anchor thus land in the repeating grid too.
double floorMod(double a, double b) { return a - b * std::floor(a / b); }

struct Straight {
    double r = 0, g = 0, b = 0, a = 0;
};

Straight straight(KivPixelRGBA8 p) { return {p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0}; }

KivPixelRGBA8 bytes(const Straight& s) {
    // Rounds to nearest and clamps before narrowing, so 0.5 becomes 128 and a slight overshoot
    // cannot wrap round.
    const auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); };
    return {byte(s.r), byte(s.g), byte(s.b), byte(s.a)};
}

// x over y, in straight colour; transparent where nothing covers.
Straight over(const Straight& x, const Straight& y) {
    const double alpha = y.a + (1 - y.a) * x.a;
    // Also keeps the division below from dividing by zero. With x half opaque over an opaque y,
    // alpha is 1 and k is 0.5, an even mix.
    if (alpha <= 0) return {};
    const double k = (1 - x.a) * y.a;
    return {(k * y.r + x.a * x.r) / alpha, (k * y.g + x.a * x.g) / alpha, (k * y.b + x.a * x.b) / alpha, alpha};
}
}  // namespace

void KivPatternizeOperation::init() { KivOperation2::init(); }

bool KivPatternizeOperation::passesInputThrough() const {
    const CGSize size = parameter(kSourceSize).sizeValue();
    // Written as a negation so that a NaN side also counts as no tile.
    return !(size.width >= 1 && size.height >= 1);
}

int KivPatternizeOperation::processingMode() const {
    return passesInputThrough() ? KivProcessingModePassInput1 : KivOperation2::processingMode();
}

void KivPatternizeOperation::processCPU() {
    const auto& output = outputStorage();
    if (!output) return;
    Pass& p = pass_;
    // Clears what an earlier run left. plainW then stays 0 unless a copy is found, which
    // processCore() takes as having no tile pixels.
    p = Pass{};
    p.passThrough = passesInputThrough();
    const auto& input = inputStorage1();
    // The pass-through loop uses the same indices in both storages, so their sizes must match.
    if (p.passThrough && (!input || input->width() != output->width() || input->height() != output->height()))
        return;
    const auto& plain = plainStorage();
    const bool tiled = !p.passThrough && plain && plain->width() > 0 && plain->height() > 0;
    // Only the storage this run will read is locked. The locks are locals of this function, so
    // they are held until the workers have finished.
    const auto inputLock = KivStorage2Lock::unlessLocked(p.passThrough ? input.get() : nullptr, KivStorage2Lock::Access::Read);
    const auto plainLock = KivStorage2Lock::unlessLocked(tiled ? plain.get() : nullptr, KivStorage2Lock::Access::Read);
    if (tiled) {
        const CGRect r = plain->rectInDocumentSpace();
        p.plainX = r.origin.x;
        p.plainY = r.origin.y;
        p.plainW = plain->width();
        p.plainH = plain->height();
    }
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!output->data8()) return;

    // Document pixels per output pixel: 1 at level 1, 4 at level 3.
    p.scale = std::pow(2.0, output->level() - 1);
    const CGRect untrimmed = output->untrimmedRectInPixels();
    const CGRect trimmed = output->rectInPixels();
    p.outX = untrimmed.origin.x;
    p.outY = untrimmed.origin.y;
    // Rows and columns count from the untrimmed corner, but only the trimmed part is written. An
    // untrimmed top of 256 with a trimmed span of 300 to 400 gives rows 44 up to, not including,
    // 144.
    p.firstRow = int(CGRectGetMinY(trimmed) - CGRectGetMinY(untrimmed));
    p.lastRow = int(CGRectGetMaxY(trimmed) - CGRectGetMinY(untrimmed));
    p.firstColumn = int(CGRectGetMinX(trimmed) - CGRectGetMinX(untrimmed));
    p.lastColumn = int(CGRectGetMaxX(trimmed) - CGRectGetMinX(untrimmed));

    const CGPoint origin = parameter(kSourceOrigin).pointValue();
    const CGSize size = parameter(kSourceSize).sizeValue();
    const CGPoint spacing = parameter(kSpacing).pointValue();
    // The anchor moves only the grid; the tile's pixels are still read from the source origin.
    const CGPoint anchor = parameter(kTopLeftAlign).boolValue() ? parameter(kAlignOrigin).pointValue() : origin;
    p.originX = origin.x;
    p.originY = origin.y;
    p.sizeW = size.width;
    p.sizeH = size.height;
    p.anchorX = anchor.x;
    p.anchorY = anchor.y;
    p.spacingX = spacing.x;
    p.spacingY = spacing.y;
    p.gapX = spacing.x * size.width;
    p.gapY = spacing.y * size.height;
    // A width of 100 with spacing 0.5 repeats every 150 pixels; with -0.25 the gap is -25 and the
    // period 75.
    p.periodX = size.width + p.gapX;
    p.periodY = size.height + p.gapY;
    p.lineOffset = parameter(kLineOffset).doubleValue();
    p.overlap = spacing.x < 0 || spacing.y < 0;
    // The periods are divisors in processCore(). The negated test turns away NaN as well as zero
    // and negative periods, such as the zero that spacing -1 gives.
    if (!p.passThrough && !(p.periodX > 0 && p.periodY > 0 && std::isfinite(p.periodX) && std::isfinite(p.periodY)))
        return;

    processOnCores(std::max(KivStorageManager::sharedInstance().cpuCores(), 1));
    output->setPlainColor(std::nullopt);
}

void KivPatternizeOperation::processCore(int core, int cores) {
    const auto writer = KivWriter::initWithStorage(*outputStorage());
    if (!writer) return;
    const Pass& p = pass_;
    const int step = cores < 1 ? 1 : cores;
    // The first row at or after firstRow whose number modulo step equals core, so no two workers
    // share a row. With firstRow 5, four workers and core 2 it is 6.
    const int first = p.firstRow + ((cores < 1 ? 0 : core) - p.firstRow % step + step) % step;

    if (p.passThrough) {
        const auto reader = KivWriter::initWithStorage(*inputStorage1());
        if (!reader) return;
        for (int i = first; i < p.lastRow; i += step)
            for (int j = p.firstColumn; j < p.lastColumn; ++j) writer->storePixel(reader->getPixelAtX(j, i), j, i);
        return;
    }

    const auto plain = plainStorage() && p.plainW > 0 ? KivWriter::initWithStorage(*plainStorage()) : nullptr;
    // The tile's pixel at t, in the tile's own coordinates.
    const auto tile = [&](double tx, double ty) -> Straight {
        if (!plain || tx < 0 || ty < 0 || tx >= p.sizeW || ty >= p.sizeH) return {};
        // From tile coordinates to document pixels, then to indices in the copy, which may start
        // elsewhere than the tile.
        const double x = p.originX + std::floor(tx) - p.plainX, y = p.originY + std::floor(ty) - p.plainY;
        if (x < 0 || y < 0 || x >= p.plainW || y >= p.plainH) return {};
        return straight(plain->getPixelAtX(int32_t(x), int32_t(y)));
    };

    for (int i = first; i < p.lastRow; i += step) {
        const double y = std::trunc(p.scale * (i + p.outY));
        const double row = std::floor((y - p.anchorY) / p.periodY);
        // With width 100 and line offset 0.25, row 2 is shifted by 50 and the row above it by 25.
        const double shift = p.sizeW * row * p.lineOffset, shiftAbove = p.sizeW * (row - 1) * p.lineOffset;
        const double ty = floorMod(y - p.anchorY, p.periodY);
        for (int j = p.firstColumn; j < p.lastColumn; ++j) {
            const double x = std::trunc(p.scale * (j + p.outX));
            const double tx = floorMod(x - p.anchorX - shift, p.periodX);
            // Without vertical overlap, a place past the tile's side is gap. With it, the row
            // above may still reach here, so the test is skipped.
            if (p.spacingY >= 0 && (tx >= p.sizeW || ty >= p.sizeH)) {
                writer->storePixel({}, j, i);
                continue;
            }
            Straight c = tile(tx, ty);
            if (p.overlap) {
                Straight below;
                bool covered = false;
                // With width 100 and gap -25, offset 10 is also offset 85 of the left neighbour;
                // only offsets below 25 are shared.
                if (tx < -p.gapX) {
                    below = tile(tx + p.periodX, ty);
                    covered = true;
                }
                if (ty < -p.gapY) {
                    // The row above has its own shift, so its horizontal offset is worked out
                    // afresh. There too, the left neighbour goes beneath.
                    const double txAbove = floorMod(x - p.anchorX - shiftAbove, p.periodX);
                    const Straight above = over(tile(txAbove, ty + p.periodY), tile(txAbove + p.periodX, ty + p.periodY));
                    below = over(below, above);
                    covered = true;
                }
                if (covered) c = over(c, below);
            }
            writer->storePixel(bytes(c), j, i);
        }
    }
}
