#pragma once

#include "platform/CGSize.h"
#include "platform/Error.h"

#include <QImage>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class KivStorage2;

// Counts the pixel values of one buffer, optionally only where a one-channel
// mask is not 0, into six rows of 256 bins: red, green, blue, alpha, saturation
// and value. The counts live in a 256 × 6 buffer of one 32-bit integer per pixel
// (value along x, row along y), so that the ordinary samplers can read them.
//
// The source is read as straight RGBA bytes; every pixel is counted whatever its
// alpha. Saturation is round(255 × (max − min) / max) of the colour bytes and is
// counted only when max − min is above 10; value is the largest colour byte. A
// partly selected pixel counts fully. The rows are dealt round-robin to at most
// three workers, each counting into its own table; the tables are summed once
// all have finished.
class KivHistogram {
public:
    enum Row : int { Red = 0, Green = 1, Blue = 2, Alpha = 3, Saturation = 4, Value = 5 };
    static constexpr int kRows = 6;
    static constexpr int kBins = 256;

    // A histogram counted at once; null with the error for bad input (see
    // generateHistogramFromStorage).
    static std::shared_ptr<KivHistogram> initWithStorage(KivStorage2* source, KivStorage2* mask,
                                                         Error* error = nullptr);

    KivHistogram() = default;
    ~KivHistogram();
    KivHistogram(const KivHistogram&) = delete;
    KivHistogram& operator=(const KivHistogram&) = delete;

    // Drops any earlier table and counts the source under the mask (none: every
    // pixel). False, with the error and no table, for a missing or unreadable
    // source or a mask of another size than the source (reading it would run past
    // its rows).
    [[nodiscard]] bool generateHistogramFromStorage(KivStorage2* source, KivStorage2* mask, Error* error = nullptr);
    // Cleans up and drops the table.
    void cleanup();

    std::shared_ptr<KivStorage2> storage() const { return storage_.load(); }
    void setStorage(std::shared_ptr<KivStorage2> storage) { storage_.store(std::move(storage)); }

    // The count of one bin; 0 without a table or outside the rows and values.
    uint32_t countAt(int row, int value) const;

    // Smallest values with a count in rows 0 … 3, then their largest values; an
    // empty row gives 255 and 0.
    std::array<int, 8> minMaxRGBA() const;
    // Smallest and largest value with a count in the row (255 and 0 when empty).
    std::array<int, 2> minMaxAtIndex(int row) const;
    std::array<int, 2> minMaxV() const { return minMaxAtIndex(Value); }
    std::array<int, 2> minMaxS() const { return minMaxAtIndex(Saturation); }
    // The smallest of the three colour minima and the largest of the colour maxima.
    uint8_t minColorValue() const;
    uint8_t maxColorValue() const;
    // The largest count of rows 0 … 3.
    std::array<uint32_t, 4> maxCountRGBA() const;
    // The largest sum of the red, green and blue counts of one value.
    uint64_t maxCountRGBSum() const;

    // The bar picture: type 1 the colour sum, 2 … 5 red, green, blue, alpha; dark
    // draws every type in dark grey. Each value gets its columns of the width;
    // bars are scaled to the largest count, and a sparse histogram (its average
    // non-empty bar under a tenth of the height) is stretched so that the average
    // reaches 0.15. Nothing counted, or another type, gives a transparent picture.
    QImage imageWithSize(CGSize size, int type, bool dark) const;

    // "Histogram: " and one line "v: r,g,b,a" per value; "storage is nil" without a table.
    QString description() const;

private:
    // All counts, indexed row × 256 + value; empty without a table.
    std::vector<uint32_t> counts() const;

    std::atomic<std::shared_ptr<KivStorage2>> storage_;
};
