/*
 * Examines the pixels a KivStorage2 holds in RAM: where the content lies, whether anything is
 * visible or fully opaque, and their digest; it can also undo premultiplied alpha in place. The
 * methods that need pixels mostly take a lock and then test data8_, while the const scanning
 * helpers expect their caller to have done so. Content bounds are found in three steps: an answer
 * from emptiness or the corners if possible, else a scan, and then a note in plainColor_ when
 * nothing was found. Format differences are reduced to an AlphaLayout, which the alpha tests and
 * scans consult.
 */
#include "engine/storage/KivStorage2.h"

#include "engine/storage/KivContentScan.h"
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2Lock.h"
#include "platform/Dispatch.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

// The pixel buffer's content analysis: bounds of the content, plain colour,
// opacity, alpha and the digests of the pixels.

// --- Content analysis ----------------------------------------------------------

namespace {

// Where the alpha of a pixel lives and how wide it is.
struct AlphaLayout {
    int64_t offset;  // bytes from the pixel's start
    int width;       // 1, 2 (16-bit or half) or 0 (no alpha test for the format)
    bool half;
};

// In one-component formats the single component itself serves as alpha. In the 16-bit RGBA formats
// alpha follows three 2-byte components, hence offset 6. Callers read width 0 differently: the
// content scans find nothing, whereas isOpaque answers true.
AlphaLayout alphaLayoutOfFormat(int64_t format) {
    switch (format) {
        case KivPixelFormat::OneComponent8: return {0, 1, false};
        case KivPixelFormat::RGBA8: return {3, 1, false};
        case KivPixelFormat::OneComponent16: return {0, 2, false};
        case KivPixelFormat::RGBA16: return {6, 2, false};
        case KivPixelFormat::OneComponentHalf: return {0, 2, true};
        case KivPixelFormat::RGBAHalf: return {6, 2, true};
        default: return {0, 0, false};
    }
}

// The smallest half-float alpha that counts as visible (a tenth of 1/65535).
constexpr float kHalfAlphaEpsilon = 1.525902189669642e-6f;

}  // namespace

// Smallest rectangle around the pixels the test accepts; the test receives the address of a
// pixel's first byte. data8_ must be present, and the whole buffer is visited because any later
// pixel may widen the result.
template <typename Test>
CGRect KivStorage2::boundsOfPixels(const Test& isContent) const {
    // The limits start inside out, so the first hit sets all four, and maxX stays below minX if
    // there is none.
    int64_t minX = std::numeric_limits<int32_t>::max();
    int64_t minY = std::numeric_limits<int32_t>::max();
    int64_t maxX = std::numeric_limits<int32_t>::min();
    int64_t maxY = std::numeric_limits<int32_t>::min();
    for (int32_t y = 0; y < height(); ++y) {
        const uint8_t* row = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_;
        for (int32_t x = 0; x < width(); ++x) {
            if (!isContent(row + static_cast<int64_t>(x) * bytesPerPixel_)) continue;
            minX = std::min<int64_t>(minX, x);
            maxX = std::max<int64_t>(maxX, x);
            minY = std::min<int64_t>(minY, y);
            maxY = std::max<int64_t>(maxY, y);
        }
    }
    if (maxX < minX) return CGRectNull;
    // The maxima are inclusive, hence the + 1: content in columns 3 to 5 gives a width of 3.
    return CGRectMake(static_cast<double>(minX), static_cast<double>(minY), static_cast<double>(maxX - minX + 1),
                      static_cast<double>(maxY - minY + 1));
}

// Takes no lock, so a caller that needs the pixels brought into RAM must hold one already.
bool KivStorage2::hasAnyAlpha() const { return hasAnyAlphaIn(CGRectMake(0, 0, width(), height())); }

bool KivStorage2::hasAnyAlphaIn(CGRect rect) const {
    const AlphaLayout alpha = alphaLayoutOfFormat(format_);
    // False here means that no alpha could be looked at, not that the pixels were found to be
    // clear.
    if (alpha.width == 0 || !data8_) return false;
    // Fractional edges are widened to whole pixels: x from 0.5 to 2.5 covers columns 0 to 2. The
    // clipping keeps the loops inside the buffer.
    const CGRect area = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, width(), height()));
    if (CGRectIsNull(area) || CGRectIsEmpty(area)) return false;
    const int32_t left = static_cast<int32_t>(area.origin.x), right = static_cast<int32_t>(CGRectGetMaxX(area));
    const int32_t top = static_cast<int32_t>(area.origin.y), bottom = static_cast<int32_t>(CGRectGetMaxY(area));
    const int64_t step = bytesPerPixel_;
    // Stops at the first pixel with alpha: painted tiles answer at once.
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* a = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_ + alpha.offset;
        if (alpha.width == 1) {
            // A row of 8-bit alphas is combined first and tested once, so this path stops at the
            // end of a row and not in the middle of it.
            uint8_t any = 0;
            for (int32_t x = left; x < right; ++x) any |= a[x * step];
            if (any) return true;
            continue;
        }
        for (int32_t x = left; x < right; ++x) {
            uint16_t value;
            std::memcpy(&value, a + x * step, 2);
            if (alpha.half ? KivPixelTools::halfToFloat(value) > kHalfAlphaEpsilon : value != 0) return true;
        }
    }
    return false;
}

// To be called after the pixels have changed. It recognises only the fully clear case: a buffer
// filled evenly with red ends up without a plain colour.
void KivStorage2::updatePlainColor() {
    if (cleanedUp_) return;
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    // Without pixels nothing can be judged, so the previous plain colour stays.
    if (!data8_) return;
    if (hasAnyAlpha()) {
        plainColor_.reset();
    } else {
        plainColor_ = Color::clearColor();
    }
}

CGRect KivStorage2::contentBounds() { return contentBoundsWithMinAlpha(0.0f); }

CGRect KivStorage2::contentBoundsWithMinAlpha(float minAlpha) {
    if (const std::optional<CGRect> known = contentBoundsWithoutScan()) return *known;
    // Held until the method returns, since noteScannedContentBounds may read the pixels again
    // through hasAnyAlpha.
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    const CGRect bounds = scannedContentBounds(minAlpha);
    noteScannedContentBounds(bounds, minAlpha);
    return bounds;
}

// Results keep the order of the input, and a null entry yields CGRectNull. Only buffers that
// cannot be answered cheaply are locked and scanned.
std::vector<CGRect> KivStorage2::contentBoundsOf(const std::vector<std::shared_ptr<KivStorage2>>& storages) {
    std::vector<CGRect> bounds(storages.size(), CGRectNull);
    std::vector<std::size_t> scanned;
    // Keeps the locks alive until the function returns, so the pixels stay readable during the
    // parallel scan and the notes after it.
    std::vector<KivStorage2Lock> locks;
    for (std::size_t i = 0; i < storages.size(); ++i) {
        if (!storages[i]) continue;
        if (const std::optional<CGRect> known = storages[i]->contentBoundsWithoutScan()) {
            bounds[i] = *known;
            continue;
        }
        // Locked here: reading a texture back is the main thread's.
        locks.push_back(KivStorage2Lock::unlessLocked(*storages[i], KivStorage2Lock::Access::Read));
        scanned.push_back(i);
    }
    // Each iteration writes its own element of bounds and calls a const method, so the iterations
    // need no lock among themselves. The loop below needs every one of them finished.
    dispatchApply(scanned.size(), [&](std::size_t k) {
        bounds[scanned[k]] = storages[scanned[k]]->scannedContentBounds(0.0f);
    });
    // Done after the parallel part because it may change plainColor_.
    for (const std::size_t i : scanned) storages[i]->noteScannedContentBounds(bounds[i], 0.0f);
    return bounds;
}

// Distinguishes three outcomes: CGRectNull when the buffer is known to be empty, the full
// rectangle when the corners prove it, and nullopt when only a scan can tell.
std::optional<CGRect> KivStorage2::contentBoundsWithoutScan() {
    if (cleanedUp_ || isEmpty()) return CGRectNull;
    const int32_t w = width();
    const int32_t h = height();
    if (w > 0 && h > 0) {
        // Any rectangle that holds both the top-left and the bottom-right pixel is the whole
        // buffer, so two visible corners settle the bounds. If either colour is unavailable, the
        // scan decides.
        const auto first = colorAtLocation(CGPointMake(0, 0));
        const auto last = colorAtLocation(CGPointMake(w - 1, h - 1));
        if (first && last && static_cast<float>(first->alpha()) > 0.0f && static_cast<float>(last->alpha()) > 0.0f) {
            return CGRectMake(0, 0, w, h);
        }
    }
    return std::nullopt;
}

void KivStorage2::noteScannedContentBounds(CGRect bounds, float minAlpha) {
    if (!CGRectIsNull(bounds) || !data8_ || alphaLayoutOfFormat(format_).width != 1) return;
    // Only a buffer with no visible pixel at all becomes plain clear: faint
    // content under the threshold is kept.
    const int threshold = static_cast<int>(std::round(minAlpha * 255.0));
    // At threshold 0 the scan has already shown that every alpha is 0. With a minAlpha of 0.5 the
    // threshold is 128, and a buffer whose strongest alpha is 100 keeps its plain colour as it
    // was, because hasAnyAlpha still finds something.
    if (threshold == 0 || !hasAnyAlpha()) plainColor_ = Color::clearColor();
}

CGRect KivStorage2::scannedContentBounds(float minAlpha) const {
    const int32_t w = width();
    const int32_t h = height();
    if (!data8_) return CGRectNull;
    const AlphaLayout alpha = alphaLayoutOfFormat(format_);
    if (alpha.width == 0) return CGRectNull;

    if (alpha.width == 1) {
        // The start address is moved to the first alpha byte, so stepping by whole pixels goes
        // from alpha to alpha.
        return KivContentScan::boundsOfAlphasAbove(data8_.get() + alpha.offset, bytesPerRow_, bytesPerPixel_, 0, 0, w,
                                                   h, static_cast<int>(std::round(minAlpha * 255.0)));
    }
    if (alpha.half) {
        // Even with minAlpha 0, half-float values up to the epsilon count as invisible, as they do
        // in hasAnyAlphaIn.
        const float threshold = std::max(minAlpha, kHalfAlphaEpsilon);
        return boundsOfPixels([&](const uint8_t* pixel) {
            uint16_t value;
            std::memcpy(&value, pixel + alpha.offset, 2);
            return KivPixelTools::halfToFloat(value) > threshold;
        });
    }
    // The threshold is rounded to an 8-bit step and then scaled: 0.5 gives 128 × 256 = 32768, and
    // only greater values count. With 0, any nonzero alpha does.
    const int threshold = static_cast<int>(std::round(minAlpha * 255.0)) * 256;
    return boundsOfPixels([&](const uint8_t* pixel) {
        uint16_t value;
        std::memcpy(&value, pixel + alpha.offset, 2);
        return static_cast<int>(value) > threshold;
    });
}

// Bounds of what differs from a reference pixel: the top-left one in mode 2, the bottom-right one
// in mode 3, and transparent black for other modes.
CGRect KivStorage2::trimContentBoundsWithMode(int64_t mode) {
    if (cleanedUp_) return CGRectNull;
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    const int32_t w = width();
    const int32_t h = height();
    // Read as four 8-bit components per pixel; narrower formats have nothing to trim.
    if (w == 0 || h == 0 || !data8_ || bytesPerPixel_ < 4) return CGRectNull;
    uint8_t reference[4] = {0, 0, 0, 0};
    if (mode == 2) {
        std::memcpy(reference, data8_.get(), 4);
    } else if (mode == 3) {
        std::memcpy(reference,
                    data8_.get() + static_cast<int64_t>(bytesPerPixel_) * (w - 1) + static_cast<int64_t>(bytesPerRow_) * (h - 1),
                    4);
    }
    // A difference of 1 is tolerated: against a reference of 200, values from 199 to 201 are
    // equal.
    auto differs = [](int a, int b) { return std::abs(a - b) > 1; };
    return boundsOfPixels([&](const uint8_t* p) {
        // Colour matters only where alpha exceeds 1. A pixel (90, 0, 0, 1) is therefore no content
        // against transparent black, since its alpha is also within the tolerance.
        if (p[3] > 1 && (differs(p[0], reference[0]) || differs(p[1], reference[1]) || differs(p[2], reference[2]))) {
            return true;
        }
        return differs(p[3], reference[3]);
    });
}

// Derives a background from the four outer edges and returns the bounds of the pixels that differ
// from it. A single even edge is enough to define the background.
CGRect KivStorage2::smartContentBounds() {
    if (cleanedUp_) return CGRectNull;
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    const int32_t w = width();
    const int32_t h = height();
    if (w == 0 || h == 0 || !data8_ || bytesPerPixel_ < 4) return CGRectNull;
    auto pixelAt = [&](int32_t x, int32_t y) {
        return data8_.get() + static_cast<int64_t>(y) * bytesPerRow_ + static_cast<int64_t>(x) * bytesPerPixel_;
    };
    // An edge from (x0, y0) stepping (dx, dy) for `count` pixels, valued by its first pixel's red.
    auto edgeValue = [&](int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t count, int* value) {
        const int v = pixelAt(x0, y0)[0];
        *value = v;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = pixelAt(x0 + dx * i, y0 + dy * i);
            // When the edge starts with red 0, pixels of alpha 0 pass whatever their other
            // components hold.
            const bool transparent = p[3] == 0 && v == 0;
            // Alpha must equal the grey value too. Opaque white, four times 255, qualifies; opaque
            // black does not, because its alpha of 255 differs from 0.
            const bool uniform = p[0] == v && p[1] == v && p[2] == v && p[3] == v;
            if (!transparent && !uniform) return false;
        }
        return true;
    };
    struct Edge {
        int32_t x0, y0, dx, dy, count;
    };
    const Edge edges[4] = {{0, 0, 1, 0, w}, {0, h - 1, 1, 0, w}, {0, 0, 0, 1, h}, {w - 1, 0, 0, 1, h}};
    bool transparentBorder = false;
    std::optional<int> background;
    for (const Edge& edge : edges) {
        int v = 0;
        if (!edgeValue(edge.x0, edge.y0, edge.dx, edge.dy, edge.count, &v)) continue;
        // An edge valued 0 passes only if its alphas are all 0, so this is a transparent border.
        // It ends the search and outranks a grey found on an earlier edge.
        if (v == 0) {
            transparentBorder = true;
            break;
        }
        // Among grey edges the first one wins, in the order top, bottom, left, right.
        if (!background) background = v;
    }
    const int colour = background.value_or(0);
    // With a white border, alpha 255 and colour 255 are background. With a transparent border, or
    // no even edge at all, every pixel whose alpha is not 0 becomes content and the colour no
    // longer matters.
    const int expectedAlpha = (transparentBorder || !background) ? 0 : *background;
    return boundsOfPixels([&](const uint8_t* p) {
        if (p[3] != expectedAlpha) return true;
        return p[3] != 0 && (p[0] != colour || p[1] != colour || p[2] != colour);
    });
}

bool KivStorage2::isOpaque() {
    if (cleanedUp_) return false;
    // A translucent plain colour answers at once, without a lock or a scan.
    if (plainColor_ && plainColor_->alpha() < 1.0) return false;
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::Read);
    if (!data8_) return false;
    const AlphaLayout alpha = alphaLayoutOfFormat(format_);
    if (alpha.width == 0) return true;
    for (int32_t y = 0; y < height(); ++y) {
        const uint8_t* row = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_;
        for (int32_t x = 0; x < width(); ++x) {
            const uint8_t* a = row + static_cast<int64_t>(x) * bytesPerPixel_ + alpha.offset;
            if (alpha.width == 1) {
                if (a[0] != 255) return false;
                continue;
            }
            uint16_t value;
            std::memcpy(&value, a, 2);
            // The half-float test is negated so that NaN counts as not opaque; values above 1 pass
            // as opaque.
            if (alpha.half ? !(KivPixelTools::halfToFloat(value) >= 1.0f) : value != 65535) return false;
        }
    }
    return true;
}

// The digest covers whole rows including the bytes past the last pixel, so buffers with equal
// pixels but a different stride or padding give different strings.
QString KivStorage2::md5String() {
    if (cleanedUp_) return {};
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::ReadAndWrite);
    if (!data8_) return {};
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(data8_.get(), static_cast<qsizetype>(static_cast<int64_t>(bytesPerRow_) * height())),
        QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

// The size tells apart equal bytes arranged in different shapes. If md5String returns nothing,
// only a suffix such as "_64x32" remains.
QString KivStorage2::md5ExtString() {
    return md5String() + QString::asprintf("_%dx%d", width(), height());
}

// Treats each 4-byte pixel as 8-bit components with alpha last, and must run only once on the same
// pixels: a second pass would brighten translucent ones again.
void KivStorage2::removePremultiplication() {
    if (cleanedUp_ || isEmpty() || bytesPerPixel_ != 4) return;
    const auto lock = KivStorage2Lock::unlessLocked(*this, KivStorage2Lock::Access::ReadAndWrite);
    if (!data8_) return;
    for (int32_t y = 0; y < height(); ++y) {
        uint8_t* p = data8_.get() + static_cast<int64_t>(y) * bytesPerRow_;
        for (int32_t x = 0; x < width(); ++x, p += 4) {
            const int a = p[3];
            // Avoids a division by zero; the colour of fully transparent pixels stays as it is.
            if (a == 0) continue;
            // The division drops fractions: 64 at alpha 128 becomes 16320 / 128 = 127. A component
            // larger than its alpha, such as 200 at alpha 100, would give 510 and is capped at
            // 255.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(p[c] * 255 / a, 255));
        }
    }
}

