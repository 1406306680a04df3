/*
 * Computes alpha masks on the CPU from input 1 and writes them into the output, then colours them
 * in a separate step. The mask and colouring methods run inside withPixels, which locks both
 * storages and refreshes the bounds and size the rectangles are built from. Radius and smoothness
 * are stored state, so they have to be set before the methods that do not take them as arguments.
 * The contour uses the output's colour bytes as scratch space between its two passes, so colouring
 * comes last.
 */
#include "engine/graph/KivEffectOperation.h"

#include "engine/graph/KivChamferTransform.h"
#include "engine/graph/KivEffectAlphaPixels.h"
#include "engine/graph/KivThreeBoxBlur.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Truncates instead of rounding: 0.5 × 255 = 127.5 gives 127. The clamp comes before the cast
// because converting an out-of-range double to a byte is undefined.
uint8_t channelByte(double component) { return uint8_t(std::clamp(std::trunc(component * 255), 0.0, 255.0)); }

}  // namespace

void KivEffectOperation::init() {
    KivOperation2::init();
    // Sized for the tallest input the contour accepts, so its passes can index by row without a
    // check.
    processX0_.assign(kMaxContourRows, 0);
    processWidth_.assign(kMaxContourRows, 0);
    // Filled now rather than left to the caller: the contour reads it unconditionally.
    createDistanceCache();
}

// The table is laid out row by row, entry (i, j) at i × 210 + j; (3, 4) holds 5.
void KivEffectOperation::createDistanceCache() {
    distCache_.assign(std::size_t(kDistanceCacheSize) * kDistanceCacheSize, 0.0f);
    for (int i = 0; i < kDistanceCacheSize; ++i)
        for (int j = 0; j < kDistanceCacheSize; ++j)
            distCache_[std::size_t(i) * kDistanceCacheSize + std::size_t(j)] = std::sqrt(float(i * i + j * j));
}

float KivEffectOperation::distance(int i, int j) const {
    // A contour radius may reach 254, beyond the table's last index of 209, so the fallback is in
    // regular use. It squares floats, which cannot overflow as a product of large ints could.
    if (i >= 0 && j >= 0 && i < kDistanceCacheSize && j < kDistanceCacheSize)
        return distCache_[std::size_t(i) * kDistanceCacheSize + std::size_t(j)];
    return std::sqrt(float(i) * float(i) + float(j) * float(j));
}

// Hardness outside 0 to 1 is clamped first: 0.25 gives smoothness 0.75, and 3 gives 0.
void KivEffectOperation::setHardness(float hardness) { smoothness_ = 1.0f - std::clamp(hardness, 0.0f, 1.0f); }

// When the lock fails, the body is not run and the bounds and size of the previous run stay. They
// are set before the body, so chamferRect called from inside it fits the current input; called
// later, it still describes the last run.
bool KivEffectOperation::withPixels(Error* error, const std::function<bool(const KivEffectAlphaPixels&)>& body) {
    const auto pixels = KivEffectAlphaPixels::lock(inputStorage1().get(), outputStorage().get(), error);
    if (!pixels) return false;
    contentBounds_ = inputStorage1()->contentBounds();
    inputWidth_ = pixels->width();
    inputHeight_ = pixels->height();
    return body(*pixels);
}

// --- Rectangles ---------------------------------------------------------------------------------------

CGRect KivEffectOperation::chamferRect(int minimum, int reachFactor) const {
    // Bounds are null until a method has run, and there is then nothing to grow.
    if (CGRectIsNull(contentBounds_)) return CGRectNull;
    // Fixed margins would cut off the band of a larger radius.
    const double margin = std::max(double(minimum), reachFactor * std::ceil(double(std::max(radius_, 0.0f))));
    // A negative inset enlarges the rectangle. With radius 15 the margin is max(20, 2 × 15) = 30
    // for preparing and max(10, 15) = 15 for rendering; with radius 4.2, rounded up to 5, the
    // minimums 20 and 10 apply. The intersection keeps the passes within the input.
    return CGRectIntersection(CGRectInset(contentBounds_, -margin, -margin),
                              CGRectMake(0, 0, inputWidth_, inputHeight_));
}

CGRect KivEffectOperation::getChamferRectToPrepare() const { return chamferRect(20, 2); }

CGRect KivEffectOperation::getChamferRectToRender() const { return chamferRect(10, 1); }

// --- Chamfer band -------------------------------------------------------------------------------------

void KivEffectOperation::renderChamfer(const KivEffectAlphaPixels& pixels, bool outside) {
    // Null bounds give no band: the output stays as it was and the calling method still succeeds.
    if (CGRectIsNull(contentBounds_)) return;
    // The steps build on each other in this order. The prepared rectangle contains the rendered
    // one for every radius, since max(20, 2r) is at least max(10, r), so the sweep meets no
    // unprepared pixel. Radius and smoothness enter only in the last step.
    KivChamferTransform::prepare(pixels, getChamferRectToPrepare(), outside);
    KivChamferTransform::sweep(pixels, getChamferRectToRender(), outside);
    KivChamferTransform::finalize(pixels, getChamferRectToRender(), radius_, smoothness_);
}

bool KivEffectOperation::renderChamferWithOutside(bool outside, Error* error) {
    return withPixels(error, [&](const KivEffectAlphaPixels& pixels) {
        renderChamfer(pixels, outside);
        return true;
    });
}

bool KivEffectOperation::renderContourWithRadius(int position, float radius, float hardness, Error* error) {
    setHardness(hardness);
    return withPixels(error, [&](const KivEffectAlphaPixels& pixels) {
        if (position == 0 || position == 1) {
            radius_ = radius;
            renderChamfer(pixels, position == 0);
        } else {
            // A radius of 10 becomes 5 outside and 5 inside. The half stays stored, so radius()
            // returns 5 afterwards and a later method using the stored radius works with 5.
            radius_ = radius / 2;
            renderChamfer(pixels, true);
            renderChamfer(pixels, false);
        }
        return true;
    });
}

// --- Scanline contour -----------------------------------------------------------------------------------
//
// The row pass writes into bytes 0 to 2 of each output pixel the horizontal
// run to the nearest covered pixel of its row (255: none within reach), that
// pixel's coverage and the coverage of the pixel before it. Inside the shape
// the storage's edge counts as covered. The spread pass walks up and down from
// every pixel with a run and writes the band's alpha for the exact distance,
// lengthened by the covered pixel's uncovered fraction as the chamfer's seeds
// are.

bool KivEffectOperation::renderContourWithOutside(bool outside, Error* error) {
    // Both limits are checked before withPixels, so a refusal leaves the output and the stored
    // bounds untouched. A missing input is left for the lock to deal with.
    const auto& input = inputStorage1();
    if (input && input->height() > kMaxContourRows)
        return KivEffectAlphaPixels::fail(error, KivEffectAlphaPixels::TooManyRows,
                                          QStringLiteral("The contour handles at most %1 rows.").arg(kMaxContourRows));
    // The radius is rounded up to whole pixels, 4.2 to 5, so the passes cover the last partial
    // pixel.
    const int reach = int(std::ceil(std::max(radius_, 0.0f)));
    if (reach > kMaxContourRadius)
        return KivEffectAlphaPixels::fail(
            error, KivEffectAlphaPixels::RadiusTooLarge,
            QStringLiteral("The contour's radius must be at most %1 pixels.").arg(kMaxContourRadius));
    return withPixels(error, [&](const KivEffectAlphaPixels& pixels) {
        // The spread reads the runs of rows above and below, so the row pass must have finished
        // for the whole height. The spread also writes alpha into those rows, which matters if the
        // rows are ever divided among several cores.
        prepareContour(pixels, 0, 1, outside, reach);
        processContour(pixels, 0, 1, outside, reach);
        return true;
    });
}

void KivEffectOperation::prepareContour(const KivEffectAlphaPixels& pixels, int core, int cores, bool outside,
                                        int reach) {
    const int w = pixels.width();
    // Inside, coverage is inverted, so the same code measures the distance to transparency: alpha
    // 200 counts as 200 outside and as 55 inside.
    const auto coverage = [&](int x, int y) -> int {
        if (x < 0 || x >= w) return outside ? 0 : 255;
        return outside ? pixels.alpha(x, y) : 255 - pixels.alpha(x, y);
    };
    forEachRowOfCore(core, cores, pixels.height(), [&](int y) {
        const auto mark = [&](int x, int run, int covered) {
            uint8_t* p = pixels.pixel(x, y);
            p[0] = uint8_t(run);
            p[1] = uint8_t(coverage(covered, y));
            p[2] = uint8_t(coverage(covered + (covered < x ? -1 : 1), y));
        };
        // Left to right from the last covered pixel (inside, the edge before column 0).
        int last = outside ? -1 - 256 : -1;
        // Outside, the search starts from column -257, which puts column 0 at 257, beyond the
        // largest reach of 254, until a covered pixel is met. Inside it starts from -1, so column
        // 0 has a run of 1 to the edge.
        for (int x = 0; x < w; ++x) {
            if (coverage(x, y) > 0) last = x;
            // A pixel without a run gets only byte 0 set, so bytes 1 and 2 mean something only
            // where byte 0 is not 255.
            if (x - last <= reach)
                mark(x, x - last, last);
            else
                pixels.pixel(x, y)[0] = 255;
        }
        // Right to left: the nearer covered pixel wins, its uncovered fraction
        // counted as part of the distance (in 1/253 pixel).
        const auto length = [](int run, int covered) { return run * KivChamferTransform::kUnit + 255 - covered; };
        int next = outside ? w + 256 : w;
        for (int x = w - 1; x >= 0; --x) {
            if (coverage(x, y) > 0) next = x;
            const int run = next - x;
            const uint8_t* p = pixels.pixel(x, y);
            // A run of 1 to coverage 1 measures 253 + 254 = 507 and loses to a run of 2 to
            // coverage 255, which measures 506. On a tie the left pixel stays.
            if (run <= reach && (p[0] == 255 || length(run, coverage(next, y)) < length(p[0], p[1])))
                mark(x, run, next);
        }
        // Records the span from the first to the last column with a run: columns 3 to 9 give start
        // 3 and width 7. Gaps inside the span keep 255 and are skipped by the spread; a row
        // without runs gets width 0.
        int first = -1, lastTouched = -1;
        for (int x = 0; x < w; ++x)
            if (pixels.pixel(x, y)[0] != 255) {
                if (first < 0) first = x;
                lastTouched = x;
            }
        processX0_[std::size_t(y)] = std::max(first, 0);
        processWidth_[std::size_t(y)] = first < 0 ? 0 : lastTouched - first + 1;
    });
}

void KivEffectOperation::writeBand(const KivEffectAlphaPixels& pixels, int x, int y, float d, bool outside) const {
    // A wholly covered pixel is at distance 0 and keeps its alpha, whatever farther pixel reaches it.
    if (d <= 0 || pixels.alpha(x, y) == (outside ? 255 : 0)) return;
    const int alpha = int(KivChamferTransform::falloff(d, radius_, smoothness_));
    // Alpha is only ever raised, so pixels can be reached several times and in any order with the
    // same result.
    if (alpha > pixels.resultAlpha(x, y)) pixels.setResultAlpha(x, y, uint8_t(std::min(alpha, 255)));
}

void KivEffectOperation::processContour(const KivEffectAlphaPixels& pixels, int core, int cores, bool outside,
                                        int reach) {
    const int h = pixels.height();
    // One pixel more than the reach, squared, bounds the walk. With reach 5, a run of 3 goes
    // int(√(36 - 9)) = 5 rows up and down, and a run of 5 goes int(√(36 - 25)) = 3.
    const int limit = (reach + 1) * (reach + 1);
    forEachRowOfCore(core, cores, h, [&](int y) {
        const int x0 = processX0_[std::size_t(y)];
        for (int x = x0; x < x0 + processWidth_[std::size_t(y)]; ++x) {
            const uint8_t* p = pixels.pixel(x, y);
            const int t = p[0], cover = p[1];
            if (t == 255) continue;
            // Full coverage 255 adds nothing, coverage 128 adds 127 / 253, about half a pixel.
            const float offset = float(255 - cover) / float(KivChamferTransform::kUnit);
            writeBand(pixels, x, y, float(t) + offset, outside);
            const int rows = t == 0 ? reach : int(std::sqrt(double(limit - t * t)));
            for (const int step : {-1, 1})
                for (int j = 1; j <= rows; ++j) {
                    const int ny = y + step * j;
                    if (ny < 0 || ny >= h) break;
                    // Both conditions are needed to stop: from a run of 4 with coverage 200, a row
                    // with run 3 but coverage 90 is nearer yet fainter, so the walk goes on past
                    // it.
                    const uint8_t* q = pixels.pixel(x, ny);
                    // That row's own covered pixel is as near and as full: it serves every pixel beyond.
                    if (q[0] != 255 && q[0] <= t && q[1] >= cover) break;
                    writeBand(pixels, x, ny, distance(t, j) + offset, outside);
                }
        }
    });
    // Outside, the storage's edge counts as uncovered and gives no band.
    if (outside) return;
    // Inside the shape the storage's top and bottom edges are transparent too.
    const int w = pixels.width();
    // The row pass has already dealt with the left and right edges. With 100 rows, rows 0 and 99
    // are at distance 1, rows 1 and 98 at 2; the return skips just the one row.
    forEachRowOfCore(core, cores, h, [&](int y) {
        const int edge = std::min(y + 1, h - y);
        if (edge > reach) return;
        for (int x = 0; x < w; ++x) writeBand(pixels, x, y, float(edge), false);
    });
}

// --- Blur and colouring ---------------------------------------------------------------------------------

std::array<int, 3> KivEffectOperation::getBlurBoxes() const { return KivThreeBoxBlur::boxesForRadius(radius_); }

bool KivEffectOperation::renderBlurWithRadius(int position, float radius, float hardness, Error* error) {
    radius_ = radius;
    setHardness(hardness);
    blurPosition_ = position;
    return withPixels(error, [&](const KivEffectAlphaPixels& pixels) {
        KivThreeBoxBlur::prepare(pixels, {0, 0, pixels.width(), pixels.height()});
        KivThreeBoxBlur::Finish finish;
        finish.invert = blurPosition_ == 1;
        finish.smoothness = smoothness_;
        const CGRect rect = getChamferRectToPrepare();
        KivThreeBoxBlur::Area area;
        if (!CGRectIsNull(rect) && !CGRectIsEmpty(rect)) {
            // Rounded outwards so that partly covered pixels are included: 2.5 to 7.2 becomes
            // columns 2 up to, but not including, 8.
            const CGRect r = CGRectIntegral(rect);
            area = {int(CGRectGetMinX(r)), int(CGRectGetMinY(r)), int(CGRectGetMaxX(r)), int(CGRectGetMaxY(r))};
        }
        // Beyond the rectangle the blur reaches nothing: its mean is 0, which
        // the inversion turns opaque.
        const uint8_t beyond = KivThreeBoxBlur::finishedAlpha(0, finish);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                if (x < area.x0 || x >= area.x1 || y < area.y0 || y >= area.y1) pixels.setResultAlpha(x, y, beyond);
        const auto boxes = getBlurBoxes();
        // Three box blurs in a row approximate a Gaussian. Each box finishes its rows before its
        // columns start, and only the last column pass gets the finish; applied earlier, inversion
        // and smoothness would be blurred again.
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            for (int y = area.y0; y < area.y1; ++y) KivThreeBoxBlur::horizontalRow(pixels, area, y, boxes[k]);
            KivThreeBoxBlur::verticalColumns(pixels, area, area.x0, area.x1, boxes[k],
                                             k + 1 == boxes.size() ? &finish : nullptr);
        }
        return true;
    });
}

// Gives the zero alpha from which the bands, which only raise alpha, have to start.
bool KivEffectOperation::clearData(Error* error) {
    return withPixels(error, [](const KivEffectAlphaPixels& pixels) {
        pixels.fillOutput(0);
        return true;
    });
}

bool KivEffectOperation::clearDataForContour(Error* error) {
    return withPixels(error, [](const KivEffectAlphaPixels& pixels) {
        pixels.fillOutput(255);
        return true;
    });
}

// Overwrites the colour bytes, where the contour keeps its runs, so it has to follow the mask.
bool KivEffectOperation::finalizeEffectWithColor(const Color& color, Error* error) {
    return withPixels(error, [&](const KivEffectAlphaPixels& pixels) {
        pixels.colorOutput(channelByte(color.red()), channelByte(color.green()), channelByte(color.blue()));
        return true;
    });
}

bool KivEffectOperation::finalize2EffectWithColor(const Color& color, Error* error) {
    return withPixels(error, [&](const KivEffectAlphaPixels& pixels) {
        const int w = pixels.width(), h = pixels.height();
        const int64_t from = pixels.inputBytesPerRow(), to = pixels.outputBytesPerRow();
        // The alpha bytes are read from the output's own buffer at the input's row spacing, so the
        // last such row has to end within it: 50 rows of 100 pixels at 416 bytes need 49 × 416 +
        // 400 = 20784 bytes.
        if (h > 0 && w > 0 && (h - 1) * from + int64_t(w) * 4 > pixels.outputByteCount())
            return KivEffectAlphaPixels::fail(error, KivEffectAlphaPixels::LayoutMismatch,
                                              QStringLiteral("The input's rows reach beyond the effect's output."));
        uint8_t* bytes = pixels.outputBytes();
        const auto move = [&](int64_t y, int x) { bytes[y * to + x * 4 + 3] = bytes[y * from + x * 4 + 3]; };
        // Like a memmove: no byte is overwritten before it has been read.
        if (from > to) {
            // Rows move towards the start, row 1 from byte 448 to 416 for instance, so going
            // forwards reads ahead of the writes.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) move(y, x);
        } else if (from < to) {
            // Rows move towards the end, so the last pixel goes first. With equal spacing nothing
            // has to move.
            for (int y = h - 1; y >= 0; --y)
                for (int x = w - 1; x >= 0; --x) move(y, x);
        }
        pixels.colorOutput(channelByte(color.red()), channelByte(color.green()), channelByte(color.blue()));
        return true;
    });
}
