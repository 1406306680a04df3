#pragma once

// The tip's rows under a run of upright columns, widened once into floats and
// kept while the next rows of a dab read them; and a small tip's rows kept
// whole from dab to dab.
#include "engine/graph/KivDabLayAVX512.h"

#include <memory>
#include <vector>

namespace kivdab {

// The texels [spanFirst, spanFirst + spanCount) of the tip's row y on the
// byte scale (the values texel() gives) into texels + 1, and the texels
// beside them, clamped to the tip's edges, into the slots before and after.
[[gnu::always_inline]] inline void widenTipRow(const KivDabRasterizer::Plane& tip, int spanFirst, int spanCount, int y,
                                               float* texels) {
    texels[0] = texel<true>(tip, std::max(spanFirst - 1, 0), y);
    texels[spanCount + 1] = texel<true>(tip, std::min(spanFirst + spanCount, tip.width - 1), y);
    float* values = texels + 1;
    if (tip.half) {
        const auto* halves = reinterpret_cast<const uint16_t*>(tip.pixels + std::ptrdiff_t(y) * tip.bytesPerRow);
        if (processorHasAVX512) {
            texelsOfHalvesWithAVX512(halves + spanFirst, values, spanCount);
        } else {
            KivHalfFloats::widenRow(halves + spanFirst, values, std::size_t(spanCount));
            for (int x = 0; x < spanCount; ++x) values[x] *= 255.0f;
        }
    } else if (tip.bytesPerPixel == 1) {
        // Bytes side by side, converted as a run (texel() one at a time gives the same).
        const uint8_t* bytes = tip.pixels + std::ptrdiff_t(y) * tip.bytesPerRow + spanFirst;
        for (int x = 0; x < spanCount; ++x) values[x] = float(bytes[x]);
    } else {
        for (int x = 0; x < spanCount; ++x) values[x] = texel<true>(tip, spanFirst + x, y);
    }
}

// A small tip's rows widened whole as TipRows widens a span of them, each the
// first time a dab reads it, and kept from dab to dab while the dabs read the
// same tip: a stroke's dabs mostly share one, and a small dab would otherwise
// widen anew every row it reads.
class WidenedTip {
public:
    // Floats kept at most (a tip of 127 × 127 texels fits whole, one of 128 × 128 does not).
    static constexpr std::size_t kMostValues = 16 * 1024;

    // Whether the tip's rows are kept here; forgets those of any other tip.
    bool holds(const KivDabRasterizer::Plane& tip) {
        if (tip.pixels == plane_.pixels && tip.width == plane_.width && tip.height == plane_.height &&
            tip.bytesPerRow == plane_.bytesPerRow && tip.bytesPerPixel == plane_.bytesPerPixel &&
            tip.half == plane_.half)
            return plane_.pixels != nullptr;
        plane_ = {};
        const std::size_t values = std::size_t(tip.height) * std::size_t(tip.width + 2);
        if (!tip.pixels || tip.width < 1 || tip.height < 1 || values > kMostValues) return false;
        // Each row is written before it is read (row()): the floats are not cleared.
        if (values > capacity_) {
            values_.reset(new float[values]);
            capacity_ = values;
        }
        widened_.assign(std::size_t(tip.height), false);
        plane_ = tip;
        return true;
    }

    // The tip's row y, its first and last slots the edge texels (widenTipRow of the whole row).
    [[gnu::always_inline]] const float* row(int y) {
        float* const texels = values_.get() + std::ptrdiff_t(y) * (plane_.width + 2);
        if (!widened_[std::size_t(y)]) {
            widenTipRow(plane_, 0, plane_.width, y, texels);
            widened_[std::size_t(y)] = true;
        }
        return texels;
    }

private:
    KivDabRasterizer::Plane plane_;
    std::unique_ptr<float[]> values_;
    std::size_t capacity_ = 0;
    std::vector<uint8_t> widened_;
};

// The tip's texels under a run of upright columns, a tip row at a time: each
// row the run's taps read is widened once into the byte scale (the values
// texel() gives) and kept while the next rows of the dab read it, so that a
// pixel's four taps are read from there instead of converted one by one. The
// filtering is filtered()'s, operation for operation.
class TipRows {
public:
    static constexpr int kSpan = 1024;

    // Rows read from `kept` where it holds the tip (null: none kept).
    explicit TipRows(WidenedTip* kept) : kept_(kept) {}

    // Whether the texels of the columns [inside, past) fit; forgets the rows held.
    [[gnu::always_inline]] bool cover(const KivDabRasterizer::Plane& tip, const Tap* across, int inside, int past) {
        if (tip.half && tip.bytesPerPixel != 2) return false;
        fromKept_ = kept_ && kept_->holds(tip);
        int lowest = 0;
        if (fromKept_) {
            // The whole row, whatever the columns read.
            spanCount_ = tip.width;
        } else {
            // A tap's second texel is never before its first.
            int highest = across[inside].second;
            lowest = across[inside].first;
            for (int i = inside; i < past; ++i) {
                lowest = std::min(lowest, across[i].first);
                highest = std::max(highest, across[i].second);
            }
            if (highest - lowest >= kSpan) return false;
            spanCount_ = highest - lowest + 1;
        }
        spanFirst_ = lowest;
        std::fill(std::begin(keys_), std::end(keys_), -1);
        // Indices into the widened row, whose first and last slots repeat the
        // texels beside the span (the edge texel at the tip's edge). A
        // filtered tap clamped at the tip's edge reads its one texel twice;
        // it reads that texel and the slot beside it, which holds the same
        // texel, so that the taps of neighbouring columns lie one texel apart
        // there too and sixteen of them can be read as a run.
        for (int i = inside; i < past; ++i) {
            const Tap& tap = across[i];
            first_[i] = tap.first - lowest + 1;
            second_[i] = tap.second - lowest + 1;
            if (!tip.nearest && tap.first == tap.second) {
                if (tap.first == 0)
                    first_[i] = second_[i] - 1;
                else
                    second_[i] = first_[i] + 1;
            }
        }
        if (processorHasAVX512)
            for (int i = inside; i < past; ++i) weight_[i] = across[i].weight;
        return true;
    }

    // The coverage of the columns [inside, past) on the tip row `down`, times the flow.
    [[gnu::always_inline]] void coverage(const KivDabRasterizer::Plane& tip, const Tap* across, const Tap& down,
                                         int inside, int past, float flow, float* coverage) {
        const float* above = row(tip, down.first, down.second);
        const float* below = row(tip, down.second, down.first);
        if (processorHasAVX512) {
            tipCoverageWithAVX512(above, below, first_ + inside, second_ + inside, weight_ + inside, past - inside,
                                  down.weight, flow, coverage + inside);
            return;
        }
        tipCoverage(above, below, first_ + inside, second_ + inside, across + inside, past - inside, down.weight, flow,
                    coverage + inside);
    }

    // The mono build-up of the columns [inside, past) from x0 laid into the
    // half-float pixels of the rows [first, end) of the target the dab
    // covers, coverage and build-up in one loop; with AVX-512 only. The rows
    // are found as layAlignedRows finds them (`downOfRow` is its inverse[3]),
    // and the dab's constants are set up once for all of them: a small dab's
    // rows are a step or two each, which the set-up would otherwise outlast.
    template <Accumulation Kind, bool Colour, bool Capped>
    __attribute__((target("avx512f,f16c"))) void layMonoHalves(const KivDabRasterizer::Dab& dab,
                                                          const KivDabRasterizer::Target& target, double downOfRow,
                                                          int x0, int inside, int past, int first, int end);

private:
    // The tip row's texels, widened into a slot that holds none of the rows
    // `keep` (the oldest such: the rows of a dab are read in order).
    [[gnu::always_inline]] const float* row(const KivDabRasterizer::Plane& tip, int y, int keep, int keep2 = -1,
                                            int keep3 = -1) {
        if (fromKept_) return kept_->row(y);
        for (int slot = 0; slot < kSlots; ++slot)
            if (keys_[slot] == y) return values_[slot];
        int slot = next_;
        while (keys_[slot] >= 0 && (keys_[slot] == keep || keys_[slot] == keep2 || keys_[slot] == keep3))
            slot = (slot + 1) % kSlots;
        next_ = (slot + 1) % kSlots;
        widenTipRow(tip, spanFirst_, spanCount_, y, values_[slot]);
        keys_[slot] = y;
        return values_[slot];
    }

    // Four rows: the two of each of two target rows laid side by side.
    static constexpr int kSlots = 4;
    alignas(64) float values_[kSlots][kSpan + 2];
    int keys_[kSlots] = {-1, -1, -1, -1};
    int next_ = 0;
    WidenedTip* kept_;
    bool fromKept_ = false;
    int spanFirst_ = 0, spanCount_ = 0;
    int first_[kChunk], second_[kChunk];
    float weight_[kChunk];
};

}  // namespace kivdab
