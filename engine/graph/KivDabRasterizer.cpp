#include "engine/graph/KivDabRasterizer.h"

// Laying dabs on the CPU: the coverage of a dab's rows, upright or turned, and
// its accumulation into the target's pixels, wet dabs included. The vector
// kernels are in KivDabLayAVX2.h, KivDabLayAVX512.h and KivDabTipRowsAVX512.h.
#include "engine/graph/KivDabLayAVX2.h"
#include "engine/graph/KivDabPixels.h"
#include "engine/graph/KivDabTipRowsAVX512.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace kivdab;

// A run of covered pixels (four floats each) accumulated one at a time, or the
// mono build-up four or two at a time where the processor can.
template <typename Accumulate>
[[gnu::always_inline]] inline void accumulateCoveredRun(const Accumulate& accumulate, const float* coverage,
                                                        float* pixels, int count) {
    for (int x = 0; x < count; ++x) accumulate(coverage[x], pixels + std::ptrdiff_t(x) * 4);
}

template <Accumulation Kind, bool Colour, bool Capped>
[[gnu::always_inline]] inline void accumulateCoveredRun(const Accumulator<Kind, Colour, Capped>& accumulate,
                                                        const float* coverage, float* pixels, int count) {
    if constexpr (Kind == Accumulation::Mono || Kind == Accumulation::MonoNudged) {
        if (processorHasAVX2) {
            const int laid =
                processorHasAVX512 ? accumulateMonoQuads<Kind, Colour, Capped>(accumulate.dab, coverage, pixels, count)
                                   : 0;
            accumulateMonoRun<Kind, Colour, Capped>(accumulate.dab, coverage + laid,
                                                    pixels + std::ptrdiff_t(laid) * 4, count - laid);
            return;
        }
    }
    for (int x = 0; x < count; ++x) accumulate(coverage[x], pixels + std::ptrdiff_t(x) * 4);
}

// The pixels of a covered run of half floats laid where they lie, for the mono
// build-up where the processor has AVX-512; answers the pixels laid (all of
// them, or none for any other accumulation).
template <typename Accumulate>
[[gnu::always_inline]] inline int accumulateHalvesInPlace(const Accumulate&, const float*, uint8_t*, int) {
    return 0;
}

template <Accumulation Kind, bool Colour, bool Capped>
[[gnu::always_inline]] inline int accumulateHalvesInPlace(const Accumulator<Kind, Colour, Capped>& accumulate,
                                                          const float* coverage, uint8_t* row, int count) {
    if constexpr (Kind == Accumulation::Mono || Kind == Accumulation::MonoNudged) {
        if (processorHasAVX512)
            return accumulateMonoQuads<Kind, Colour, Capped, true>(accumulate.dab, coverage, row, count);
    }
    return 0;
}

template <int64_t Format, bool Covered, typename Accumulate>
[[gnu::always_inline]] inline void accumulateRow(const Accumulate& accumulate, const float* coverage, uint8_t* row,
                                                 int count) {
    if constexpr (Format == KivPixelFormat::RGBAHalf) {
        if constexpr (Covered) {
            // Laid without the run's copy of floats where the processor can.
            const int laid = accumulateHalvesInPlace(accumulate, coverage, row, count);
            if (laid == count) return;
            coverage += laid;
            row += std::ptrdiff_t(laid) * Pixels<Format>::kBytes;
            count -= laid;
        }
        // Halves convert a run at a time; the pixels the dab leaves go back as they were.
        alignas(64) float pixels[kChunk * 4];
        Pixels<Format>::loadRun(row, pixels, count);
        if constexpr (Covered) {
            accumulateCoveredRun(accumulate, coverage, pixels, count);
        } else {
            for (int x = 0; x < count; ++x)
                if (coverage[x] >= 0.0f) accumulate(coverage[x], pixels + std::ptrdiff_t(x) * 4);
        }
        Pixels<Format>::storeRun(row, pixels, count);
        return;
    }
    for (int x = 0; x < count; ++x) {
        const float t = coverage[x];
        if (!Covered && t < 0.0f) continue;
        float p[4];
        Pixels<Format>::load(row + std::ptrdiff_t(x) * Pixels<Format>::kBytes, p);
        accumulate(t, p);
        Pixels<Format>::store(row + std::ptrdiff_t(x) * Pixels<Format>::kBytes, p);
    }
}

inline bool patternedDab(const KivDabRasterizer::Dab& dab) {
    return dab.pattern.width > 0 && (dab.accumulation == Accumulation::Mono ||
                                     dab.accumulation == Accumulation::MonoNudged || dab.accumulation == Accumulation::Wet);
}

// Coverage of the pixels [x, x + count) of row y (−1 outside the quad), pattern
// and flow applied: the place of every pixel on the tip found on its own.
// Inlined into the row loops, so that it is built for each processor they are.
[[gnu::always_inline]] inline void coverageOfRow(const KivDabRasterizer::Dab& dab, const std::array<double, 4>& inverse,
                                                 int x, int y, int count, float* coverage) {
    const bool patterned = patternedDab(dab);
    const double ry = y + 0.5 - dab.originY;
    for (int i = 0; i < count; ++i) {
        const double rx = x + i + 0.5 - dab.originX;
        const double u = inverse[0] * rx + inverse[1] * ry, v = inverse[2] * rx + inverse[3] * ry;
        if (u < 0 || u >= 1 || v < 0 || v >= 1) {
            coverage[i] = -1.0f;
            continue;
        }
        float t = sampleOf<true>(dab.tip, float(u), float(v));
        if (patterned)
            t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x + i + 0.5, dab.documentY + y + 0.5);
        coverage[i] = t * dab.flow;
    }
}

// Any quad: every pixel's place on the tip found on its own.
template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline void layTurnedRows(const KivDabRasterizer::Dab& dab,
                                                 const KivDabRasterizer::Target& target,
                                                 const std::array<double, 4>& inverse, int left, int right, int first,
                                                 int end, const Accumulate& accumulate) {
    alignas(64) float coverage[kChunk];
    for (int y = first; y < end; ++y) {
        uint8_t* row = target.pixels + std::ptrdiff_t(y) * target.bytesPerRow;
        for (int x = left; x < right; x += kChunk) {
            const int count = std::min(kChunk, right - x);
            coverageOfRow(dab, inverse, x, y, count, coverage);
            accumulateRow<Format, false>(accumulate, coverage, row + std::ptrdiff_t(x) * Pixels<Format>::kBytes,
                                         count);
        }
    }
}

// Of the columns x0 + i (i below count) of an upright quad, the run [inside,
// past) whose place u across the tip lies on it (u only grows, or only
// shrinks, along the row: the columns inside are one run); each such column's
// tap goes into `across` and its u to `column`.
template <typename Column>
[[gnu::always_inline]] inline std::pair<int, int> columnsOnTheTip(const KivDabRasterizer::Dab& dab,
                                                                  const std::array<double, 4>& inverse, int x0,
                                                                  int count, Tap* across, const Column& column) {
    int inside = count, past = 0;
    for (int i = 0; i < count; ++i) {
        const double u = inverse[0] * (x0 + i + 0.5 - dab.originX);
        if (u < 0 || u >= 1) {
            if (past > 0) break;
            continue;
        }
        inside = std::min(inside, i);
        past = i + 1;
        across[i] = tapOf(float(u), dab.tip.width, dab.tip.nearest);
        column(i, u);
    }
    return {inside, past};
}

// Lays the columns [inside, past) from x0 of an upright dab's rows [first,
// end) straight from the tip rows where the loops for it exist (the mono
// build-up into half floats with AVX-512); false, with nothing laid, elsewhere.
template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline bool layFromTipRows(const Accumulate&, TipRows&, const KivDabRasterizer::Target&,
                                                  double, int, int, int, int, int) {
    return false;
}

template <int64_t Format, Accumulation Kind, bool Colour, bool Capped>
[[gnu::always_inline]] inline bool layFromTipRows(const Accumulator<Kind, Colour, Capped>& accumulate, TipRows& rows,
                                                  const KivDabRasterizer::Target& target, double downOfRow, int x0,
                                                  int inside, int past, int first, int end) {
    if constexpr (Format == KivPixelFormat::RGBAHalf &&
                  (Kind == Accumulation::Mono || Kind == Accumulation::MonoNudged)) {
        if (processorHasAVX512) {
            rows.layMonoHalves<Kind, Colour, Capped>(accumulate.dab, target, downOfRow, x0, inside, past, first, end);
            return true;
        }
    }
    return false;
}

// A quad whose sides lie along the target's axes (neither turned nor sheared):
// a pixel's place across the tip hangs on its column alone and its place down
// on its row alone, so the taps are found once a column and once a row instead
// of once a pixel, and the columns and rows outside the quad are left out
// before the pixels' loop. The places are those the per-pixel loop finds (its
// terms of the other axis are zeros), so the coverage is the same to the bit.
template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline void layAlignedRows(const KivDabRasterizer::Dab& dab,
                                                  const KivDabRasterizer::Target& target,
                                                  const std::array<double, 4>& inverse, int left, int right,
                                                  int first, int end, const Accumulate& accumulate, WidenedTip* kept) {
    const KivDabRasterizer::Plane& tip = dab.tip;
    const bool patterned = patternedDab(dab);
    alignas(64) float coverage[kChunk];
    // The columns' taps, left unset (a small dab would spend longer clearing
    // them than laying its pixels): only those columnsOnTheTip sets are read.
    union ColumnTaps {
        ColumnTaps() {}
        Tap at[kChunk];
    } taps;
    Tap* const across = taps.at;
    TipRows rows(kept);
    for (int x0 = left; x0 < right; x0 += kChunk) {
        const auto [inside, past] =
            columnsOnTheTip(dab, inverse, x0, std::min(kChunk, right - x0), across, [](int, double) {});
        if (inside >= past) continue;
        const bool fromRows = !patterned && rows.cover(tip, across, inside, past);
        if (fromRows && layFromTipRows<Format>(accumulate, rows, target, inverse[3], x0, inside, past, first, end))
            continue;
        for (int y = first; y < end; ++y) {
            const double v = inverse[3] * (y + 0.5 - dab.originY);
            if (v < 0 || v >= 1) continue;
            const Tap down = tapOf(float(v), tip.height, tip.nearest);
            uint8_t* row = target.pixels + std::ptrdiff_t(y) * target.bytesPerRow;
            prefetchRowsAhead(target, row, y, first, end, (x0 + inside) * Pixels<Format>::kBytes,
                              (past - inside) * Pixels<Format>::kBytes);
            uint8_t* run = row + std::ptrdiff_t(x0 + inside) * Pixels<Format>::kBytes;
            if (fromRows) {
                rows.coverage(tip, across, down, inside, past, dab.flow, coverage);
            } else {
                for (int i = inside; i < past; ++i) {
                    float t = filtered<true>(tip, across[i], down);
                    if (patterned)
                        t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x0 + i + 0.5,
                                                              dab.documentY + y + 0.5);
                    coverage[i] = t * dab.flow;
                }
            }
            accumulateRow<Format, true>(accumulate, coverage + inside, run, past - inside);
        }
    }
}

template <int64_t Format, typename Accumulate>
[[gnu::always_inline]] inline void layRowsWith(const KivDabRasterizer::Dab& dab,
                                               const KivDabRasterizer::Target& target,
                                               const std::array<double, 4>& inverse, int left, int right, int first,
                                               int end, const Accumulate& accumulate, WidenedTip* kept) {
    if (dab.acrossY == 0.0 && dab.downX == 0.0)
        layAlignedRows<Format>(dab, target, inverse, left, right, first, end, accumulate, kept);
    else
        layTurnedRows<Format>(dab, target, inverse, left, right, first, end, accumulate);
}

template <int64_t Format, Accumulation Kind>
[[gnu::always_inline]] inline void layMonoRows(const KivDabRasterizer::Dab& dab,
                                               const KivDabRasterizer::Target& target,
                                               const std::array<double, 4>& inverse, int left, int right, int first,
                                               int end, WidenedTip* kept) {
    const bool capped = dab.maxAlpha < 1.0f;
    if (dab.applyColour && capped)
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, true, true>{dab}, kept);
    else if (dab.applyColour)
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, true, false>{dab}, kept);
    else if (capped)
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, false, true>{dab}, kept);
    else
        layRowsWith<Format>(dab, target, inverse, left, right, first, end, Accumulator<Kind, false, false>{dab}, kept);
}

// columnsOnTheTip for an upright wet dab, each column's wet column found too.
[[gnu::always_inline]] inline std::pair<int, int> wetColumnsOnTheTip(const KivDabRasterizer::Dab& dab,
                                                                     const std::array<double, 4>& inverse, int x0,
                                                                     int count, Tap* across, int* wetColumn) {
    if (hasAVX512) return wetColumnsWithAVX512(dab, inverse, x0, count, across, wetColumn);
    const KivDabRasterizer::WetContent& wet = dab.wet;
    return columnsOnTheTip(dab, inverse, x0, count, across, [&](int i, double u) {
        wetColumn[i] = wetIndex(wet.cosAngle * ((float(u) - 0.5f) * wet.scaleX) + 0.5f, wet.width);
    });
}

// The tip's rows filtered across at a run's columns (`across`, their taps
// `taps`), kept while the next rows of pixels read the same rows of the tip:
// each row of the tip is then filtered across once a dab instead of once for
// each of the (about two) rows of pixels over it.
struct AcrossRows {
    static constexpr int kSpan = AcrossTaps::kSpan;
    // Columns in step from which they are read where they lie when the others are not.
    static constexpr int kInStepAtLeast = 32;
    const AcrossTaps& taps;
    const Tap* across = nullptr;
    const int count = 0;
    int row[2] = {-1, -1};
    alignas(64) float texels[kSpan];
    alignas(64) float values[2][kChunk];

    AcrossRows(const AcrossTaps& runTaps, const Tap* columnTaps)
        : taps(runTaps), across(columnTaps), count(runTaps.count) {}

    // Row ty of the tip filtered across, without giving up row `keep`.
    [[gnu::always_inline]] const float* of(const KivDabRasterizer::Plane& tip, int ty, int keep) {
        for (int slot = 0; slot < 2; ++slot)
            if (row[slot] == ty) return values[slot];
        const int slot = row[0] == keep ? 1 : 0;
        float* into = values[slot];
        if (taps.span <= kSpan) {
            const uint8_t* texelRow = tip.pixels + std::ptrdiff_t(ty) * tip.bytesPerRow;
            const uint16_t* halves = reinterpret_cast<const uint16_t*>(texelRow) + taps.start;
            if (tip.half && tip.bytesPerPixel == 2 && hasAVX512 &&
                (taps.inStep || taps.stepTo - taps.stepFrom >= kInStepAtLeast)) {
                // Neither written out nor read back: each texel of the columns
                // in step is widened and scaled as the filter reads it; the few
                // either side (by the tip's edge) each widen their own two texels.
                const int from = taps.inStep ? 0 : taps.stepFrom, to = taps.inStep ? count : taps.stepTo;
                acrossFromHalvesInStep(halves + taps.first[from], halves + taps.second[from], taps.weight + from,
                                       to - from, into + from, tip.bytesPerRow / 2);
                for (const auto& [a, b] : {std::pair{0, from}, std::pair{to, count}})
                    for (int i = a; i < b; ++i) {
                        const float left = KivHalfFloats::widen(halves[taps.first[i]]) * 255.0f;
                        into[i] = left + (KivHalfFloats::widen(halves[taps.second[i]]) * 255.0f - left) * taps.weight[i];
                    }
                row[slot] = ty;
                return into;
            }
            if (tip.half && tip.bytesPerPixel == 2 && hasAVX512) {
                scaledHalvesWithAVX512(halves, texels, taps.span);
            } else if (tip.half && tip.bytesPerPixel == 2) {
                KivHalfFloats::widenRow(halves, texels, std::size_t(taps.span));
                for (int k = 0; k < taps.span; ++k) texels[k] *= 255.0f;
            } else if (!tip.half && tip.bytesPerPixel == 1) {
                for (int k = 0; k < taps.span; ++k) texels[k] = float(texelRow[taps.start + k]);
            } else {
                for (int k = 0; k < taps.span; ++k) texels[k] = texel<true>(tip, taps.start + k, ty);
            }
            if (hasAVX512 && taps.inStep) {
                acrossFromTexelsInStep(texels + taps.first[0], texels + taps.second[0], taps.weight, count, into);
            } else if (hasAVX512 && taps.stepTo - taps.stepFrom >= kInStepAtLeast) {
                // The columns in step read where their texels lie, the few
                // either side (by the tip's edge) one by one, as the gathers would.
                const int from = taps.stepFrom, to = taps.stepTo;
                acrossFromTexelsInStep(texels + taps.first[from], texels + taps.second[from], taps.weight + from,
                                       to - from, into + from);
                for (const auto& [a, b] : {std::pair{0, from}, std::pair{to, count}})
                    for (int i = a; i < b; ++i) {
                        const float left = texels[taps.first[i]];
                        into[i] = left + (texels[taps.second[i]] - left) * taps.weight[i];
                    }
            } else if (hasAVX512) {
                acrossFromTexels(texels, taps.first, taps.second, taps.weight, count, into);
            } else {
                for (int i = 0; i < count; ++i) {
                    const float left = texels[taps.first[i]];
                    into[i] = left + (texels[taps.second[i]] - left) * taps.weight[i];
                }
            }
        } else {
            for (int i = 0; i < count; ++i) {
                const float left = texel<true>(tip, across[i].first, ty);
                into[i] = left + (texel<true>(tip, across[i].second, ty) - left) * across[i].weight;
            }
        }
        row[slot] = ty;
        return into;
    }
};

// The coverage of the pixels of a row of an upright dab whose columns take
// the rows' taps (pattern and flow applied), the bits filtered() gives; the
// pixels are the columns x0 + inside + i of row y.
[[gnu::always_inline]] inline void uprightCoverage(const KivDabRasterizer::Dab& dab, AcrossRows& rows,
                                                   const Tap& down, int x0, int inside, int y, float* coverage) {
    const int count = rows.count;
    const float* top = rows.of(dab.tip, down.first, down.second);
    const float* bottom = rows.of(dab.tip, down.second, down.first);
    const float weight = down.weight;
    const float flow = dab.flow;
    if (!patternedDab(dab)) {
        // One pass, each coverage's operations in the order of the three below.
        for (int i = 0; i < count; ++i)
            coverage[i] = (top[i] + (bottom[i] - top[i]) * weight) * (1.0f / 255.0f) * flow;
        return;
    }
    for (int i = 0; i < count; ++i) coverage[i] = (top[i] + (bottom[i] - top[i]) * weight) * (1.0f / 255.0f);
    for (int i = 0; i < count; ++i)
        coverage[i] = KivDabRasterizer::patternCoverage(dab.pattern, coverage[i], dab.documentX + x0 + (inside + i) + 0.5,
                                                        dab.documentY + y + 0.5);
    for (int i = 0; i < count; ++i) coverage[i] *= flow;
}

// The run [first, end) of a row's coverages from the first above 0 to the
// last: the pixels either side keep their bits, so they are left alone
// (most of a round tip's square is outside the disc near its top and bottom).
[[gnu::always_inline]] inline std::pair<int, int> coveredRun(const float* coverage, int count) {
    if (hasAVX512) return coveredRunWithAVX512(coverage, count);
    int first = 0, end = count;
    while (first < end && !(coverage[first] > 0.0f)) ++first;
    while (end > first && !(coverage[end - 1] > 0.0f)) --end;
    return {first, end};
}

// Whether the wet dab's quad and wet content are both upright.
inline bool uprightWet(const KivDabRasterizer::Dab& dab) {
    return dab.acrossY == 0.0 && dab.downX == 0.0 && dab.wet.sinAngle == 0.0f;
}

void wetChunkOf(const KivDabRasterizer::Dab& dab, const std::array<double, 4>& inverse, int x0, int count,
                WetChunk& chunk) {
    const auto [inside, past] = wetColumnsOnTheTip(dab, inverse, x0, count, chunk.across, chunk.wetColumn);
    chunk.inside = inside;
    chunk.past = past;
    if (inside >= past) return;
    if (hasAVX512) {
        wetSpanWithAVX512(chunk);
    } else {
        const auto [lowest, highest] = std::minmax_element(chunk.wetColumn + inside, chunk.wetColumn + past);
        chunk.wetFirst = *lowest;
        chunk.wetSpan = *highest - *lowest + 1;
        chunk.consecutive = true;
        for (int i = inside; i < past; ++i) {
            chunk.wetOffset[i] = (chunk.wetColumn[i] - chunk.wetFirst) * 4;
            chunk.consecutive =
                chunk.consecutive && (i == inside || chunk.wetColumn[i] == chunk.wetColumn[i - 1] + 1);
        }
    }
    chunk.taps.set(chunk.across + inside, past - inside);
}

// The chunk of columns from x0 of a dab laid over the columns [left, right):
// the one worked out before, from `chunks` (one for every kChunk columns
// from left), else worked out now into `own`.
[[gnu::always_inline]] inline const WetChunk& chunkAt(const KivDabRasterizer::Dab& dab,
                                                     const std::array<double, 4>& inverse, int left, int right, int x0,
                                                     const WetChunk* chunks, WetChunk& own) {
    if (chunks) return chunks[(x0 - left) / kChunk];
    wetChunkOf(dab, inverse, x0, std::min(kChunk, right - x0), own);
    return own;
}

// A wet dab over any quad: every covered pixel's place on the tip found on its
// own, as the program's interpolated coordinate; pixels of no coverage keep
// their bits.
template <int64_t Format>
[[gnu::always_inline]] inline void layTurnedWetRows(const KivDabRasterizer::Dab& dab,
                                                    const KivDabRasterizer::Target& target,
                                                    const std::array<double, 4>& inverse, int left, int right,
                                                    int first, int end) {
    const bool patterned = patternedDab(dab);
    alignas(64) float pixels[kChunk * 4];
    for (int y = first; y < end; ++y) {
        uint8_t* row = target.pixels + std::ptrdiff_t(y) * target.bytesPerRow;
        const double ry = y + 0.5 - dab.originY;
        for (int x0 = left; x0 < right; x0 += kChunk) {
            const int count = std::min(kChunk, right - x0);
            uint8_t* run = row + std::ptrdiff_t(x0) * Pixels<Format>::kBytes;
            bool loaded = false;
            for (int i = 0; i < count; ++i) {
                const double rx = x0 + i + 0.5 - dab.originX;
                const double u = inverse[0] * rx + inverse[1] * ry, v = inverse[2] * rx + inverse[3] * ry;
                if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
                float t = sampleOf<true>(dab.tip, float(u), float(v));
                if (patterned)
                    t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x0 + i + 0.5,
                                                          dab.documentY + y + 0.5);
                t *= dab.flow;
                if (t <= 0.0f) continue;
                if (!loaded) {
                    Pixels<Format>::loadRun(run, pixels, count);
                    loaded = true;
                }
                int wx = 0, wy = 0;
                wetPlace(dab.wet, float(u), float(v), wx, wy);
                float w[4];
                wetTexel(dab.wet, wx, wy, w);
                wetPixel(dab, t, w, pixels + std::ptrdiff_t(i) * 4);
            }
            if (loaded) Pixels<Format>::storeRun(run, pixels, count);
        }
    }
}

// Where an upright wet dab's rows lie on its tip and its wet content, from
// the dab's terms copied out once a call: read from the dab, each row would
// load them again (the loops write pixels through byte pointers, which may
// alias it). The operations are those of the per-pixel loop, in its order.
struct UprightRows {
    double scale, originY;
    int tipHeight, wetHeight;
    bool nearest;
    float wetCos, wetScaleY;

    UprightRows(const KivDabRasterizer::Dab& dab, const std::array<double, 4>& inverse)
        : scale(inverse[3]), originY(dab.originY), tipHeight(dab.tip.height), wetHeight(dab.wet.height),
          nearest(dab.tip.nearest), wetCos(dab.wet.cosAngle), wetScaleY(dab.wet.scaleY) {}

    // Row y's place down the tip: off it below 0 or from 1 on.
    double placeOf(int y) const { return scale * (y + 0.5 - originY); }
    Tap downAt(double v) const { return tapOf(float(v), tipHeight, nearest); }
    int wetRowAt(double v) const { return wetIndex(wetCos * ((float(v) - 0.5f) * wetScaleY) + 0.5f, wetHeight); }
};

// A wet dab whose quad and wet content are both upright: the tip's taps and
// the wet content's column hang on the pixel's column alone, its row's on its
// row alone, so each is found once (the places the per-pixel loop finds: its
// terms of the other axis are zeros).
template <int64_t Format>
[[gnu::always_inline]] inline void layUprightWetRows(const KivDabRasterizer::Dab& dab,
                                                     const KivDabRasterizer::Target& target,
                                                     const std::array<double, 4>& inverse, int left, int right,
                                                     int first, int end, const WetChunk* chunks) {
    const KivDabRasterizer::Plane& tip = dab.tip;
    const KivDabRasterizer::WetContent& wet = dab.wet;
    const bool patterned = patternedDab(dab);
    const UprightRows places(dab, inverse);
    uint8_t* const targetPixels = target.pixels;
    const uint8_t* const wetPixels = wet.pixels;
    const int targetBytesPerRow = target.bytesPerRow, wetBytesPerRow = wet.bytesPerRow;
    alignas(64) float pixels[kChunk * 4];
    // The wet content's columns under a run, widened once a row (a run reads
    // at most a little more than its own width of them unless the dab is
    // larger than the wet content, which then widens pixel by pixel).
    constexpr int kWetSpan = kChunk + 2;
    alignas(64) float wetRun[kWetSpan * 4];
    alignas(64) float coverage[kChunk];
    WetChunk own;
    for (int x0 = left; x0 < right; x0 += kChunk) {
        const WetChunk& chunk = chunkAt(dab, inverse, left, right, x0, chunks, own);
        const int inside = chunk.inside, past = chunk.past;
        if (inside >= past) continue;
        const Tap* const across = chunk.across;
        const int* const wetColumn = chunk.wetColumn;
        const int* const wetOffset = chunk.wetOffset;
        const int wetFirst = chunk.wetFirst, wetSpan = chunk.wetSpan;
        const bool consecutive = chunk.consecutive;
        const bool widenRuns = wet.half && wetSpan <= kWetSpan;
        // A smudge that lays no paint takes two pixels a vector step where the
        // processor can (four with AVX-512), its coverage found a row at a time.
        const bool vectorRuns = widenRuns && hasAVX2 && wet.smudges && !(wet.paintLoad > 0.0f);
        // Read only where the runs are vectors (constructing it costs nothing).
        AcrossRows acrossRows(chunk.taps, across + inside);
        for (int y = first; y < end; ++y) {
            const double v = places.placeOf(y);
            if (v < 0 || v >= 1) continue;
            const Tap down = places.downAt(v);
            const int wetRow = places.wetRowAt(v);
            uint8_t* run = targetPixels + std::ptrdiff_t(y) * targetBytesPerRow +
                           std::ptrdiff_t(x0 + inside) * Pixels<Format>::kBytes;
            const uint8_t* wetHalves = wetPixels + std::ptrdiff_t(wetRow) * wetBytesPerRow + std::ptrdiff_t(wetFirst) * 8;
            if constexpr (Format == KivPixelFormat::RGBAHalf) {
                // Half floats both: the pixels and the wet content are widened in the vectors.
                if (vectorRuns && hasAVX512) {
                    uprightCoverage(dab, acrossRows, down, x0, inside, y, coverage);
                    const auto [from, to] = coveredRun(coverage, past - inside);
                    if (from < to && consecutive)
                        smudgeHalfRunSixteen(run + std::ptrdiff_t(from) * 8,
                                             wetHalves + std::ptrdiff_t(wetOffset[inside + from]) * 2, coverage + from,
                                             to - from, targetBytesPerRow, wetBytesPerRow);
                    else if (from < to)
                        smudgeHalfRunFour(run + std::ptrdiff_t(from) * 8, wetHalves, wetOffset + inside + from,
                                          coverage + from, to - from, consecutive);
                    continue;
                }
            }
            Pixels<Format>::loadRun(run, pixels, past - inside);
            if (widenRuns) KivDabPixels<KivPixelFormat::RGBAHalf>::loadRun(wetHalves, wetRun, wetSpan);
            if (vectorRuns) {
                uprightCoverage(dab, acrossRows, down, x0, inside, y, coverage);
                if (hasAVX512)
                    smudgeRunFour(pixels, wetRun, wetOffset + inside, coverage, past - inside, consecutive);
                else
                    smudgeRun(dab, pixels, wetRun, wetOffset + inside, coverage, past - inside);
                Pixels<Format>::storeRun(run, pixels, past - inside);
                continue;
            }
            for (int i = inside; i < past; ++i) {
                float t = filtered<true>(tip, across[i], down);
                if (patterned)
                    t = KivDabRasterizer::patternCoverage(dab.pattern, t, dab.documentX + x0 + i + 0.5,
                                                          dab.documentY + y + 0.5);
                t *= dab.flow;
                if (t <= 0.0f) continue;
                if (widenRuns) {
                    wetPixel(dab, t, wetRun + std::ptrdiff_t(wetColumn[i] - wetFirst) * 4,
                             pixels + std::ptrdiff_t(i - inside) * 4);
                } else {
                    float w[4];
                    wetTexel(wet, wetColumn[i], wetRow, w);
                    wetPixel(dab, t, w, pixels + std::ptrdiff_t(i - inside) * 4);
                }
            }
            Pixels<Format>::storeRun(run, pixels, past - inside);
        }
    }
}

// A wet dab of the colour family (it does not smudge) whose quad and wet
// content are upright, four pixels a vector step: the tip's coverage and the
// wet content's columns found as layUprightWetRows finds them, the coverage a
// row at a time as the smudge's, and the wet texels under a run gathered in
// its order (read where they lie when they follow each other).
template <int64_t Format>
[[gnu::always_inline]] inline void layUprightPaintRows(const KivDabRasterizer::Dab& dab,
                                                       const KivDabRasterizer::Target& target,
                                                       const std::array<double, 4>& inverse, int left, int right,
                                                       int first, int end, const WetChunk* chunks) {
    const KivDabRasterizer::WetContent& wet = dab.wet;
    const UprightRows places(dab, inverse);
    uint8_t* const targetPixels = target.pixels;
    const uint8_t* const wetPixels = wet.pixels;
    const int targetBytesPerRow = target.bytesPerRow, wetBytesPerRow = wet.bytesPerRow;
    alignas(64) float pixels[kChunk * 4];
    alignas(64) float wetRun[(kChunk + 2) * 4];
    alignas(64) float wetTexels[kChunk * 4];
    alignas(64) float coverage[kChunk];
    WetChunk own;
    for (int x0 = left; x0 < right; x0 += kChunk) {
        const WetChunk& chunk = chunkAt(dab, inverse, left, right, x0, chunks, own);
        const int inside = chunk.inside, past = chunk.past;
        if (inside >= past) continue;
        const int* const wetColumn = chunk.wetColumn;
        const int count = past - inside;
        const int wetFirst = chunk.wetFirst, wetSpan = chunk.wetSpan;
        // Half floats over little more than the run's width are widened a row
        // at once (read in place where the pixels' texels follow each other);
        // else each pixel's texel is taken in its own turn.
        const bool widened = wet.half && wetSpan <= kChunk + 2;
        const bool inPlace = widened && chunk.consecutive;
        AcrossRows rows(chunk.taps, chunk.across + inside);
        for (int y = first; y < end; ++y) {
            const double v = places.placeOf(y);
            if (v < 0 || v >= 1) continue;
            const int wetRow = places.wetRowAt(v);
            uprightCoverage(dab, rows, places.downAt(v), x0, inside, y, coverage);
            uint8_t* run = targetPixels + std::ptrdiff_t(y) * targetBytesPerRow +
                           std::ptrdiff_t(x0 + inside) * Pixels<Format>::kBytes;
            const uint8_t* wetHalves =
                widened ? wetPixels + std::ptrdiff_t(wetRow) * wetBytesPerRow + std::ptrdiff_t(wetFirst) * 8 : nullptr;
            if constexpr (Format == KivPixelFormat::RGBAHalf) {
                // Half floats both, read where they lie.
                if (inPlace) {
                    const auto [from, to] = coveredRun(coverage, count);
                    if (from < to)
                        paintHalfRunSixteen(dab, run + std::ptrdiff_t(from) * 8, wetHalves + std::ptrdiff_t(from) * 8,
                                            coverage + from, to - from, targetBytesPerRow, wetBytesPerRow);
                    continue;
                }
            }
            if (widened) KivDabPixels<KivPixelFormat::RGBAHalf>::loadRun(wetHalves, wetRun, wetSpan);
            for (int i = 0; !inPlace && i < count; ++i) {
                float* texel = wetTexels + std::ptrdiff_t(i) * 4;
                if (widened)
                    std::memcpy(texel, wetRun + std::ptrdiff_t(wetColumn[inside + i] - wetFirst) * 4, 4 * sizeof(float));
                else
                    wetTexel(wet, wetColumn[inside + i], wetRow, texel);
            }
            Pixels<Format>::loadRun(run, pixels, count);
            paintRunFour(dab, pixels, inPlace ? wetRun : wetTexels, coverage, count);
            Pixels<Format>::storeRun(run, pixels, count);
        }
    }
}

template <int64_t Format>
[[gnu::always_inline]] inline void layWetRows(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target,
                                              const std::array<double, 4>& inverse, int left, int right, int first,
                                              int end, const WetChunk* chunks) {
    if (uprightWet(dab) && !dab.wet.smudges && hasAVX512)
        layUprightPaintRows<Format>(dab, target, inverse, left, right, first, end, chunks);
    else if (uprightWet(dab))
        layUprightWetRows<Format>(dab, target, inverse, left, right, first, end, chunks);
    else
        layTurnedWetRows<Format>(dab, target, inverse, left, right, first, end);
}

// Each accumulation its own loops.
template <int64_t Format>
[[gnu::always_inline]] inline void layRows(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target,
                                           const std::array<double, 4>& inverse, int left, int right, int first,
                                           int end, WidenedTip* kept) {
    switch (dab.accumulation) {
    case Accumulation::Mono:
        layMonoRows<Format, Accumulation::Mono>(dab, target, inverse, left, right, first, end, kept);
        break;
    case Accumulation::MonoNudged:
        layMonoRows<Format, Accumulation::MonoNudged>(dab, target, inverse, left, right, first, end, kept);
        break;
    case Accumulation::Blended:
        layRowsWith<Format>(dab, target, inverse, left, right, first, end,
                            Accumulator<Accumulation::Blended, false, false>{dab}, kept);
        break;
    case Accumulation::BlendedRed:
        layRowsWith<Format>(dab, target, inverse, left, right, first, end,
                            Accumulator<Accumulation::BlendedRed, false, false>{dab}, kept);
        break;
    case Accumulation::Wet:
        // Laid by layWetInto.
        break;
    }
}

// The loops for the widest vectors the processor has.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void layInto(
    const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target, const std::array<double, 4>& inverse,
    int left, int right, int first, int end, WidenedTip* kept) {
    switch (target.format) {
    case KivPixelFormat::RGBAHalf:
        layRows<KivPixelFormat::RGBAHalf>(dab, target, inverse, left, right, first, end, kept);
        break;
    case KivPixelFormat::RGBA8:
        layRows<KivPixelFormat::RGBA8>(dab, target, inverse, left, right, first, end, kept);
        break;
    case KivPixelFormat::OneComponent8:
        layRows<KivPixelFormat::OneComponent8>(dab, target, inverse, left, right, first, end, kept);
        break;
    default: break;
    }
}

// The wet loops for the widest vectors the processor has, reading the chunks
// of columns worked out before where given.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void layWetInto(
    const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target, const std::array<double, 4>& inverse,
    int left, int right, int first, int end, const WetChunk* chunks) {
    if (target.format == KivPixelFormat::RGBAHalf)
        layWetRows<KivPixelFormat::RGBAHalf>(dab, target, inverse, left, right, first, end, chunks);
    else if (target.format == KivPixelFormat::RGBA8)
        layWetRows<KivPixelFormat::RGBA8>(dab, target, inverse, left, right, first, end, chunks);
}

// The corners' bounding box in target pixels: [left, right) × [top, bottom).
std::array<int, 4> boundsOf(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target) {
    const double xs[4] = {dab.originX, dab.originX + dab.acrossX, dab.originX + dab.downX,
                          dab.originX + dab.acrossX + dab.downX};
    const double ys[4] = {dab.originY, dab.originY + dab.acrossY, dab.originY + dab.downY,
                          dab.originY + dab.acrossY + dab.downY};
    const auto clampTo = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    return {clampTo(std::floor(*std::min_element(xs, xs + 4)), target.width),
            clampTo(std::ceil(*std::max_element(xs, xs + 4)), target.width),
            clampTo(std::floor(*std::min_element(ys, ys + 4)), target.height),
            clampTo(std::ceil(*std::max_element(ys, ys + 4)), target.height)};
}

}  // namespace

std::pair<int, int> KivDabRasterizer::rowsOf(const Dab& dab, const Target& target) {
    const auto bounds = boundsOf(dab, target);
    return {bounds[2], bounds[3]};
}

// What an upright wet dab laid into a target works out once for all its
// rows: a chunk for every kChunk columns of its bounds across the target.
struct KivDabRasterizer::WetColumns {
    int left = 0, right = 0;
    std::vector<WetChunk> chunks;
    // What the chunks hang on besides the bounds: the same for a dab moved
    // up or down (over a tile under another), whose columns are then these.
    double originX = 0, across = 0;
    int tipWidth = 0, wetWidth = 0;
    bool nearest = false;
    float wetCos = 0, wetScale = 0;

    // Those of the dab over the columns [left, right), its inverse's first term `across`.
    void setFrom(const Dab& dab, double inverseAcross, int from, int to) {
        left = from;
        right = to;
        originX = dab.originX;
        across = inverseAcross;
        tipWidth = dab.tip.width;
        wetWidth = dab.wet.width;
        nearest = dab.tip.nearest;
        wetCos = dab.wet.cosAngle;
        wetScale = dab.wet.scaleX;
    }

    bool sameAs(const WetColumns& other) const {
        return left == other.left && right == other.right && originX == other.originX && across == other.across &&
               tipWidth == other.tipWidth && wetWidth == other.wetWidth && nearest == other.nearest &&
               wetCos == other.wetCos && wetScale == other.wetScale;
    }

    // The same for columns the same as others (sameAs), zeros of either sign
    // taken as one; mostly another for others.
    uint64_t key() const {
        uint64_t key = 0;
        const auto mix = [&](uint64_t value) {
            key = (key ^ value) * 0x9E3779B97F4A7C15ull;
            key ^= key >> 29;
        };
        mix(std::bit_cast<uint64_t>(originX + 0.0));
        mix(std::bit_cast<uint64_t>(across + 0.0));
        mix(uint64_t(uint32_t(left)) << 32 | uint32_t(right));
        mix(uint64_t(uint32_t(tipWidth)) << 32 | uint32_t(wetWidth));
        mix(uint64_t(std::bit_cast<uint32_t>(wetCos + 0.0f)) << 32 | std::bit_cast<uint32_t>(wetScale + 0.0f));
        mix(nearest ? 1 : 0);
        return key;
    }

    // Works out the chunks of the dab over the columns [left, right), setFrom's.
    void findChunks(const Dab& dab, const std::array<double, 4>& inverse) {
        chunks.resize(std::size_t((right - left + kChunk - 1) / kChunk));
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const int x0 = left + int(c) * kChunk;
            wetChunkOf(dab, inverse, x0, std::min(kChunk, right - x0), chunks[c]);
        }
    }
};

namespace {

// lay() with the tip's rows kept in `kept` (null: none kept) for the dry loops.
void layDab(const KivDabRasterizer::Dab& dab, const KivDabRasterizer::Target& target,
            const KivDabRasterizer::WetColumns* columns, int first, int end, WidenedTip* kept) {
    using WetColumns = KivDabRasterizer::WetColumns;
    if (!target.pixels || !dab.tip.pixels || !KivDabRasterizer::laysInto(target.format)) return;
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    if (std::abs(det) < 1e-12) return;
    // From a point relative to the origin to its place (u, v) on the tip.
    const std::array<double, 4> inverse = {dab.downY / det, -dab.downX / det, -dab.acrossY / det, dab.acrossX / det};
    const auto bounds = boundsOf(dab, target);
    first = std::max(first, bounds[2]);
    end = std::min(end, bounds[3]);
    if (bounds[0] >= bounds[1] || first >= end) return;
    if (dab.accumulation != Accumulation::Wet) {
        layInto(dab, target, inverse, bounds[0], bounds[1], first, end, kept);
        return;
    }
    // Columns worked out for others (another dab, a target of another width) are not read.
    bool columnsFit = columns && !columns->chunks.empty() && uprightWet(dab);
    if (columnsFit) {
        WetColumns these;
        these.setFrom(dab, inverse[0], bounds[0], bounds[1]);
        columnsFit = columns->sameAs(these);
    }
    layWetInto(dab, target, inverse, bounds[0], bounds[1], first, end, columnsFit ? columns->chunks.data() : nullptr);
}

}  // namespace

void KivDabRasterizer::lay(const Dab& dab, const Target& target, int first, int end) {
    layDab(dab, target, nullptr, first, end, nullptr);
}

void KivDabRasterizer::lay(const Dab& dab, const Target& target, const WetColumns* columns, int first, int end) {
    layDab(dab, target, columns, first, end, nullptr);
}

void KivDabRasterizer::lay(const std::vector<Dab>& dabs, const Target& target, int first, int end) {
    WidenedTip kept;
    for (const Dab& dab : dabs) layDab(dab, target, nullptr, first, end, &kept);
}

KivDabRasterizer::WetColumnsStore::WetColumnsStore() = default;

KivDabRasterizer::WetColumnsStore::~WetColumnsStore() = default;

const KivDabRasterizer::WetColumns* KivDabRasterizer::WetColumnsStore::of(const Dab& dab, const Target& target) {
    if (dab.accumulation != Accumulation::Wet || !uprightWet(dab) || !target.pixels || !dab.tip.pixels ||
        !laysInto(target.format))
        return nullptr;
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    if (std::abs(det) < 1e-12) return nullptr;
    // lay()'s inverse, of which the columns take the first term.
    const std::array<double, 4> inverse = {dab.downY / det, -dab.downX / det, -dab.acrossY / det, dab.acrossX / det};
    const auto bounds = boundsOf(dab, target);
    if (bounds[0] >= bounds[1] || bounds[2] >= bounds[3]) return nullptr;
    // Set up as the next to be made, but made only where none made before is the same.
    if (used_ == made_.size()) made_.push_back(std::make_unique<WetColumns>());
    keys_.resize(made_.size());
    WetColumns& columns = *made_[used_];
    columns.setFrom(dab, inverse[0], bounds[0], bounds[1]);
    const uint64_t key = columns.key();
    for (std::size_t i = 0; i < used_; ++i)
        if (keys_[i] == key && made_[i]->sameAs(columns)) return made_[i].get();
    columns.findChunks(dab, inverse);
    keys_[used_++] = key;
    return &columns;
}

std::optional<std::pair<int, int>> KivDabRasterizer::wetRowsOf(const Dab& dab, const Target& target, int first,
                                                               int end) {
    return WetRows(dab, target).of(first, end);
}

KivDabRasterizer::WetRows::WetRows(const Dab& dab, const Target& target) {
    if (dab.accumulation != Accumulation::Wet) return;
    // The rows the upright loops (layUprightWetRows, layUprightPaintRows) read, found as they find them.
    turned_ = !uprightWet(dab);
    if (turned_) return;
    const double det = dab.acrossX * dab.downY - dab.acrossY * dab.downX;
    const auto bounds = boundsOf(dab, target);
    if (std::abs(det) < 1e-12 || bounds[0] >= bounds[1] || bounds[2] >= bounds[3]) return;
    down_ = dab.acrossX / det;
    originY_ = dab.originY;
    cosAngle_ = dab.wet.cosAngle;
    scaleY_ = dab.wet.scaleY;
    wetHeight_ = dab.wet.height;
    const auto onTheTip = [&](int y) {
        const double v = down_ * (y + 0.5 - originY_);
        return v >= 0 && v < 1;
    };
    // Each step from a row to its place on the tip (the sum, the product)
    // keeps the order of the rows or turns it round, so the rows on the tip
    // run unbroken: a run of rows holds those of them between its ends.
    int top = bounds[2], bottom = bounds[3] - 1;
    while (top <= bottom && !onTheTip(top)) ++top;
    while (bottom > top && !onTheTip(bottom)) --bottom;
    top_ = top;
    bottom_ = bottom;
}

std::optional<std::pair<int, int>> KivDabRasterizer::WetRows::of(int first, int end) const {
    if (turned_) return std::nullopt;
    const int top = std::max(first, top_), bottom = std::min(end - 1, bottom_);
    if (top > bottom) return std::pair{0, 0};
    // Each step from a row to its wet row (the place on the tip, its rounding
    // to single precision, the sums and the rounding down) keeps the order of
    // the rows or turns it round, so their wet rows are bounded by those of
    // the first and the last of them.
    const auto wetRow = [&](int y) {
        const double v = down_ * (y + 0.5 - originY_);
        return wetIndex(cosAngle_ * ((float(v) - 0.5f) * scaleY_) + 0.5f, wetHeight_);
    };
    const int upper = wetRow(top), lower = wetRow(bottom);
    return std::pair{std::min(upper, lower), std::max(upper, lower) + 1};
}
float KivDabRasterizer::sample(const Plane& plane, float u, float v) { return sampleOf(plane, u, v); }

float KivDabRasterizer::patternCoverage(const Pattern& pattern, float c, double x, double y) {
    if (pattern.width < 1) return c;
    float px = float(x), py = float(y);
    if (pattern.scale > 1.0f) {
        px += (pattern.scale - 1.0f) / 2.0f;
        py += (pattern.scale - 1.0f) / 2.0f;
    }
    const float qx = glslMod(px / pattern.scale, float(pattern.width - 2));
    const float qy = glslMod(py / pattern.scale, float(pattern.height - 2));
    float v = sample(pattern.plane, (qx + 1.0f) / float(pattern.width), (qy + 1.0f) / float(pattern.height));
    const float k = pattern.contrastSlant;
    if (k < 1.0f) {
        v = clamp01((v - 0.5f) * k + 0.5f);
        v = clamp01(v + pattern.brightness);
    } else {
        v = clamp01(v + pattern.brightness);
        v = clamp01((v - 0.5f) * k + 0.5f);
    }
    if (pattern.invert) v = 1.0f - v;
    const float o = pattern.opacity;
    const float darkened = 1.0f - (1.0f - v) * o;
    constexpr float margin = 6.0f / 255.0f;
    switch (pattern.blending) {
    case 22: return std::max(0.0f, c - v * o);
    case 3: return std::min(c, darkened);
    case 13: return std::floor(c + 0.5f) < 0.5f ? 2.0f * c * darkened : 1.0f - 2.0f * (1.0f - c) * (1.0f - darkened);
    case 5: return std::max(0.0f, 1.0f - (1.0f - c) / (margin + (1.0f - margin) * darkened));
    case 10: return std::min(1.0f, c / (1.0f - v * o * (1.0f - margin)));
    case 6: return std::max(0.0f, darkened + c - 1.0f);
    case 19: return clamp01((c + 0.7f * (v * o - 1.0f)) / (1.0f - 0.7f));
    case 29: return clamp01(std::max(c * 12.0f * o * (1.0f - v), c * 12.0f * o - v));
    case 30: return clamp01(c * 12.0f * o - v);
    default: return c * darkened;
    }
}
