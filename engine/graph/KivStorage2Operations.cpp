/*
 * Fills, clears, copies, inverts and packs pixel buffers, working in RAM where the pixels are
 * there and the case allows it, otherwise by GPU operations. Functions that replace a buffer's
 * pixels also maintain its plain-colour record: a fill of the whole buffer sets it, a copy removes
 * it. For a swapped buffer a clear or whole fill changes just that record. Operations that read
 * and write the same buffer go through a scratch buffer. Half-packed buffers need their own fill
 * and copy programs, and installPackedFill gives the storage manager access to that fill.
 */
#include "engine/graph/KivStorage2Operations.h"

#include "engine/graph/KivCopyAndDemultiplyOperation.h"
#include "engine/graph/KivCopyAndPremultiplyOperation.h"
#include "engine/graph/KivCopyPackOperation.h"
#include "engine/graph/KivFillAndPackOperation.h"
#include "engine/graph/KivFillOperation.h"
#include "engine/graph/KivInvertMonoOperation.h"
#include "engine/graph/KivInvertOperation.h"
#include "engine/graph/KivMakeOpaqueOperation.h"
#include "engine/graph/KivOperationRun.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"
#include "platform/GLES.h"

#include <QtCore/qfloat16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {


CGRect wholeRect(const KivStorage2& s) { return CGRectMake(0, 0, s.size().width, s.size().height); }

// The alpha goes in twice, as its own parameter and within the colour.
void setColorParameters(KivOperation2& op, const Color& color) {
    op.setParameter(color.alpha(), KivParameterKey::inputAlpha);
    op.setParameter(color, KivParameterKey::inputColor);
}

// glClear acts on the framebuffer bound at that moment, so the binding has to come first. Callers
// make sure the buffer has its texture before they get here.
void clearBoundFramebuffer(KivStorage2& s, float r, float g, float b, float a) {
    KivGPUContext::sharedContext()->bindFramebuffer(s.framebuffer(), s.size(), s.texture());
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Writes the colour into the RAM pixels of the part of the buffer under `rect`
// (already inside the buffer), in the buffer's own encoding.
void fillRAMPixels(KivStorage2& s, const Color& color, CGRect rect) {
    // Encodes the colour once into `pixel` and then copies those bytes to the pixels under the
    // rectangle. The integer formats do not clamp, so components have to lie in 0 … 1.
    const int x0 = static_cast<int>(rect.origin.x);
    const int y0 = static_cast<int>(rect.origin.y);
    const int w = static_cast<int>(rect.size.width);
    const int h = static_cast<int>(rect.size.height);
    const double c[4] = {color.red(), color.green(), color.blue(), color.alpha()};
    std::uint8_t pixel[16] = {};
    const int bpp = s.bytesPerPixel();
    switch (s.format()) {
    case KivPixelFormat::OneComponentHalf: {  // one half float
        // One-component buffers hold coverage, so the colour's alpha is stored and its red, green
        // and blue are dropped.
        const std::uint16_t v = KivPixelTools::floatToHalf(static_cast<float>(c[3]));
        std::memcpy(pixel, &v, 2);
        break;
    }
    case KivPixelFormat::OneComponent16: {  // one unsigned 16-bit value
        const std::uint16_t v = static_cast<std::uint16_t>(std::lround(c[3] * 65535.0));
        std::memcpy(pixel, &v, 2);
        break;
    }
    case KivPixelFormat::RGBAHalf:  // four half floats
        for (int i = 0; i < 4; ++i) {
            const std::uint16_t v = KivPixelTools::floatToHalf(static_cast<float>(c[i]));
            std::memcpy(pixel + 2 * i, &v, 2);
        }
        break;
    case KivPixelFormat::RGBA16:  // four unsigned 16-bit values
        for (int i = 0; i < 4; ++i) {
            const std::uint16_t v = static_cast<std::uint16_t>(std::lround(c[i] * 65535.0));
            std::memcpy(pixel + 2 * i, &v, 2);
        }
        break;
    default:
        if (s.componentsPerPixel() == 1) {
            // Cut off here but rounded in the colour branch: 0.5 gives 127 in a one-component
            // buffer and 128 in RGBA.
            pixel[0] = static_cast<std::uint8_t>(static_cast<int>(c[3] * 255.0));
        } else {
            for (int i = 0; i < 4; ++i) pixel[i] = static_cast<std::uint8_t>(std::lround(c[i] * 255.0));
        }
        break;
    }
    // The number of bytes that were encoded above, limited to the pixel size so that a copy cannot
    // run into the next pixel. The advance stays at the full pixel size.
    int written = s.componentsPerPixel() == 1 ? 1 : 4;
    if (s.format() == KivPixelFormat::OneComponentHalf || s.format() == KivPixelFormat::OneComponent16) written = 2;
    if (s.format() == KivPixelFormat::RGBAHalf || s.format() == KivPixelFormat::RGBA16) written = 8;
    written = std::min(written, bpp);
    for (int y = y0; y < y0 + h; ++y) {
        std::uint8_t* p = s.data8() + static_cast<std::ptrdiff_t>(y) * s.bytesPerRow() +
                          static_cast<std::ptrdiff_t>(x0) * bpp;
        for (int x = 0; x < w; ++x, p += bpp) std::memcpy(p, pixel, static_cast<std::size_t>(written));
    }
}

// Runs a one-input operation from the buffer into a scratch buffer and copies the
// result back.
template <class Operation>
void processThroughScratch(KivStorage2& s, const char* name, const Color* color) {
    // A texture cannot be drawn onto itself with a defined result, so the operation writes to a
    // buffer of the same size and format, and the copy afterwards brings the pixels back into the
    // original object.
    std::shared_ptr<KivStorage2> scratch = KivStorage2::initWithSize(s.size(), std::nullopt, s.format());
    std::shared_ptr<Operation> op = Operation::createOperation();
    op->setName(QString::fromUtf8(name));
    if (color) setColorParameters(*op, *color);
    runOperation(*op, s, *scratch, wholeRect(*scratch), wholeRect(*scratch));
    copyTo(*scratch, s);
    scratch->cleanup();
    op->setInputStorage1(nullptr);
    op->setOutputStorage(nullptr);
}

template <class Operation>
std::shared_ptr<KivStorage2> convertedStorage(KivStorage2& s, const char* name) {
    // A one-component buffer has no colour to convert and is returned itself, so a caller must not
    // treat the result as a separate copy that it may change or clean up freely.
    if (s.componentsPerPixel() == 1) return s.shared_from_this();
    std::shared_ptr<KivStorage2> result = KivStorage2::initWithSize(s.size(), std::nullopt, s.format());
    result->setName(s.name());
    std::shared_ptr<Operation> op = Operation::createOperation();
    op->setName(QString::fromUtf8(name));
    runOperation(*op, s, *result, wholeRect(*result), wholeRect(*result));
    return result;
}

// The pixels the copy program writes: those it draws of the destination (its
// content, where draws are trimmed to it) that the source has; the rest of a
// destination drawn in part is cleared, as copyTo clears it before the draw.
bool copyRAMPixels(KivStorage2& source, KivStorage2& destination) {
    // The bytes are copied unconverted, so the formats have to be equal; this is the one case that
    // returns false.
    if (destination.format() != source.format()) return false;
    const CGRect drawn = destination.drawnPixels();
    const bool part = !CGRectEqualToRect(drawn, wholeRect(destination));
    const int left = int(drawn.origin.x), right = int(CGRectGetMaxX(drawn));
    const int first = int(drawn.origin.y), end = int(CGRectGetMaxY(drawn));
    // With a destination 256 wide, drawn from 10 to 200, and a source 150 wide, columns 0–9 and
    // 200–255 are zeroed, 10–149 are copied and 150–199 keep their pixels.
    const int width = std::min(source.width(), right), height = std::min(source.height(), end);
    // Where the source reaches the end of the drawn part, every destination pixel is either copied
    // or zeroed, so write access is enough. Otherwise some old pixels stay and have to be read in
    // first.
    const bool coversAll = source.width() >= right && source.height() >= end;
    const auto lock = KivStorage2Lock::unlessLocked(
        destination, coversAll ? KivStorage2Lock::Access::Write : KivStorage2Lock::Access::ReadAndWrite);
    if (uint8_t* const pixels = destination.data8()) {
        const std::size_t bytes = static_cast<std::size_t>(source.bytesPerPixel());
        for (int y = 0; y < destination.height(); ++y) {
            uint8_t* const to = pixels + static_cast<std::ptrdiff_t>(y) * destination.bytesPerRow();
            const bool drawnRow = y >= first && y < end;
            // A row above or below the drawn part is cleared over its full width and has nothing
            // to copy.
            if (part && !drawnRow) {
                std::memset(to, 0, std::size_t(destination.width()) * bytes);
                continue;
            }
            if (part) {
                std::memset(to, 0, std::size_t(left) * bytes);
                std::memset(to + std::size_t(right) * bytes, 0, std::size_t(destination.width() - right) * bytes);
            }
            if (drawnRow && y < height && left < width)
                std::memcpy(to + std::size_t(left) * bytes,
                            source.data8() + static_cast<std::ptrdiff_t>(y) * source.bytesPerRow() +
                                std::ptrdiff_t(left) * std::ptrdiff_t(bytes),
                            std::size_t(width - left) * bytes);
        }
    }
    // The copied pixels need not be of one colour, so the old record would be wrong.
    destination.setPlainColor(std::nullopt);
    return true;
}

// Whether the `count` bytes from `bytes` are all zero: a group of 64 at a
// time, each with no branch, which the compiler turns into vector steps.
bool clearingRowIsZero(const uint8_t* bytes, std::size_t count) {
    // For 150 bytes, two groups cover 128 and the last 22 are looked at one by one. The search
    // ends at the first group that holds something.
    constexpr std::size_t kGroup = 64;
    std::size_t at = 0;
    for (; at + kGroup <= count; at += kGroup) {
        uint8_t any = 0;
        for (std::size_t i = 0; i < kGroup; ++i) any |= bytes[at + i];
        if (any) return false;
    }
    for (; at < count; ++at)
        if (bytes[at]) return false;
    return true;
}

// Zeroes the pixels of a buffer holding them in RAM, row by row. Only the rows
// holding a byte that is not zero are written: a stroke's tile, cleared after
// every stroke, holds the stroke in a few of its rows, and reading a clear
// row costs about half of writing it (and leaves nothing to write back).
void clearRAMRows(KivStorage2& s) {
    // Counts the visible pixels of a row; padding up to bytesPerRow is neither tested nor written.
    const std::size_t rowBytes = static_cast<std::size_t>(s.width()) * static_cast<std::size_t>(s.bytesPerPixel());
    for (int y = 0; y < s.height(); ++y) {
        uint8_t* const row = s.data8() + static_cast<std::ptrdiff_t>(y) * s.bytesPerRow();
        if (!clearingRowIsZero(row, rowBytes)) std::memset(row, 0, rowBytes);
    }
}

}  // namespace

void clear(KivStorage2& s) {
    // A swapped buffer is finished with this line: the recorded colour stands for its content, and
    // no pixels are brought back just to be cleared.
    s.setPlainColor(Color::clearColor());
    if (s.isSwapped()) return;
    if (!s.data8()) {
        // Taken before loading, so the choice of method rests on the buffer's state at the call.
        const bool packed = s.halfPacked();
        s.loadToVRAMForWriting();
        if (packed) {
            // glClear would write bare zeros, not the packed encoding of a clear pixel, so the
            // packing fill draws them.
            fillAndPackWithColor(s, Color::clearColor());
            // Recorded once more, since an operation has drawn into the buffer in the meantime.
            s.setPlainColor(Color::clearColor());
            return;
        }
        clearBoundFramebuffer(s, 0, 0, 0, 0);
        return;
    }
    clearRAMRows(s);
}

// Clears several buffers, with the zeroing of RAM pixels shared among threads. Null entries are
// skipped. A buffer in RAM should be listed once, because two tasks would otherwise write its rows
// at the same time.
void clear(const std::vector<std::shared_ptr<KivStorage2>>& storages) {
    std::vector<KivStorage2*> inRAM;
    for (const auto& storage : storages) {
        if (!storage) continue;
        if (storage->data8() && !storage->isSwapped()) {
            storage->setPlainColor(Color::clearColor());
            inRAM.push_back(storage.get());
        } else {
            // Swapped buffers and those on the GPU are handled here on the calling thread, since
            // GL calls belong to the thread that has the context.
            clear(*storage);
        }
    }
    // The colour records are already set, so the tasks touch pixel rows and nothing else, each in
    // its own buffer.
    dispatchApply(inRAM.size(), [&](std::size_t i) { clearRAMRows(*inRAM[i]); });
}

void clearInRect(KivStorage2& s, CGRect rect) { fillWithColor(s, Color::clearColor(), rect); }

void fillWithColor(KivStorage2& s, const Color& color) {
    s.setPlainColor(color);
    // The recorded colour is the whole content of a swapped buffer, so there is nothing to draw.
    if (s.isSwapped()) return;
    s.loadToVRAMForWriting();
    const float a = static_cast<float>(color.alpha());
    // With one component the stored value is the colour's alpha, so alpha is given for every
    // channel and lands in whichever one the texture has.
    if (s.componentsPerPixel() == 1)
        clearBoundFramebuffer(s, a, a, a, a);
    else
        clearBoundFramebuffer(s, static_cast<float>(color.red()), static_cast<float>(color.green()),
                              static_cast<float>(color.blue()), a);
}

void fillWithColor(KivStorage2& s, const Color& color, CGRect rect) {
    const CGRect whole = wholeRect(s);
    // Standardizing turns negative sizes around first. In a 100 × 100 buffer the rectangle (90,
    // 90, 20, 20) leaves (90, 90, 10, 10).
    const CGRect inside = CGRectIntersection(CGRectStandardize(rect), whole);
    // A rectangle over the whole buffer takes the cheaper full fill, which also records the plain
    // colour.
    if (CGRectEqualToRect(inside, whole)) {
        fillWithColor(s, color);
        return;
    }
    // Nothing of the buffer lies under the rectangle: nothing to write.
    if (CGRectIsNull(inside) || CGRectIsEmpty(inside)) return;
    // While locked, the pixels in RAM are the ones its holder works on, so the colour is written
    // there. fillRAMPixels does no bounds check and therefore gets the clipped rectangle.
    if (s.isLocked() && s.data8()) {
        fillRAMPixels(s, color, inside);
        return;
    }
    std::shared_ptr<KivOperation2> op;
    // The program has to match the encoding of the pixels around the rectangle, or a packed buffer
    // would hold a mixture of both forms.
    if (s.halfPacked())
        op = KivFillAndPackOperation::createOperation();
    else
        op = KivFillOperation::createOperation();
    op->setName(QStringLiteral("Storage Fill Operation"));
    setColorParameters(*op, color);
    // The buffer is both input and output; the first rectangle is the place to fill, the second
    // the full target.
    runOperation(*op, s, s, rect, whole);
}

void fillAndPackWithColor(KivStorage2& s, const Color& color) {
    // Writes the colour in packed form over the whole buffer but does not set the packed flag or
    // the plain colour; callers see to those.
    s.loadToVRAMForWriting();
    std::shared_ptr<KivFillAndPackOperation> op = KivFillAndPackOperation::createOperation();
    op->setName(QStringLiteral("Storage Fill Pack Operation"));
    setColorParameters(*op, color);
    runOperation(*op, s, s, wholeRect(s), wholeRect(s));
}

void makeOpaqueWithColor(KivStorage2& s, const Color& color) {
    processThroughScratch<KivMakeOpaqueOperation>(s, "Storage Make Opaque Operation", &color);
}

void invert(KivStorage2& s) {
    if (s.componentsPerPixel() == 1)
        processThroughScratch<KivInvertMonoOperation>(s, "Storage Invert Operation", nullptr);
    else
        processThroughScratch<KivInvertOperation>(s, "Storage Invert Operation", nullptr);
}

// Returns false in one case: the source is in RAM and the two buffers differ in their number of
// components. The destination is then left as it was.
bool copyTo(KivStorage2& source, KivStorage2& destination) {
    // An empty source has no pixels to read, so copying it amounts to clearing the destination.
    if (source.isEmpty()) {
        clear(destination);
        destination.setPlainColor(Color::clearColor());
        return true;
    }
    if (source.data8()) {
        // Equal formats are settled here without the GPU; past this line a RAM source has another
        // format than the destination.
        if (copyRAMPixels(source, destination)) return true;
        // Colour pixels of another depth (8-bit and half floats) are converted
        // by the copy program; a destination with other channels gets nothing.
        if (source.componentsPerPixel() != destination.componentsPerPixel()) return false;
    }
    // A buffer that is partly visible is drawn in part, so what the draw leaves out must be
    // cleared beforehand or old pixels would remain there.
    if (!(source.isFullyVisible() && destination.isFullyVisible())) {
        destination.loadToVRAMForWriting();
        clear(destination);
    }
    std::shared_ptr<KivOperation2> op =
        destination.halfPacked() ? copyPackOperation(source) : copyOperation(source);
    // The source is placed at its own size from the top left, not stretched over the destination.
    runOperation(*op, source, destination, wholeRect(source), wholeRect(destination));
    destination.setPlainColor(std::nullopt);
    return true;
}

namespace {
// Whether the source's pixels can go into the destination's RAM by the CPU:
// the same size, and the same format or 8-bit colour into half floats.
bool copiesIntoRAM(const KivStorage2& source, const KivStorage2& destination) {
    const bool same = source.format() == destination.format();
    const bool widened =
        source.format() == KivPixelFormat::RGBA8 && destination.format() == KivPixelFormat::RGBAHalf;
    // Packed halves are refused because their bytes are not plain values. Equal sizes are needed
    // since the row copy does no clipping.
    return (same || widened) && !source.halfPacked() && source.width() == destination.width() &&
           source.height() == destination.height();
}

// Writes `count` rows of the source's format from `from` (rows `fromBytesPerRow`
// apart) into the destination's RAM from row `first`; 8-bit colour goes into
// half floats as the copy program writes it.
void copyRowsIntoRAM(int64_t format, const uint8_t* from, int fromBytesPerRow, KivStorage2& destination, int first,
                     int count) {
    const int width = destination.width();
    // Each byte's value over 255 as a half float, as the software renderer's
    // copy program writes it: colour rounded to the nearest, alpha toward zero.
    struct Halves {
        std::array<uint16_t, 256> colour, alpha;
    };
    static const Halves halves = [] {
        Halves made{};
        for (std::size_t i = 0; i < 256; ++i) {
            const float value = float(i) / 255.0f;
            const qfloat16 nearest(value);
            std::memcpy(&made.colour[i], &nearest, 2);
            // For positive halves the next lower bit pattern is the next lower value, so taking
            // off 1 undoes a rounding upwards. Byte 127 is 0.498039; the nearest half, 0.498047,
            // lies above it, so alpha takes 0.497803. Bytes 0 and 255 are exact and stay the same
            // in both tables.
            made.alpha[i] = uint16_t(made.colour[i] - (float(nearest) > value ? 1 : 0));
        }
        return made;
    }();
    const bool same = format == destination.format();
    // Used for the plain copy, where both formats have the same pixel size; padding is left out.
    const std::size_t rowBytes = std::size_t(width) * std::size_t(destination.bytesPerPixel());
    for (int y = 0; y < count; ++y, from += fromBytesPerRow) {
        uint8_t* to = destination.data8() + std::ptrdiff_t(first + y) * destination.bytesPerRow();
        if (same) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        const uint8_t* pixel = from;
        // A pixel grows from four bytes to eight, so the two pointers advance at different rates.
        for (int x = 0; x < width; ++x, pixel += 4, to += 8) {
            const uint16_t widened[4] = {halves.colour[pixel[0]], halves.colour[pixel[1]], halves.colour[pixel[2]],
                                         halves.alpha[pixel[3]]};
            std::memcpy(to, widened, sizeof widened);
        }
    }
}
}  // namespace

// Copies between RAM pixels without the GPU. A false result means that no pixel was copied, and
// the caller has to take another way.
bool copyRAMPixelsIntoRAM(KivStorage2& source, KivStorage2& destination) {
    if (!source.data8() || source.isSwapped() || !copiesIntoRAM(source, destination)) return false;
    // Asked after the tests on the source and formats, so an unsuitable pair does not make the
    // destination give up its old content.
    if (!destination.keepInRAMForOverwrite()) return false;
    copyRowsIntoRAM(source.format(), source.data8(), source.bytesPerRow(), destination, 0, source.height());
    destination.touch();
    return true;
}

bool copyTexturePixelsIntoRAM(KivStorage2& source, KivStorage2& destination) {
    // The source must really hold a texture: RAM pixels, a missing framebuffer, a swapped buffer
    // or one known by its plain colour are refused before the destination is prepared.
    if (source.data8() || source.framebuffer() == KivStorage2::kNoGLName || source.isSwapped() ||
        source.plainColor() || !copiesIntoRAM(source, destination))
        return false;
    if (!destination.keepInRAMForOverwrite()) return false;
    // Read back a few rows at a time, which stay in cache while they are copied on.
    constexpr int kRowsPerRead = 32;
    // copyRowsTo is given no row length, so this stride has to agree with the one it writes.
    const int bytesPerRow = KivStorage2::fixBytesPerRow(int64_t(source.width()) * source.bytesPerPixel());
    std::vector<uint8_t> rows(std::size_t(bytesPerRow) * std::size_t(std::min(kRowsPerRead, source.height())));
    for (int first = 0; first < source.height(); first += kRowsPerRead) {
        // A height of 100 is read as 32, 32, 32 and 4 rows.
        const int count = std::min(kRowsPerRead, source.height() - first);
        // Unlike the refusals above, a failure here returns false after the destination has lost
        // its old pixels.
        if (!source.copyRowsTo(first, count, rows.data())) {
            // Its texture given up already: clear rather than unwritten.
            clear(destination);
            return false;
        }
        copyRowsIntoRAM(source.format(), rows.data(), bytesPerRow, destination, first, count);
    }
    destination.touch();
    return true;
}

namespace {
// The byte the copy program writes for each half: the value times 255 rounded
// to the nearest, the one half-way case (0.5) rounded up.
const std::array<uint8_t, 65536>& bytesOfHalves() {
    // One entry for each 16-bit pattern, indexed by the half's bits, so narrowing a component
    // takes one lookup.
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> made{};
        for (std::size_t h = 0; h < made.size(); ++h) {
            const double value = KivPixelTools::halfToFloat(uint16_t(h));
            // The negated test also catches NaN, which becomes 0 like negative values; 1 and more,
            // infinity included, become 255. Between them 0.25 gives 63.75 + 0.5, cut to 64.
            made[h] = !(value > 0) ? 0 : value >= 1 ? 255 : uint8_t(std::floor(value * 255 + 0.5));
        }
        return made;
    }();
    return table;
}
}  // namespace

// Makes 8-bit RAM copies of half-float buffers. The result has one entry per source in the same
// order, and null marks a source that did not qualify or whose copy could not be kept in RAM.
std::vector<std::shared_ptr<KivStorage2>> ramByteCopiesOfHalves(const std::vector<std::shared_ptr<KivStorage2>>& sources) {
    // Fetched before the parallel part, so the table is complete when the tasks start to read it.
    const auto& bytes = bytesOfHalves();
    std::vector<KivStorage2Lock> locks;
    locks.reserve(sources.size());
    std::vector<std::shared_ptr<KivStorage2>> copies(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        KivStorage2* source = sources[i].get();
        if (!source || source->format() != KivPixelFormat::RGBAHalf || !source->data8() || source->isSwapped() ||
            source->halfPacked() || source->isEmpty() || !source->isFullyVisible())
            continue;
        // The locks live in the vector until the function returns, so the sources' RAM pixels stay
        // in place while the tasks read them.
        locks.push_back(KivStorage2Lock::unlessLocked(*source, KivStorage2Lock::Access::Read));
        auto copy = KivStorage2::initWithSize(source->size(), std::nullopt, KivPixelFormat::RGBA8);
        // A copy without RAM is cleaned up at once, and its entry stays null for the loops below
        // to skip.
        if (copy->keepInRAMForOverwrite())
            copies[i] = std::move(copy);
        else
            copy->cleanup();
    }
    // The storage manager is the main thread's: only the rows are narrowed on the pool.
    dispatchApply(copies.size(), [&](std::size_t i) {
        if (!copies[i]) return;
        const KivStorage2& source = *sources[i];
        KivStorage2& copy = *copies[i];
        const std::size_t components = std::size_t(source.width()) * 4;
        for (int y = 0; y < source.height(); ++y) {
            const uint8_t* from = source.data8() + std::ptrdiff_t(y) * source.bytesPerRow();
            uint8_t* to = copy.data8() + std::ptrdiff_t(y) * copy.bytesPerRow();
            for (std::size_t c = 0; c < components; ++c) {
                uint16_t half;
                // Copied byte by byte into a local, which avoids reading uint8_t memory through a
                // pointer of another type.
                std::memcpy(&half, from + 2 * c, 2);
                to[c] = bytes[half];
            }
        }
    });
    for (const auto& copy : copies)
        if (copy) copy->touch();
    return copies;
}

void copyAndPackTo(KivStorage2& source, KivStorage2& destination) {
    // Has to be in place before the destination is marked as packed and loaded, so that the
    // storage manager can already fill packed buffers.
    installPackedFill();
    if (!(source.isFullyVisible() && destination.isFullyVisible())) {
        // Set before clearing, because clear looks at this flag to choose between the packed
        // encoding and plain zeros.
        destination.setHalfPacked(true);
        destination.loadToVRAMForWriting();
        clear(destination);
    }
    runOperation(*copyPackOperation(source), source, destination, wholeRect(source), wholeRect(destination));
    destination.setPlainColor(std::nullopt);
}

void applyStorage(KivStorage2& s, KivStorage2& source) {
    // Both rectangles are in the same coordinates, so subtracting the buffer's untrimmed origin
    // gives the place inside it: a source at (130, 60) on a buffer that starts at (100, 50) is
    // drawn at (30, 10).
    const CGRect place = s.untrimmedRectInPixels();
    const CGRect r = CGRectOffset(source.rectInPixels(), -place.origin.x, -place.origin.y);
    runOperation(*copyOperation(s), source, s, r, wholeRect(s));
}

// The operation is kept with the buffer and handed out again on later calls. Settings such as
// filtering stay on it, so a caller that changes them has to put them back.
std::shared_ptr<KivOperation2> copyOperation(KivStorage2& s) {
    return cachedOperation<KivPassthroughOperation>(s.cachedCopyOperation(), "Copy Operation");
}

std::shared_ptr<KivOperation2> copyPackOperation(KivStorage2& s) {
    return cachedOperation<KivCopyPackOperation>(s.cachedCopyPackOperation(), "Copy Pack Operation");
}

std::shared_ptr<KivOperation2> premultiplyOperation(KivStorage2& s) {
    return cachedOperation<KivCopyAndPremultiplyOperation>(s.cachedPremultiplyOperation(), "Premultiply Operation");
}

// The result has straight colour multiplied by its alpha, in a new buffer, except that a
// one-component buffer comes back as itself.
std::shared_ptr<KivStorage2> premultipliedStorage(KivStorage2& s) {
    return convertedStorage<KivCopyAndPremultiplyOperation>(s, "Copy And Premultiply");
}

std::shared_ptr<KivStorage2> demultipliedStorage(KivStorage2& s) {
    return convertedStorage<KivCopyAndDemultiplyOperation>(s, "Copy And Demultiply");
}

void premultiplyStorageToDestStorage(KivStorage2& s, KivStorage2& destination) {
    // Both rectangles are the destination's, so the source is stretched over it whatever its own
    // size is.
    runOperation(*premultiplyOperation(s), s, destination, wholeRect(destination), wholeRect(destination));
}

// Clears the pixels that lie in the buffer's texture but outside the part its texture coordinates
// show, so that nothing stale is left around the content.
void clearUselessAreas(KivStorage2& s) {
    if (s.isEmpty()) return;
    const CGRect tc = s.textureCoords();
    // The whole texture is in use, so there is no border to clear.
    if (tc.origin.x == 0 && tc.origin.y == 0 && tc.size.width >= 1 && tc.size.height >= 1) return;
    const CGRect place = s.untrimmedRectInPixels();
    const CGRect v = CGRectOffset(s.rectInPixels(), -place.origin.x, -place.origin.y);
    // With no visible part at all the whole buffer is cleared. This comes before the coordinates
    // are changed, so nothing has to be restored.
    if (CGRectIsNull(v) || (CGRectGetWidth(v) == 0 && CGRectGetHeight(v) == 0)) {
        clear(s);
        return;
    }
    // Draws are trimmed to the visible part, which would keep them out of the very border to be
    // cleared, so the coordinates are opened to the full texture for the four fills and restored
    // at the end.
    s.setTextureCoords(CGRectMake(0, 0, 1, 1));
    const double width = s.size().width, height = s.size().height;
    // In a 256 × 256 buffer with content at (10, 20) of size 100 × 200, the bands are x 0–10, y
    // 0–20, x 110–256 and y 220–256. They overlap in the corners, which does no harm when
    // clearing.
    if (CGRectGetMinX(v) > 0) clearInRect(s, CGRectMake(0, 0, CGRectGetMinX(v), height));
    if (CGRectGetMinY(v) > 0) clearInRect(s, CGRectMake(0, 0, width, CGRectGetMinY(v)));
    if (CGRectGetMaxX(v) < width) clearInRect(s, CGRectMake(CGRectGetMaxX(v), 0, width - CGRectGetMaxX(v), height));
    if (CGRectGetMaxY(v) < height) clearInRect(s, CGRectMake(0, CGRectGetMaxY(v), width, height - CGRectGetMaxY(v)));
    s.setTextureCoords(tc);
}

// Turns the buffer's pixels into the packed form, keeping the same object. A buffer that is
// already packed is left alone, as packing twice would encode the encoding.
void halfPack(KivStorage2& s) {
    if (s.halfPacked()) return;
    // Comes before the swapped case, because bringing back a plain colour as packed pixels depends
    // on the installed fill.
    installPackedFill();
    if (s.isSwapped()) {
        if (s.plainColor()) {
            // The flag goes first, so that unswap meets a buffer already marked as packed. The
            // plain colour is kept, and no packing draw is needed.
            s.setHalfPacked(true);
            s.unswap();
            return;
        }
        // Real pixels are brought back as they were and then packed by the draw below.
        s.unswap();
    }
    s.loadToVRAMForReadingAndWriting();
    // Drawn into a scratch texture, which then becomes the buffer's: GL leaves a
    // texture drawn onto itself undefined.
    std::shared_ptr<KivStorage2> scratch = KivStorage2::initWithSize(s.size(), std::nullopt, s.format());
    scratch->loadToVRAMForWriting();
    // A fresh operation is used instead of the cached one, so the settings made here do not stay
    // with the buffer.
    std::shared_ptr<KivCopyPackOperation> op = KivCopyPackOperation::createOperation();
    op->setFiltering(GL_NEAREST);
    op->setName(QStringLiteral("Pack Operation"));
    op->setParameter(1.0, KivParameterKey::inputAlpha);
    runOperation(*op, s, *scratch, wholeRect(s), wholeRect(*scratch));
    s.moveTextureAndFramebufferFromStorage(*scratch);
    // Marked after the packed texture has moved in; before that the flag would describe pixels
    // that were still plain.
    s.setHalfPacked(true);
    s.setPlainColor(std::nullopt);
    scratch->cleanup();
    // Waits until the GPU has carried out the commands issued so far, the packing draw among them.
    glFinish();
}

void installPackedFill() {
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // The fill is installed once; later calls return here, so callers may ask for it each time
    // they need it.
    if (manager.packedFill()) return;
    manager.setPackedFill([](KivStorage2& s, const Color& color) {
        // The fill is an operation drawing into the buffer, so the record is saved around it and
        // the caller finds the plain colour as it was, whether set or not.
        const std::optional<Color> plain = s.plainColor();
        fillAndPackWithColor(s, color);
        s.setPlainColor(plain);
    });
}
