/*
 * Counts how often each byte value occurs in an image's channels, its saturation and its brightest
 * channel, optionally only where a mask is set, and answers questions about the result or draws it
 * as bars. Generation splits the rows over a few workers with separate tables, adds these up and
 * stores the sum as a small one-component storage, one line per row of bins. The queries start
 * from counts(), which copies that storage out under a read lock, so they work on a private
 * snapshot. Without a table they fall back to neutral answers instead of failing.
 */
#include "engine/adjustments/KivHistogram.h"

#include "engine/storage/KivNearestSampler.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/UIImageAdditions.h"
#include "platform/Dispatch.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

const QString kHistogramErrorDomain = QStringLiteral("KivHistogram");
constexpr int kTableSize = KivHistogram::kBins * KivHistogram::kRows;
// More workers would each cost another full table to clear and add up.
constexpr int kMaxWorkers = 3;

// Counts the rows y ≡ worker (mod workers) into the worker's own table.
void countRows(const KivSampler& source, const KivSampler* mask, int worker, int workers, uint32_t* table) {
    const int width = source.width();
    // Four one-byte components can be read straight from the row; other layouts go through the
    // sampler's getPixelAtX.
    const bool packedRGBA = source.bytesPerPixel() == 4 && source.componentsPerPixel() == 4;
    const bool monoMask = mask && mask->bytesPerPixel() == 1;
    uint32_t* red = table + KivHistogram::Red * KivHistogram::kBins;
    uint32_t* green = table + KivHistogram::Green * KivHistogram::kBins;
    uint32_t* blue = table + KivHistogram::Blue * KivHistogram::kBins;
    uint32_t* alpha = table + KivHistogram::Alpha * KivHistogram::kBins;
    uint32_t* saturation = table + KivHistogram::Saturation * KivHistogram::kBins;
    uint32_t* value = table + KivHistogram::Value * KivHistogram::kBins;
    const auto count = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const int high = std::max({r, g, b});
        const int low = std::min({r, g, b});
        ++red[r];
        ++green[g];
        ++blue[b];
        ++alpha[a];
        ++value[high];
        // Nearly grey pixels, with a spread of 10 or less, are left out, so this row can total
        // less than the others. The test also keeps high above 10, so the division never meets
        // zero. For (200, 100, 50) the spread is 150, and 150 * 255 / 200 = 191.25 lands in bin
        // 191.
        if (high - low > 10) ++saturation[std::min(255, static_cast<int>(std::round(float(high - low) * 255.0f / float(high))))];
    };
    const uint8_t* pixels = source.data8();
    const std::ptrdiff_t stride = source.bytesPerRow();
    // Worker 1 of 3 takes rows 1, 4, 7 and so on. A worker whose number is not below the height
    // counts nothing.
    for (int y = worker; y < source.height(); y += workers) {
        const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        if (packedRGBA && !mask) {
            // The common case, kept free of per-pixel branches on the formats.
            for (int x = 0; x < width; ++x, row += 4) count(row[0], row[1], row[2], row[3]);
            continue;
        }
        const uint8_t* maskRow = monoMask ? mask->data8() + static_cast<std::ptrdiff_t>(y) * mask->bytesPerRow() : nullptr;
        for (int x = 0; x < width; ++x) {
            // The mask only selects: a value of 0 skips the pixel, and any other counts it in
            // full, so 1 weighs as much as 255.
            if (mask && (monoMask ? maskRow[x] : mask->getAlphaAtX(x, y)) == 0) continue;
            const KivPixelRGBA8 p = packedRGBA ? KivPixelRGBA8{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]}
                                               : source.getPixelAtX(x, y);
            count(p.r, p.g, p.b, p.a);
        }
    }
}

}  // namespace

std::shared_ptr<KivHistogram> KivHistogram::initWithStorage(KivStorage2* source, KivStorage2* mask, Error* error) {
    auto histogram = std::make_shared<KivHistogram>();
    if (!histogram->generateHistogramFromStorage(source, mask, error)) return nullptr;
    return histogram;
}

KivHistogram::~KivHistogram() { cleanup(); }

void KivHistogram::cleanup() {
    // The pointer is swapped for null before the table is released, so a second call, such as the
    // destructor's, finds nothing to do.
    if (auto table = storage_.exchange(nullptr)) table->cleanup();
}

bool KivHistogram::generateHistogramFromStorage(KivStorage2* source, KivStorage2* mask, Error* error) {
    // The old table goes first, so after a failure the histogram is empty rather than left with
    // the counts of an earlier image.
    cleanup();
    if (!source || source->isCleanedUp()) {
        Error::fill(error, Error::errorWithDomain(kHistogramErrorDomain, 1,
                                                  QStringLiteral("There are no pixels to count.")));
        return false;
    }
    // Mask and pixels are read at the same coordinates without scaling, so their sizes must match
    // exactly.
    if (mask && (mask->isCleanedUp() || mask->width() != source->width() || mask->height() != source->height())) {
        Error::fill(error, Error::errorWithDomain(kHistogramErrorDomain, 2,
                                                  QStringLiteral("The mask does not have the size of the pixels "
                                                                 "it should restrict.")));
        return false;
    }

    // The format is a float per pixel, but each pixel receives the raw bits of a uint32_t count.
    // Whoever reads the table must copy the bytes back as integers, as counts() does, and not take
    // them as floats.
    auto table = KivStorage2::initWithSize(CGSizeMake(kBins, kRows), std::nullopt, KivPixelFormat::OneComponentFloat);
    table->setName(QStringLiteral("Histogram"));
    table->allocRAM();

    // Both locks last until the method returns, so they cover the workers' reads through the
    // samplers.
    const auto sourceLock = KivStorage2Lock::unlessLocked(*source, KivStorage2Lock::Access::Read);
    const auto maskLock = KivStorage2Lock::unlessLocked(mask, KivStorage2Lock::Access::Read);
    const auto sourceSampler = KivNearestSampler::initWithStorage(*source);
    const auto maskSampler = mask ? KivNearestSampler::initWithStorage(*mask) : nullptr;
    if (!sourceSampler || (mask && !maskSampler)) {
        // The table has not been handed to setStorage yet, so it must be released here.
        table->cleanup();
        Error::fill(error, Error::errorWithDomain(kHistogramErrorDomain, 3,
                                                  QStringLiteral("The pixels could not be read for counting.")));
        return false;
    }

    const int workers = std::clamp(KivStorageManager::sharedInstance().cpuCores(), 1, kMaxWorkers);
    // One block holds the tables of all workers end to end, each starting at zero. A worker writes
    // only its own slice, so the counting needs no atomics.
    std::vector<uint32_t> tables(static_cast<std::size_t>(workers) * kTableSize, 0);
    dispatchApply(static_cast<std::size_t>(workers), [&](std::size_t worker) {
        countRows(*sourceSampler, maskSampler.get(), static_cast<int>(worker), workers,
                  tables.data() + worker * kTableSize);
    });
    // The sums gather in worker 0's slice, so the loop starts at 1 and the first kTableSize
    // entries become the result. Addition makes it independent of the number of workers.
    for (int worker = 1; worker < workers; ++worker)
        for (int i = 0; i < kTableSize; ++i) tables[i] += tables[static_cast<std::size_t>(worker) * kTableSize + i];

    for (int row = 0; row < kRows; ++row) {
        // Rows are copied one at a time because the storage's bytesPerRow may be larger than the
        // bins themselves.
        uint8_t* line = table->data8() + static_cast<std::ptrdiff_t>(row) * table->bytesPerRow();
        std::memcpy(line, tables.data() + row * kBins, kBins * sizeof(uint32_t));
    }
    table->setPlainColor(std::nullopt);
    // The table is published last, when it is complete, so the failure paths above never expose a
    // partly filled one.
    setStorage(std::move(table));
    return true;
}

std::vector<uint32_t> KivHistogram::counts() const {
    const auto table = storage();
    if (!table || table->isCleanedUp()) return {};
    const auto lock = KivStorage2Lock::unlessLocked(*table, KivStorage2Lock::Access::Read);
    // A table without pixels or of another size gives an empty vector, which callers must check
    // before indexing.
    if (!table->data8() || table->width() != kBins || table->height() != kRows) return {};
    std::vector<uint32_t> all(kTableSize);
    for (int row = 0; row < kRows; ++row)
        std::memcpy(all.data() + row * kBins, table->data8() + static_cast<std::ptrdiff_t>(row) * table->bytesPerRow(),
                    kBins * sizeof(uint32_t));
    return all;
}

uint32_t KivHistogram::countAt(int row, int value) const {
    if (row < 0 || row >= kRows || value < 0 || value >= kBins) return 0;
    // Each call copies the whole table to read one bin; a loop over many bins should take counts()
    // once.
    const auto all = counts();
    return all.empty() ? 0 : all[static_cast<std::size_t>(row * kBins + value)];
}

namespace {

std::array<int, 2> rangeOf(const std::vector<uint32_t>& all, int row) {
    // An empty row keeps this inverted range, with the minimum 255 above the maximum 0, which
    // tells it apart from a row whose pixels are all 0, where both are 0.
    std::array<int, 2> range{255, 0};
    if (all.empty() || row < 0 || row >= KivHistogram::kRows) return range;
    const uint32_t* bins = all.data() + row * KivHistogram::kBins;
    for (int v = 0; v < KivHistogram::kBins; ++v)
        if (bins[v] != 0) {
            range[0] = v;
            break;
        }
    for (int v = KivHistogram::kBins - 1; v >= 0; --v)
        if (bins[v] != 0) {
            range[1] = v;
            break;
        }
    return range;
}

}  // namespace

std::array<int, 2> KivHistogram::minMaxAtIndex(int row) const { return rangeOf(counts(), row); }

std::array<int, 8> KivHistogram::minMaxRGBA() const {
    // One snapshot serves the four rows, so their ranges belong to the same table.
    const auto all = counts();
    std::array<int, 8> result{};
    for (int row = 0; row < 4; ++row) {
        const auto range = rangeOf(all, row);
        // The minimums fill places 0 to 3 and the maximums 4 to 7, in the same row order.
        result[static_cast<std::size_t>(row)] = range[0];
        result[static_cast<std::size_t>(row + 4)] = range[1];
    }
    return result;
}

uint8_t KivHistogram::minColorValue() const {
    const auto m = minMaxRGBA();
    // Alpha, in place 3, is left out. With nothing counted this gives 255, and maxColorValue gives
    // 0.
    return static_cast<uint8_t>(std::min({m[0], m[1], m[2]}));
}

uint8_t KivHistogram::maxColorValue() const {
    const auto m = minMaxRGBA();
    return static_cast<uint8_t>(std::max({m[4], m[5], m[6]}));
}

std::array<uint32_t, 4> KivHistogram::maxCountRGBA() const {
    const auto all = counts();
    std::array<uint32_t, 4> result{};
    if (all.empty()) return result;
    for (int row = 0; row < 4; ++row)
        result[static_cast<std::size_t>(row)] =
            *std::max_element(all.begin() + row * kBins, all.begin() + (row + 1) * kBins);
    return result;
}

uint64_t KivHistogram::maxCountRGBSum() const {
    const auto all = counts();
    uint64_t best = 0;
    if (all.empty()) return best;
    for (int v = 0; v < kBins; ++v)
        best = std::max<uint64_t>(best, uint64_t(all[Red * kBins + v]) + all[Green * kBins + v] + all[Blue * kBins + v]);
    return best;
}

QImage KivHistogram::imageWithSize(CGSize size, int type, bool dark) const {
    // Fractions are cut off and negative sizes become 0, which gives an empty image.
    const int width = std::max(0, static_cast<int>(size.width));
    const int height = std::max(0, static_cast<int>(size.height));
    QByteArray bytes(static_cast<qsizetype>(width) * height * 4, '\0');
    const auto all = counts();

    std::array<double, kBins> column{};
    double normaliser = 0;
    std::array<uint8_t, 4> colour{50, 50, 50, 255};
    // Type 1 stacks red, green and blue into one height per value, while types 2 to 5 show table
    // rows 0 to 3 alone.
    if (!all.empty() && type >= 1 && type <= 5) {
        for (int v = 0; v < kBins; ++v) {
            column[static_cast<std::size_t>(v)] =
                type == 1 ? double(all[Red * kBins + v]) + all[Green * kBins + v] + all[Blue * kBins + v]
                          : double(all[(type - 2) * kBins + v]);
            normaliser = std::max(normaliser, column[static_cast<std::size_t>(v)]);
        }
        static constexpr std::array<std::array<uint8_t, 4>, 5> kColours{{
            {204, 204, 204, 255}, {204, 50, 50, 255}, {50, 204, 50, 255}, {50, 50, 204, 255}, {204, 204, 204, 255}}};
        colour = kColours[static_cast<std::size_t>(type - 1)];
    }
    if (dark) colour = {100, 100, 100, 255};

    // Nothing counted (or an unknown type) leaves every bar empty rather than dividing 0 by 0.
    if (normaliser > 0) {
        std::array<float, kBins> bar{};
        float sum = 0;
        int filled = 0;
        for (int v = 0; v < kBins; ++v) {
            bar[static_cast<std::size_t>(v)] = float(column[static_cast<std::size_t>(v)] / normaliser);
            if (column[static_cast<std::size_t>(v)] > 0) {
                sum += bar[static_cast<std::size_t>(v)];
                ++filled;
            }
        }
        // At least one bin is filled here, because the normaliser is above 0, so the mean is well
        // defined.
        const float mean = sum / float(filled);
        // One dominant value would flatten the rest, so a mean of 0.1 or less is lifted to 0.15
        // and the tallest bars are clipped. One bin of 1000 and 99 bins of 10 have a mean of
        // 0.0199 and a scale of about 7.5, so at a height of 100 the small bars rise from 1 row to
        // 8.
        const float scale = mean > 0.1f ? 1.0f : 0.15f / mean;
        for (int v = 0; v < kBins; ++v) {
            const float h = std::max(0.0f, std::min(scale * bar[static_cast<std::size_t>(v)], 1.0f));
            const int rows = std::min(height, static_cast<int>(std::round(h * float(height))));
            // A bin ends where the next begins, so bars leave no gaps and do not overlap. At a
            // width of 512 each takes two columns; at 100, bin 0 spans 0 to 0 and draws nothing,
            // while bin 1 takes column 0.
            const int first = static_cast<int>(std::round(float(width) * float(v) / 256.0f));
            const int last = std::min(width, static_cast<int>(std::round(float(width) * float(v + 1) / 256.0f)));
            // Bars grow up from the bottom edge, and pixels above them keep the zero bytes of the
            // buffer, which are fully transparent.
            for (int y = height - rows; y < height; ++y)
                for (int x = first; x < last; ++x)
                    std::memcpy(bytes.data() + (static_cast<qsizetype>(y) * width + x) * 4, colour.data(), 4);
        }
    }
    return imageWithRawRGBA8Data(bytes, CGSizeMake(width, height));
}

QString KivHistogram::description() const {
    const auto all = counts();
    if (all.empty()) return QStringLiteral("storage is nil");
    QString text = QStringLiteral("Histogram: \n");
    for (int v = 0; v < kBins; ++v)
        text += QStringLiteral("%1: %2,%3,%4,%5\n")
                    .arg(v)
                    .arg(all[Red * kBins + v])
                    .arg(all[Green * kBins + v])
                    .arg(all[Blue * kBins + v])
                    .arg(all[Alpha * kBins + v]);
    return text;
}
