/*
 * Rotates an image by walking the output and looking up, through the inverse transform, the input
 * pixel each place came from, which leaves no holes. processTransform checks and locks both
 * buffers and stores the inverse; the cores then enter through processCore and share it read-only.
 * The rect methods use the same transform, so the areas they report match the pixels.
 */
#include "engine/graph/KivFreeTransformOperation.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/KivPointList.h"

#include <cmath>
#include <cstring>

CGAffineTransform KivFreeTransformOperation::calculateTransformForLevel(int level) const {
    const double cx = static_cast<float>(value(parameter(QStringLiteral("centerX")).doubleValue(), level));
    const double cy = static_cast<float>(value(parameter(QStringLiteral("centerY")).doubleValue(), level));
    const double angle = parameter(QStringLiteral("angle")).floatValue();
    // Each call puts its step in front of the former ones, so a point is moved by minus the
    // centre, turned, then moved back. With centre (10, 10) and a quarter turn, (12, 10) becomes
    // (2, 0), then (0, 2), then (10, 12).
    return CGAffineTransformTranslate(CGAffineTransformRotate(CGAffineTransformMakeTranslation(cx, cy), angle), -cx, -cy);
}

CGRect KivFreeTransformOperation::destRectFromRect(CGRect rect) const {
    // Uses level 1 and rounds outward, so partly covered edge pixels are included.
    return CGRectIntegral(CGRectApplyAffineTransform(rect, calculateTransformForLevel(1)));
}

CGRect KivFreeTransformOperation::sourceRectFromRect(CGRect rect, int inLevel) const {
    const CGAffineTransform inverse = CGAffineTransformInvert(calculateTransformForLevel(inLevel));
    // A turned rect is no longer upright, so the upright box around its turned-back points is what
    // must be read.
    return CGRectIntegral(KivPointsBoundingRect(KivPointsApplyAffineTransform(KivPointsFromRect(rect), inverse)));
}

void KivFreeTransformOperation::processCPU() {
    // Recorded even when the transform is then refused.
    if (inputStorage1()) contentBounds_ = inputStorage1()->rectInDocumentSpace();
    // A refused buffer keeps its pixels.
    static_cast<void>(processTransform());
}

bool KivFreeTransformOperation::processTransform() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    if (!input || !output) return false;
    // The loop steps by four bytes a pixel: any other layout would be misread.
    const auto fourBytes = [](const KivStorage2& s) {
        return s.format() == KivPixelFormat::RGBA8 && s.bytesPerPixel() == 4 && !s.halfPacked();
    };
    if (!fourBytes(*input) || !fourBytes(*output)) return false;
    // Both locks last until the function returns and so cover the work on the cores; the data
    // pointers are checked only once they are held.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!input->data8() || !output->data8()) return false;
    // Must be set before the cores start, since they all read it, and at the input's own level, as
    // its pixels are addressed there.
    inverse_ = CGAffineTransformInvert(calculateTransformForLevel(mipmapLevelOfInputStorage()));
    processOnCores(KivStorageManager::sharedInstance().cpuCores());
    // The pixels now vary, so a plain colour noted earlier for the output would be wrong.
    output->setPlainColor(std::nullopt);
    return true;
}

void KivFreeTransformOperation::processCore(int core, int cores) { processTransformWithCore(core, cores); }

void KivFreeTransformOperation::processTransformWithCore(int core, int cores) {
    const KivStorage2& input = *inputStorage1();
    KivStorage2& output = *outputStorage();
    const CGAffineTransform& t = inverse_;
    // The transform works in the shared pixel space, not in buffer indices. With output origin 5,
    // column 2 is X = 7; if that maps to 7 and the input origin is 4, column 3 is read.
    const double ox = output.rectInPixels().origin.x, oy = output.rectInPixels().origin.y;
    const double ix = input.rectInPixels().origin.x, iy = input.rectInPixels().origin.y;
    const int64_t inputWidth = input.width(), inputHeight = input.height();
    const uint8_t* source = input.data8();
    const int width = output.width();
    // Each core writes only its own rows, so the loop needs no further locking.
    forEachRowOfCore(core, cores, output.height(), [&](int y) {
        uint8_t* row = output.data8() + std::ptrdiff_t(y) * output.bytesPerRow();
        const double Y = oy + y;
        for (int x = 0; x < width; ++x) {
            const double X = ox + x;
            const double sx = std::round(t.a * X + t.c * Y + t.tx) - ix;
            const double sy = std::round(t.b * X + t.d * Y + t.ty) - iy;
            uint8_t* target = row + 4 * std::ptrdiff_t(x);
            // Compared as doubles before any conversion to an integer, so a place far outside, or
            // one that is not a number, ends up transparent instead of giving a bad index.
            if (sx >= 0 && sy >= 0 && sx < double(inputWidth) && sy < double(inputHeight))
                std::memcpy(target, source + std::ptrdiff_t(sy) * input.bytesPerRow() + 4 * std::ptrdiff_t(sx), 4);
            else
                std::memset(target, 0, 4);
        }
    });
}
