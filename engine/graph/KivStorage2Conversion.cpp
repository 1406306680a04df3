/*
 * Changes the pixel format of buffers and draws them at other sizes. Conversions pass through
 * convertToFormat, which sends the two simple 8-bit pairs to a GPU pass and the others to the
 * buffer's own CPU conversion. The GPU pass draws into a scratch buffer whose texture the original
 * then takes over, so callers keep the same object. The resizing functions unpack half-packed
 * pixels first, blur strong reductions if asked, and draw with the copy operation cached on the
 * source buffer. Temporary buffers must outlive that draw and are released after it.
 */
#include "engine/graph/KivStorage2Conversion.h"

#include "engine/graph/KivBoxBlurOperation.h"
#include "engine/graph/KivConvertOne8ToRGBAOperation.h"
#include "engine/graph/KivConvertRGBAToOne8Operation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "platform/GLES.h"

#include <algorithm>
#include <memory>

namespace {

// Runs the one-shot conversion into a scratch buffer of the target format and
// gives the buffer the scratch buffer's texture and format.
void convertThroughScratch(KivStorage2& storage, const std::shared_ptr<KivOperation2>& operation, const QString& name,
                           int64_t format) {
    // The pass samples the buffer as a texture, so its pixels have to be on the GPU first.
    storage.moveToVRAM();
    auto scratch = KivStorage2::initWithSize(storage.size(), std::nullopt, format);
    const CGRect full = CGRectMake(0, 0, scratch->width(), scratch->height());
    operation->setName(name);
    operation->setInputStorage1(storage.shared_from_this());
    operation->setOutputStorage(scratch);
    operation->setInputRect(full);
    operation->setOutputRect(full);
    operation->process();
    // The operation lets go of both buffers before their textures change hands.
    operation->setInputStorage1(nullptr);
    operation->setOutputStorage(nullptr);

    // Read before the content is dropped and written back at the end, so the record survives the
    // exchange whatever the steps between do to it.
    const std::optional<Color> plainColor = storage.plainColor();
    storage.cleanupContent();
    storage.moveTextureAndFramebufferFromStorage(*scratch);
    // These fields describe the memory layout and have to match the texture just taken over; from
    // RGBA to one component, for instance, the bytes per pixel go from 4 to 1.
    storage.setFormat(scratch->format());
    storage.setBytesPerRow(scratch->bytesPerRow());
    storage.setBytesPerPixel(scratch->bytesPerPixel());
    storage.setComponentsPerPixel(scratch->componentsPerPixel());
    storage.setPlainColor(plainColor);
    scratch->cleanup();
}

// A copy of a half-packed buffer holding plain halves, in the texture form.
std::shared_ptr<KivStorage2> unpackedCopy(KivStorage2& storage) {
    auto copy = KivStorage2::initWithRAMStorage(storage);
    for (int32_t y = 0; y < copy->height(); ++y) {
        uint8_t* row = copy->data8() + static_cast<int64_t>(y) * copy->bytesPerRow();
        // Unpacks in place, with source and target the same row. A pixel has four halves, so the
        // count is the width times 4.
        KivHalfPacking::unpackHalves(row, row, static_cast<int64_t>(copy->width()) * 4);
    }
    // The flag is dropped after the halves are plain and before the upload, so that the texture is
    // not taken for packed data.
    copy->setHalfPacked(false);
    copy->moveToVRAM();
    return copy;
}

// One pass of the box blur into a pooled scratch of the input's size, which the
// caller hands back with auxUnlock: repeated resizes reuse the same two textures.
std::shared_ptr<KivAuxStorage> blurPass(KivBoxBlurOperation& blur, const std::shared_ptr<KivStorage2>& input,
                                        int phase) {
    auto output = KivStorageManager::sharedInstance().getUnlockedSizeStorageWithFormat(input->format(), input->size(),
                                                                                        true);
    // Claimed at once: the second pass asks for a buffer of the same size and format while this
    // one is its input, and must not be given the same one.
    output->auxLock();
    const CGRect full = CGRectMake(0, 0, input->width(), input->height());
    blur.setParameter(phase, KivParameterKey::phase);
    blur.setInputStorage1(input);
    blur.setOutputStorage(output);
    blur.setInputRect(full);
    blur.setOutputRect(full);
    blur.process();
    return output;
}

// Draws the source with the buffer's copy operation onto the output rectangle.
void drawWithCopyOperation(KivStorage2& storage, const std::shared_ptr<KivStorage2>& source, KivStorage2& dest,
                           CGRect inputRect, int filtering) {
    // The operation is cached on the buffer and shared by later callers. Its filtering and its
    // inputs are therefore put back below, or the next copy would inherit them and the buffers
    // would stay referenced.
    const auto copy = copyOperation(storage);
    copy->setInputStorage1(source);
    copy->setOutputStorage(dest.shared_from_this());
    copy->setInputRect(inputRect);
    copy->setOutputRect(CGRectMake(0, 0, dest.width(), dest.height()));
    copy->setFiltering(filtering);
    copy->process();
    copy->setFiltering(GL_NEAREST);
    copy->setInputStorage1(nullptr);
    copy->setOutputStorage(nullptr);
}

// The buffer itself, or a plain copy when its GPU pixels are half-packed (a copy
// draws the encoding as it stands, and filtering would blend packed values).
std::shared_ptr<KivStorage2> drawableSource(KivStorage2& storage, std::shared_ptr<KivStorage2>& made) {
    // A swapped buffer of one plain colour needs no unpacking and is passed on as it is. When a
    // copy is made, it also goes into `made`, which tells the caller to clean it up after drawing.
    if (storage.format() == KivPixelFormat::RGBAHalf && storage.halfPacked() && !(storage.plainColor() && storage.isSwapped())) {
        made = unpackedCopy(storage);
        return made;
    }
    return storage.shared_from_this();
}

}  // namespace

void convertToFormat(KivStorage2& storage, int64_t format) {
    convertToFormat(storage, format, Color::colorWithRed(0, 0, 0, 1), false);
}

void convertToFormat(KivStorage2& storage, int64_t format, const Color& withColor, bool alphaOnly) {
    // Nothing happens to a buffer that is cleaned up or already in the target format.
    if (storage.isCleanedUp() || format == storage.format()) return;
    // A swapped buffer of one colour takes the buffer's own conversion, without a GPU pass.
    if (storage.plainColor() && storage.isSwapped()) {
        storage.convertPixelsToFormat(format, withColor, alphaOnly);
        return;
    }
    // The GPU pass from one component writes black, so a colour with red, green or blue in it has
    // to take the CPU route. Its alpha plays no part in this test.
    const bool tinted = withColor.red() != 0.0 || withColor.green() != 0.0 || withColor.blue() != 0.0;
    if (format == KivPixelFormat::OneComponent8 && storage.format() == KivPixelFormat::RGBA8 && alphaOnly) {
        fastConvertFrom32RGBAtoOneComponent8(storage);
        return;
    }
    if (storage.format() == KivPixelFormat::OneComponent8 && format == KivPixelFormat::RGBA8 && !tinted && !alphaOnly) {
        fastConvertFromOneComponent8to32RGBA(storage);
        return;
    }
    storage.convertPixelsToFormat(format, withColor, alphaOnly);
}

void convertRGBAToMonoUsingAlphaOnly(KivStorage2& storage, bool alphaOnly, bool use8BitOnly, const Color& withBgColor) {
    // Sixteen bits are kept just for a half-float source: RGBAHalf becomes OneComponentHalf unless
    // `use8BitOnly` is set, and other formats end in 8 bits.
    const int64_t target = !use8BitOnly && storage.format() == KivPixelFormat::RGBAHalf ? KivPixelFormat::OneComponentHalf : KivPixelFormat::OneComponent8;
    convertToFormat(storage, target, withBgColor, alphaOnly);
}

void convertMonoToRGBAWithColor(KivStorage2& storage, const Color& color, bool use8BitOnly, bool opaque) {
    const int64_t target = !use8BitOnly && storage.format() == KivPixelFormat::OneComponentHalf ? KivPixelFormat::RGBAHalf : KivPixelFormat::RGBA8;
    convertToFormat(storage, target, color, opaque);
}

void fastConvertFrom32RGBAtoOneComponent8(KivStorage2& storage) {
    if (storage.isCleanedUp()) return;
    convertThroughScratch(storage, KivConvertRGBAToOne8Operation::createOperation(),
                          QStringLiteral("fastConvertFrom32RGBAtoOneComponent8"), KivPixelFormat::OneComponent8);
}

void fastConvertFromOneComponent8to32RGBA(KivStorage2& storage) {
    if (storage.isCleanedUp()) return;
    convertThroughScratch(storage, KivConvertOne8ToRGBAOperation::createOperation(),
                          QStringLiteral("fastConvertFromOneComponent8to32RGBA"), KivPixelFormat::RGBA8);
}

void resizeToSize(KivStorage2& storage, CGSize size, KivStorage2& dest, bool areaMode, bool interpolation,
                  CGPoint fixHalf) {
    if (storage.isCleanedUp() || dest.isCleanedUp() || storage.width() < 1 || storage.height() < 1) return;
    // The scale is measured from `size`, not from the destination's real size, and the correction
    // is taken off before dividing.
    const double sx = (size.width - fixHalf.x) / storage.width();
    const double sy = (size.height - fixHalf.y) / storage.height();
    // The stronger reduction of the two axes sets the blur for both.
    const float m = static_cast<float>(std::min(sx, sy));

    std::shared_ptr<KivStorage2> unpacked;
    std::shared_ptr<KivStorage2> source = drawableSource(storage, unpacked);
    std::shared_ptr<KivAuxStorage> blurred;
    // From one half upwards the blur is skipped, as its radius would be 0 or negative; the test
    // for more than 0 keeps 1/m finite.
    if (areaMode && m < 0.5f && m > 0.0f) {
        const auto blur = KivBoxBlurOperation::createOperation();
        blur->setParameter(1, KivParameterKey::edgeMode);
        // Reducing 1000 pixels to 250 gives m = 0.25 and a radius of (4 - 2) · 0.5 = 1.
        blur->setParameter((1.0 / double(m) - 2.0) * 0.5, KivParameterKey::radius);
        blur->setParameter(double(storage.width()), KivParameterKey::textureWidth);
        blur->setParameter(double(storage.height()), KivParameterKey::textureHeight);
        // The box blur is done as two passes, and the second reads the result of the first.
        const auto alongX = blurPass(*blur, source, 1);
        blurred = blurPass(*blur, alongX, 2);
        blur->setInputStorage1(nullptr);
        blur->setOutputStorage(nullptr);
        // Returned to the pool once the operation no longer refers to it; the second result stays
        // locked because the draw below reads it.
        alongX->auxUnlock();
        source = blurred;
    }

    // With the correction the source's edges fall on the centres of the outer
    // pixels; a whisker more keeps those centres inside the drawn quad, so the
    // right and bottom pixels are drawn too (the edge texels repeat there).
    constexpr double kWhisker = 1.0 / 64.0;
    // For a destination 100 wide the quad runs from 0.484375 to 99.515625, so the outer pixel
    // centres at 0.5 and 99.5 lie just inside. Without the correction it runs from 0 to 100.
    const double ox = fixHalf.x > 0.01 ? 0.5 - kWhisker : 0.0;
    const double ex = fixHalf.x > 0.01 ? 1.0 - 2.0 * kWhisker : 0.0;
    const double oy = fixHalf.y > 0.01 ? 0.5 - kWhisker : 0.0;
    const double ey = fixHalf.y > 0.01 ? 1.0 - 2.0 * kWhisker : 0.0;
    drawWithCopyOperation(storage, source, dest, CGRectMake(ox, oy, dest.width() - ex, dest.height() - ey),
                          interpolation ? GL_LINEAR : GL_NEAREST);
    if (blurred) blurred->auxUnlock();
    if (unpacked) unpacked->cleanup();
}

void resizeWithScale(KivStorage2& storage, float scale, KivStorage2& dest) {
    if (storage.isCleanedUp() || dest.isCleanedUp() || storage.width() < 1 || storage.height() < 1) return;
    const double w = storage.width() * double(scale);
    const double h = storage.height() * double(scale);
    const double dW = dest.width();
    const double dH = dest.height();
    if (!(w > 0.0) || !(h > 0.0) || dW < 1.0 || dH < 1.0) return;
    // The factor at which the scaled picture just covers the destination: the narrower shape is
    // fitted by width, the wider one by height.
    const double cover = w / h < dW / dH ? dW / w : dH / h;
    // A 400 × 200 source at scale 1 over a 100 × 100 destination has cover 0.5 and is drawn 200 ×
    // 100 from x = -50. At scale 0.25 cover is 2, limited to 1, so it is drawn 100 × 50 from y =
    // 25 and leaves rows above and below.
    const double f = std::min(cover, 1.0);
    std::shared_ptr<KivStorage2> unpacked;
    const std::shared_ptr<KivStorage2> source = drawableSource(storage, unpacked);
    drawWithCopyOperation(storage, source, dest, CGRectMake((dW - w * f) / 2.0, (dH - h * f) / 2.0, w * f, h * f),
                          GL_LINEAR);
    if (unpacked) unpacked->cleanup();
}
