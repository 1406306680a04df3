// The merge of a stroke into its layer on the CPU: the rows of any pair of
// formats, the Normal merge's shortcuts over clear bottoms, and the merges
// the graph's operations ask for. The vector kernels are in
// KivDabMergeAVX2.h and KivDabMergeAVX512.h.
#include "engine/graph/KivDabRasterizer.h"

#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivDabMergeAVX2.h"
#include "engine/graph/KivDabMergePixel.h"
#include "engine/graph/KivInputRows.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/CRandom.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace kivdab;

// The Normal merge without dither or locked alpha over a bottom of zeros, for
// bytes out: each pixel the top's colour with its coverage k = alpha × opacity
// as alpha where k is positive and finite, else no colour with k as alpha. It
// is mergeNormalRun's arithmetic over zeros, step by step: a = 0 + (1 − 0)·k =
// k, so f = k / k = 1 and 0 + (t − 0)·1 = t; where f is 0 (k not positive) the
// colour is 0 + t·0, which stores as byte 0 (a NaN too), and where k is
// infinite f and the colour are NaN, byte 0 again. The same bytes then,
// without reading the bottom or dividing.
[[gnu::always_inline]] inline void mergeNormalOverClear(float opacity, const float* __restrict t,
                                                        float* __restrict o, int count) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i) {
        const float* p = t + std::ptrdiff_t(i) * 4;
        float* q = o + std::ptrdiff_t(i) * 4;
        const float k = p[3] * opacity;
        const bool coloured = k > 0.0f && k <= kLargest;
        q[0] = coloured ? p[0] : 0.0f;
        q[1] = coloured ? p[1] : 0.0f;
        q[2] = coloured ? p[2] : 0.0f;
        q[3] = k;
    }
}

// The templates below are inlined into each build of mergeAll, so that the
// pixel arithmetic uses the vectors of that build; half floats convert a run of
// pixels at a time.
template <int64_t Bottom, int64_t Top, int64_t Out>
[[gnu::always_inline]] inline void mergeRows(const KivDabRasterizer::Merge& pass,
                                             const KivDabRasterizer::Target& bottom,
                                             const KivDabRasterizer::Target& top,
                                             const KivDabRasterizer::Target& output, int left, int right, int first,
                                             int end) {
    const bool copiesSingle = pass.kind == KivDabRasterizer::MergeKind::Single && pass.opacity == 1.0f &&
                              !pass.forceOpaqueTop && !pass.opaqueResult;
    // The Normal merge without dither takes two pixels a vector step where the processor can.
    const bool normalRuns =
        processorHasAVX2 && pass.kind == KivDabRasterizer::MergeKind::Normal && !(pass.ditherStrength > 0.1f);
    // A plain bottom of zeros (one row read by every row): the Normal merge into bytes has a shorter form.
    bool overClear = false;
    if constexpr (Out == KivPixelFormat::RGBA8) {
        const uint8_t* const row = bottom.pixels + std::ptrdiff_t(left) * Pixels<Bottom>::kBytes;
        const std::size_t bytes = std::size_t(right - left) * Pixels<Bottom>::kBytes;
        overClear = pass.kind == KivDabRasterizer::MergeKind::Normal && !pass.lockAlpha &&
                    !(pass.ditherStrength > 0.1f) && bottom.bytesPerRow == 0 &&
                    (bottom.pixels == zeroRow() ||
                     std::all_of(row, row + bytes, [](uint8_t byte) { return byte == 0; }));
    }
    // The hash of every column's coordinate, shared by the rows, and the noise of the row being merged.
    std::vector<float> columnHashes, rowNoise;
    // Where the rows' noise is no quicker worked out whole, only the pixels dithered ask for theirs.
    const bool noiseByRows = KivDitherNoise::rowsAtOnce();
    const bool ditheredRuns = noiseByRows && hasAVX512 && pass.kind == KivDabRasterizer::MergeKind::Normal &&
                              pass.ditherStrength > 0.1f;
    if (pass.ditherStrength > 0.1f) {
        columnHashes.resize(std::size_t(right - left));
        if (noiseByRows) rowNoise.resize(columnHashes.size());
        for (int x = left; x < right; ++x)
            columnHashes[std::size_t(x - left)] = noiseHash(pass.u0 + float(x) * pass.du, pass.ditherSeed);
    }
    // Half floats over a clear bottom into bytes, where the processor has
    // AVX-512: every row in one call.
    if constexpr (Top == KivPixelFormat::RGBAHalf && Out == KivPixelFormat::RGBA8) {
        if (overClear && hasAVX512 && hasFMA) {
            const uint8_t* const over =
                top.pixels + std::ptrdiff_t(first - top.firstRow) * top.bytesPerRow + std::ptrdiff_t(left) * 8;
            uint8_t* const to =
                output.pixels + std::ptrdiff_t(first - output.firstRow) * output.bytesPerRow + std::ptrdiff_t(left) * 4;
            (pass.opacity == 1.0f ? mergeHalvesOverClearBySixteens<true> : mergeHalvesOverClearBySixteens<false>)(
                pass.opacity, over, top.bytesPerRow, to, output.bytesPerRow, right - left, end - first);
            return;
        }
    }
    // The Normal merge of half floats over bytes into bytes, where the
    // processor has AVX-512: every row in one call too.
    if constexpr (Bottom == KivPixelFormat::RGBA8 && Top == KivPixelFormat::RGBAHalf && Out == KivPixelFormat::RGBA8) {
        if (normalRuns && hasAVX512 && !overClear) {
            const uint8_t* const under =
                bottom.pixels + std::ptrdiff_t(first - bottom.firstRow) * bottom.bytesPerRow + std::ptrdiff_t(left) * 4;
            const uint8_t* const over =
                top.pixels + std::ptrdiff_t(first - top.firstRow) * top.bytesPerRow + std::ptrdiff_t(left) * 8;
            uint8_t* const to =
                output.pixels + std::ptrdiff_t(first - output.firstRow) * output.bytesPerRow + std::ptrdiff_t(left) * 4;
            (pass.lockAlpha ? mergeHalvesOverBytesBySixteens<true> : mergeHalvesOverBytesBySixteens<false>)(
                pass.opacity, under, bottom.bytesPerRow, over, top.bytesPerRow, to, output.bytesPerRow, right - left,
                end - first);
            return;
        }
    }
    for (int y = first; y < end; ++y) {
        const uint8_t* under = bottom.pixels + std::ptrdiff_t(y - bottom.firstRow) * bottom.bytesPerRow;
        const uint8_t* over = top.pixels + std::ptrdiff_t(y - top.firstRow) * top.bytesPerRow;
        uint8_t* to = output.pixels + std::ptrdiff_t(y - output.firstRow) * output.bytesPerRow;
        // Over a clear layer the stroke's next row is fetched while this one is
        // merged: its rows lie a tile's width apart, beyond the processor's own
        // prefetching, and those laid by the pool's helpers come from their caches.
        if (overClear && y + 1 < end) {
            const uint8_t* const next = over + top.bytesPerRow;
            for (std::ptrdiff_t at = std::ptrdiff_t(left) * Pixels<Top>::kBytes;
                 at < std::ptrdiff_t(right) * Pixels<Top>::kBytes; at += 64)
                __builtin_prefetch(next + at, 0, 3);
        }
        if constexpr (Top == KivPixelFormat::RGBA8 && Out == KivPixelFormat::RGBA8) {
            // A single pass at full opacity gives every channel back as it
            // was, and a byte comes back from its float as the same byte.
            if (copiesSingle) {
                std::memmove(to + std::ptrdiff_t(left) * 4, over + std::ptrdiff_t(left) * 4,
                             std::size_t(right - left) * 4);
                continue;
            }
        }
        const float rowHash = columnHashes.empty() ? 0.0f : noiseHash(pass.v0 + float(y) * pass.dv, pass.ditherSeed);
        if (!rowNoise.empty()) KivDitherNoise::row(columnHashes.data(), rowHash, rowNoise.data(), right - left);
        alignas(64) float b[kChunk * 4], t[kChunk * 4], o[kChunk * 4];
        // The pixels [x0, x0 + count), count at most kChunk.
        // Inlined, so that it is built for each processor mergeAll is.
        const auto blend = [&](int x0, int count) __attribute__((always_inline)) {
            if (overClear) {
                if constexpr (Top == KivPixelFormat::RGBAHalf) {
                    // (With AVX-512 and FMA the rows went by sixteens above.)
                    if (hasAVX512 || processorHasF16C) {
                        mergeHalvesOverClear(pass.opacity, over + std::ptrdiff_t(x0) * 8, to + std::ptrdiff_t(x0) * 4,
                                             count);
                        return;
                    }
                }
                Pixels<Top>::loadRun(over + std::ptrdiff_t(x0) * Pixels<Top>::kBytes, t, count);
                mergeNormalOverClear(pass.opacity, t, o, count);
                Pixels<Out>::storeRun(to + std::ptrdiff_t(x0) * Pixels<Out>::kBytes, o, count);
                return;
            }
            Pixels<Bottom>::loadRun(under + std::ptrdiff_t(x0) * Pixels<Bottom>::kBytes, b, count);
            Pixels<Top>::loadRun(over + std::ptrdiff_t(x0) * Pixels<Top>::kBytes, t, count);
            if (normalRuns) {
                mergeNormalRun(pass, b, t, o, count);
                Pixels<Out>::storeRun(to + std::ptrdiff_t(x0) * Pixels<Out>::kBytes, o, count);
                return;
            }
            // With the row's noise at hand, the dithered Normal merge goes by vectors.
            const int merged =
                ditheredRuns ? mergeNormalQuads<true>(pass, b, t, rowNoise.data() + (x0 - left), o, count) : 0;
            for (int i = merged; i < count; ++i) {
                const std::ptrdiff_t at = std::ptrdiff_t(i) * 4;
                const std::size_t column = std::size_t(x0 + i - left);
                mergePixel(
                    pass, b + at, t + at,
                    [&] {
                        return noiseByRows ? rowNoise[column] : KivDitherNoise::noise(columnHashes[column], rowHash);
                    },
                    o + at);
            }
            Pixels<Out>::storeRun(to + std::ptrdiff_t(x0) * Pixels<Out>::kBytes, o, count);
        };
        if constexpr (Bottom == KivPixelFormat::RGBA8 && Top == KivPixelFormat::RGBA8 &&
                      Out == KivPixelFormat::RGBA8) {
            // Runs the arithmetic would give back unchanged are copied: under a
            // clear stroke pixel the layer's pixel, and where an opaque pixel
            // is laid over at full opacity without dither, the stroke's.
            const bool copiesClear = pass.kind == KivDabRasterizer::MergeKind::Normal ||
                                     pass.kind == KivDabRasterizer::MergeKind::Eraser;
            const bool copiesOpaque = pass.kind == KivDabRasterizer::MergeKind::Normal && !pass.lockAlpha &&
                                      pass.opacity == 1.0f && pass.ditherStrength <= 0.1f;
            const auto alphaAt = [&](int x) { return over[std::ptrdiff_t(x) * 4 + 3]; };
            const auto copied = [&](int x) {
                return (alphaAt(x) == 0 && copiesClear) || (alphaAt(x) == 255 && copiesOpaque);
            };
            for (int x = left; x < right;) {
                const bool copy = copied(x);
                int runEnd = x + 1;
                while (runEnd < right && runEnd - x < kChunk && copied(runEnd) == copy &&
                       (!copy || alphaAt(runEnd) == alphaAt(x)))
                    ++runEnd;
                if (!copy)
                    blend(x, runEnd - x);
                else
                    std::memmove(to + std::ptrdiff_t(x) * 4, (alphaAt(x) == 0 ? under : over) + std::ptrdiff_t(x) * 4,
                                 std::size_t(runEnd - x) * 4);
                x = runEnd;
            }
            continue;
        }
        for (int x0 = left; x0 < right; x0 += kChunk) blend(x0, std::min(kChunk, right - x0));
    }
}

template <int64_t Bottom, int64_t Top>
[[gnu::always_inline]] inline void mergeInto(const KivDabRasterizer::Merge& pass,
                                             const KivDabRasterizer::Target& bottom,
                                             const KivDabRasterizer::Target& top,
                                             const KivDabRasterizer::Target& output, int left, int right, int first,
                                             int end) {
    if (output.format == KivPixelFormat::RGBAHalf)
        mergeRows<Bottom, Top, KivPixelFormat::RGBAHalf>(pass, bottom, top, output, left, right, first, end);
    else
        mergeRows<Bottom, Top, KivPixelFormat::RGBA8>(pass, bottom, top, output, left, right, first, end);
}

template <int64_t Bottom>
[[gnu::always_inline]] inline void mergeOver(const KivDabRasterizer::Merge& pass,
                                             const KivDabRasterizer::Target& bottom,
                                             const KivDabRasterizer::Target& top,
                                             const KivDabRasterizer::Target& output, int left, int right, int first,
                                             int end) {
    if (top.format == KivPixelFormat::RGBAHalf)
        mergeInto<Bottom, KivPixelFormat::RGBAHalf>(pass, bottom, top, output, left, right, first, end);
    else
        mergeInto<Bottom, KivPixelFormat::RGBA8>(pass, bottom, top, output, left, right, first, end);
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void mergeAll(
    const KivDabRasterizer::Merge& pass, const KivDabRasterizer::Target& bottom, const KivDabRasterizer::Target& top,
    const KivDabRasterizer::Target& output, int left, int right, int first, int end) {
    if (bottom.format == KivPixelFormat::RGBAHalf)
        mergeOver<KivPixelFormat::RGBAHalf>(pass, bottom, top, output, left, right, first, end);
    else
        mergeOver<KivPixelFormat::RGBA8>(pass, bottom, top, output, left, right, first, end);
}

}  // namespace

void KivDabRasterizer::merge(const Merge& pass, const Target& bottom, const Target& top, const Target& output,
                             int left, int right, int first, int end) {
    if (!bottom.pixels || !top.pixels || !output.pixels) return;
    for (const Target* each : {&bottom, &top, &output})
        if (each->format != KivPixelFormat::RGBAHalf && each->format != KivPixelFormat::RGBA8) return;
    left = std::max(left, 0);
    right = std::min({right, bottom.width, top.width, output.width});
    first = std::max(first, 0);
    end = std::min({end, bottom.height, top.height, output.height});
    if (left >= right || first >= end) return;
    mergeAll(pass, bottom, top, output, left, right, first, end);
}

namespace {

// Rows of a storage for the merge: its RAM pixels where it has them (an input's
// also where they are kept besides it, `kept`), or the rows [first, end) in a
// band of their own, read back from its texture or filled with its plain
// colour. An input's plain colour is one row that every row reads.
struct MergeRows {
    KivDabRasterizer::Target target;
    std::unique_ptr<uint8_t[]> band;
    // The rows are the band's or the row of zeros below, not the storage's.
    [[nodiscard]] bool heldApart() const { return band || target.pixels == zeroRow(); }
};

enum class MergeRowsUse { Read, Write, Overwrite };

// An input read (`columns` its clip's [left, right)) from a texture reads back
// only those columns where it can, the rest of its band unwritten.
std::optional<MergeRows> mergeRowsOf(KivStorage2& storage, int first, int end, MergeRowsUse use,
                                     const KivOperation2::RAMPixelsLookup& kept = {},
                                     std::optional<std::pair<int, int>> columns = std::nullopt) {
    MergeRows rows;
    rows.target = {storage.data8(), storage.width(), storage.height(), storage.bytesPerRow(), storage.format()};
    if (storage.data8()) return rows;
    if (use == MergeRowsUse::Read && kept) {
        // Only read through the target, as every input is.
        if (const uint8_t* pixels = kept(storage)) {
            rows.target.pixels = const_cast<uint8_t*>(pixels);
            rows.target.bytesPerRow = KivStorage2::fixBytesPerRow(int64_t(storage.width()) * storage.bytesPerPixel());
            return rows;
        }
    }
    const auto colour = storage.plainColor();
    const int count = colour && use == MergeRowsUse::Read ? 1 : end - first;
    const std::size_t rowBytes = std::size_t(storage.bytesPerRow());
    const float value[4] = {colour ? float(colour->red()) : 0.0f, colour ? float(colour->green()) : 0.0f,
                            colour ? float(colour->blue()) : 0.0f, colour ? float(colour->alpha()) : 0.0f};
    const bool half = storage.format() == KivPixelFormat::RGBAHalf;
    // A clear input (every pixel's bytes zero) is read from the shared row of
    // zeros where it fits, with nothing to allocate or fill each merge.
    if (colour && count == 1 && rowBytes <= kZeroRowBytes) {
        alignas(8) uint8_t pixel[8] = {};
        half ? Pixels<KivPixelFormat::RGBAHalf>::store(pixel, value)
             : Pixels<KivPixelFormat::RGBA8>::store(pixel, value);
        if (std::all_of(pixel, pixel + 8, [](uint8_t byte) { return byte == 0; })) {
            rows.target.pixels = const_cast<uint8_t*>(zeroRow());
            rows.target.firstRow = first;
            rows.target.bytesPerRow = 0;
            return rows;
        }
    }
    rows.band = std::make_unique_for_overwrite<uint8_t[]>(std::size_t(count) * rowBytes);
    rows.target.pixels = rows.band.get();
    rows.target.firstRow = first;
    if (count == 1) rows.target.bytesPerRow = 0;
    if (use == MergeRowsUse::Overwrite) return rows;
    if (!colour) {
        if (use == MergeRowsUse::Read && columns &&
            KivInputRows::readColumnsBack(storage, first, end, columns->first, columns->second, rows.band.get()))
            return rows;
        if (!storage.copyRowsTo(first, count, rows.band.get())) return std::nullopt;
        return rows;
    }
    const int bytes = half ? Pixels<KivPixelFormat::RGBAHalf>::kBytes : Pixels<KivPixelFormat::RGBA8>::kBytes;
    // The colour converted once, then copied along the row in doubling runs.
    if (storage.width() > 0) {
        uint8_t* const row = rows.band.get();
        half ? Pixels<KivPixelFormat::RGBAHalf>::store(row, value) : Pixels<KivPixelFormat::RGBA8>::store(row, value);
        const std::size_t used = std::size_t(storage.width()) * std::size_t(bytes);
        for (std::size_t filled = std::size_t(bytes); filled < used;) {
            const std::size_t run = std::min(filled, used - filled);
            std::memcpy(row + filled, row, run);
            filled += run;
        }
    }
    for (int y = 1; y < count; ++y) std::memcpy(rows.band.get() + std::size_t(y) * rowBytes, rows.band.get(), rowBytes);
    return rows;
}

}  // namespace

bool KivDabRasterizer::readsBackFromTexture(const KivStorage2& storage,
                                            const std::function<const uint8_t*(const KivStorage2&)>& kept) {
    return !storage.data8() && !storage.plainColor() && !(kept && kept(storage));
}

bool KivDabRasterizer::mergeOfOperation(KivOperation2& operation, Merge pass) {
    return mergeOfOperation(operation, pass, {}, {});
}

bool KivDabRasterizer::mergeOfOperation(KivOperation2& operation, Merge pass, const Target& into,
                                        const TopOfRows& topOf) {
    const bool single = pass.kind == MergeKind::Single;
    const auto& bottom = operation.inputStorage1();
    const auto& top = single ? operation.inputStorage1() : operation.inputStorage2();
    const auto& output = operation.outputStorage();
    if (!bottom || !top || !output || operation.glBlending()) return false;
    // The loops map pixel to pixel: the draw must cover whole storages alike,
    // their content in the same part of each (their texture coordinates).
    const CGRect whole = CGRectMake(0, 0, output->width(), output->height());
    if (!CGRectEqualToRect(operation.inputRect(), whole) || !CGRectEqualToRect(operation.outputRect(), whole))
        return false;
    const CGRect coords = output->textureCoords();
    for (KivStorage2* each : {bottom.get(), top.get(), output.get()}) {
        if (each->isCleanedUp() || each->halfPacked() || each->width() != output->width() ||
            each->height() != output->height() || !CGRectEqualToRect(each->textureCoords(), coords))
            return false;
        if (each->format() != KivPixelFormat::RGBAHalf && each->format() != KivPixelFormat::RGBA8) return false;
    }
    // The program trims its quad to the content of a document tile: what it
    // draws is all that is merged.
    const CGRect covered = output->drawnPixels();
    const bool part = !CGRectEqualToRect(covered, whole);
    // A plain output in RAM that keeps pixels (a scratch that is its own bottom,
    // or the part outside the content) has its colour laid there first.
    if (((output->isAux() && output == bottom) || part) && output->plainColor() && output->data8())
        (void)output->layPlainColorInRAM();
    // A plain input is read as its colour, with no texture made for it.
    for (KivStorage2* each : {bottom.get(), top.get(), output.get()}) {
        if (each != output.get() && each->plainColor()) continue;
        if (!each->unswapIfNecessary()) return false;
    }
    // A clip (the changed part of a tile) is all that is merged, as the scissor
    // of the draw keeps the rest; a plain output of the document's own is merged
    // over all its content, and its rows are all held (`held`, the rows the
    // output's band holds), since rows replaced in it leave the others undefined.
    const bool plainTile = !output->isAux() && output->plainColor();
    CGRect drawn = covered;
    if (const auto& clip = operation.drawClip(); clip && !plainTile)
        drawn = CGRectIntersection(CGRectIntegral(*clip), covered);
    if (CGRectIsEmpty(drawn)) return false;
    const int left = int(drawn.origin.x), right = int(CGRectGetMaxX(drawn));
    const int first = int(drawn.origin.y), end = int(CGRectGetMaxY(drawn));
    const int heldFirst = plainTile ? 0 : first, heldEnd = plainTile ? output->height() : end;
    // The pieces merged, [left, right) × [from, until), a band of at most kRows
    // rows each: the clip in bands, or where the draw asks for some rows of its
    // clip alone (a commit's merge of where a stroke went, which along a curve
    // is a small share of the clip), those rows' rectangles.
    constexpr int kRows = 32;
    struct Piece {
        int left, right, from, until;
    };
    std::vector<Piece> pieces;
    const auto addPieces = [&pieces](int fromX, int untilX, int fromY, int untilY) {
        for (int from = fromY; from < untilY; from += kRows)
            pieces.push_back({fromX, untilX, from, std::min(untilY, from + kRows)});
    };
    if (!plainTile)
        for (const CGRect rows : operation.drawClipRows()) {
            const CGRect piece = CGRectIntersection(CGRectIntegral(rows), drawn);
            if (CGRectIsNull(piece) || CGRectIsEmpty(piece)) continue;
            addPieces(int(piece.origin.x), int(CGRectGetMaxX(piece)), int(piece.origin.y), int(CGRectGetMaxY(piece)));
        }
    const bool someRows = !pieces.empty();
    if (!someRows) addPieces(left, right, first, end);
    const bool keeps = someRows || output == bottom || left > 0 || right < output->width() || first > heldFirst ||
                       end < heldEnd;
    const KivOperation2::RAMPixelsLookup& kept = operation.ramPixelsOfInputs();
    // Rows read back from a texture cost more than the program's draw over a
    // large clip into a texture (the renderer finishes its queued work and
    // converts the rows): the program draws that. An output holding its pixels
    // in RAM is merged here whatever the clip: the program would first have to
    // give it a texture and send its pixels up, and the output's reader to read
    // them back.
    const auto readBack = [&kept](KivStorage2& storage) { return readsBackFromTexture(storage, kept); };
    if (!output->data8() &&
        (readBack(*top) || (output != bottom && readBack(*bottom)) || (keeps && readBack(*output))) &&
        double(right - left) * double(end - first) > kPixelsReadBackAtMost)
        return false;
    pass.opacity = operation.effectiveInputAlpha();
    pass.lockAlpha = operation.parameter(KivParameterKey::lockAlpha).intValue() == 1;
    const auto strength =
        pass.kind == MergeKind::Eraser || single ? std::nullopt : operation.effectiveDitherStrength();
    pass.ditherStrength = strength.value_or(0.0f);
    pass.du = 1.0f / float(bottom->width());
    pass.dv = 1.0f / float(bottom->height());
    pass.u0 = 0.5f * pass.du;
    pass.v0 = 0.5f * pass.dv;

    // The output's rows: merged where they are when it holds its pixels in RAM
    // (its lock nested in any already held, so that they go back into its
    // texture however it was locked); otherwise merged in a band of the rows,
    // read first where the merge keeps some of them (columns outside the clip,
    // or the bottom itself), and sent up as one upload.
    std::optional<KivStorage2Lock> outputLock;
    if (output->data8()) {
        outputLock.emplace(*output, KivStorage2Lock::Access::ReadAndWrite);
        outputLock->setWritten(drawn);
    }
    std::optional<MergeRows> to =
        mergeRowsOf(*output, heldFirst, heldEnd, keeps ? MergeRowsUse::Write : MergeRowsUse::Overwrite);
    std::optional<MergeRows> over = mergeRowsOf(*top, first, end, MergeRowsUse::Read, kept, std::pair(left, right));
    // The only input of a single pass is read once, as its top.
    std::optional<MergeRows> under =
        output == bottom ? std::optional<MergeRows>(MergeRows{to ? to->target : Target{}, nullptr})
        : single         ? std::optional<MergeRows>(MergeRows{over ? over->target : Target{}, nullptr})
                         : mergeRowsOf(*bottom, first, end, MergeRowsUse::Read, kept, std::pair(left, right));
    if (!to || !under || !over) return false;
    // The stroke program draws a seed whenever a strength is given, dithering or
    // not: so do the loops, once they are sure to draw, and a replay draws the
    // same seeds either way.
    pass.ditherSeed = strength ? randomUnitFraction() : 0.0f;

    // Pieces of rows; a small rectangle is merged on the calling thread.
    const auto bands = std::size_t(pieces.size());
    // A single pass at full opacity from bytes into bytes copies the rows
    // (mergeRows), several times faster than the arithmetic: a tile's copy is
    // done before a helper would have woken.
    const bool copies = single && pass.opacity == 1.0f && !pass.forceOpaqueTop && !pass.opaqueResult &&
                        top->format() == KivPixelFormat::RGBA8 && output->format() == KivPixelFormat::RGBA8;
    constexpr double kCopiedPixelsPerMerged = 8;
    double pixels = 0;
    for (const Piece& piece : pieces) pixels += double(piece.right - piece.left) * double(piece.until - piece.from);
    const double work = copies ? pixels / kCopiedPixelsPerMerged : pixels;
    if (KivMergeBatch* const batch = KivMergeBatch::openOnThisThread()) {
        std::vector<const KivStorage2*> inputs{bottom.get(), top.get()};
        // Rows read where an input holds them in RAM (locked there) stay there,
        // under one more lock, until the batch has run; a scratch input, which
        // the graph hands out again once this returns, and pixels kept
        // elsewhere are not waited on.
        const auto canWait = [&](const KivStorage2& input, const MergeRows& rows) {
            return &input == output.get() || rows.heldApart() ||
                   (rows.target.pixels == input.data8() && input.isLocked() && !input.isAux());
        };
        if (!topOf && batch->letsWait(operation, *output) && !to->band && canWait(*top, *over) &&
            (output == bottom || single || canWait(*bottom, *under))) {
            struct Waiting {
                Merge pass;
                MergeRows under, over, to;
                std::optional<KivStorage2Lock> outputLock;
                std::vector<KivStorage2Lock> inputLocks;
                std::vector<Piece> pieces;
            };
            auto waiting = std::make_shared<Waiting>(Waiting{pass, std::move(*under), std::move(*over), std::move(*to),
                                                             std::move(outputLock), {}, std::move(pieces)});
            for (KivStorage2* input : {bottom.get(), top.get()})
                if (input != output.get() && input->data8() && (input == bottom.get() || top != bottom))
                    waiting->inputLocks.emplace_back(*input, KivStorage2Lock::Access::Read);
            const Waiting& merged = *waiting;
            batch->queue(
                output.get(), std::move(inputs), bands, work,
                [&merged](std::size_t band) {
                    const Piece& piece = merged.pieces[band];
                    merge(merged.pass, merged.under.target, merged.over.target, merged.to.target, piece.left,
                          piece.right, piece.from, piece.until);
                },
                std::move(waiting));
            output->setPlainColor(std::nullopt);
            return true;
        }
        batch->runBefore(output.get(), inputs);
    }
    // A piece's rows, their top worked out first where topOf gives it.
    const auto mergeBand = [&](std::size_t band) {
        const Piece& piece = pieces[band];
        if (!topOf) {
            merge(pass, under->target, over->target, to->target, piece.left, piece.right, piece.from, piece.until);
            return;
        }
        topOf(under->target, over->target, into, piece.left, piece.right, piece.from, piece.until);
        merge(pass, under->target, into, to->target, piece.left, piece.right, piece.from, piece.until);
    };
    const std::size_t helpers = KivBandRunner::helpersFor(work, bands);
    if (helpers == 0) {
        for (std::size_t band = 0; band < bands; ++band) mergeBand(band);
    } else {
        KivBandRunner::run(bands, helpers, mergeBand);
    }
    if (to->band) {
        if (!output->replaceRowsWith(heldFirst, heldEnd - heldFirst, to->band.get())) return false;
    } else {
        output->setPlainColor(std::nullopt);
    }
    return true;
}
