/*
 * Checks box blur, resizing and pixel format conversion on small textures whose results can be
 * worked out by hand. The fixture builds a texture from a function of x and y, runs the blur along
 * one axis and picks single pixels out of the bytes read back. Resizing draws from a source into a
 * separate destination, while format conversion changes the storage it is given. Conversions are
 * compared with the per-pixel rules of KivPixelTools, whether the pixels start in RAM or in a
 * texture.
 */
#include "engine/graph/KivBoxBlurOperation.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <cmath>

namespace {

using Bytes = std::vector<uint8_t>;

class PixelBufferConversion : public GraphTest {
protected:
    // A format-5 texture whose pixel (x, y) is `pixel(x, y)`.
    template <class F>
    static std::shared_ptr<KivStorage2> rgbaTexture(int width, int height, F pixel) {
        // Pixels are appended row by row without padding, the order in which at() finds them
        // again: pixel (x, y) starts at byte (y * width + x) * 4.
        Bytes bytes;
        bytes.reserve(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::array<uint8_t, 4> p = pixel(x, y);
                bytes.insert(bytes.end(), p.begin(), p.end());
            }
        return storageWithPixels(width, height, KivPixelFormat::RGBA8, bytes, true);
    }
    static std::array<uint8_t, 4> at(const Bytes& pixels, int width, int x, int y) {
        const std::size_t i = (std::size_t(y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    // The same pixel as at() gives, but as a vector, the form passed to pixelsNear for comparisons
    // with a tolerance.
    static Bytes pixel(const Bytes& pixels, int width, int x, int y) {
        const std::array<uint8_t, 4> p = at(pixels, width, x, y);
        return Bytes(p.begin(), p.end());
    }
    // Phase 1 blurs along x and phase 2 along y, so a full blur would take two calls. The output
    // is a new storage of the same size and format, and the input is left in place.
    static std::shared_ptr<KivStorage2> blurred(const std::shared_ptr<KivStorage2>& input, double radius, int phase) {
        const auto blur = KivBoxBlurOperation::createOperation();
        // Mode 1 repeats the edge pixel for taps outside the texture. It has to be set because a
        // new operation starts with mode 0.
        blur->setParameter(1, "edgeMode");
        blur->setParameter(radius, "radius");
        blur->setParameter(phase, "phase");
        blur->setParameter(double(input->width()), "textureWidth");
        blur->setParameter(double(input->height()), "textureHeight");
        auto output = clearStorage(input->width(), input->height(), input->format());
        const CGRect full = CGRectMake(0, 0, input->width(), input->height());
        blur->setInputStorage1(input);
        blur->setOutputStorage(output);
        blur->setInputRect(full);
        blur->setOutputRect(full);
        blur->process();
        return output;
    }
};

const std::array<uint8_t, 4> kWhite{255, 255, 255, 255};
const std::array<uint8_t, 4> kNone{0, 0, 0, 0};

TEST_F(PixelBufferConversion, BoxBlurAveragesPremultipliedAlongOneAxis) {
    // One opaque white pixel in a transparent row: radius 1 spreads a third of it,
    // still white; radius 1.5 weighs the outer pair by half.
    auto row = rgbaTexture(9, 3, [](int x, int) { return x == 4 ? kWhite : kNone; });
    const Bytes one = pixelsOf(*blurred(row, 1.0, 1));
    // A third of 255 is 85, and it appears in alpha alone. Averaging without premultiplying would
    // mix in the black of the transparent neighbours and darken the colour to 85 as well.
    EXPECT_TRUE(pixelsNear(pixel(one, 9, 3, 1), {255, 255, 255, 85}));
    EXPECT_TRUE(pixelsNear(pixel(one, 9, 4, 0), {255, 255, 255, 85}));
    EXPECT_EQ(at(one, 9, 2, 1), kNone);
    const Bytes half = pixelsOf(*blurred(row, 1.5, 1));
    // The weights are 0.5, 1, 1, 1, 0.5 with a sum of 4. The centre gets 255 / 4 ≈ 64 and a pixel
    // two away gets 0.5 × 255 / 4 ≈ 32.
    EXPECT_NEAR(at(half, 9, 4, 1)[3], 64, 1);
    EXPECT_NEAR(at(half, 9, 2, 1)[3], 32, 1);
    EXPECT_EQ(at(half, 9, 1, 1), kNone);
    // Along y the white column stays as it is and nothing spreads sideways.
    const Bytes vertical = pixelsOf(*blurred(row, 1.0, 2));
    EXPECT_EQ(at(vertical, 9, 4, 0), kWhite);
    EXPECT_EQ(at(vertical, 9, 3, 1), kNone);
    auto dot = rgbaTexture(1, 5, [](int, int y) { return y == 2 ? kWhite : kNone; });
    EXPECT_NEAR(at(pixelsOf(*blurred(dot, 1.0, 2)), 1, 0, 1)[3], 85, 1);
    // Taps beyond the edge repeat the edge pixel.
    auto edge = rgbaTexture(5, 1, [](int x, int) { return x == 0 ? kWhite : kNone; });
    // At x = 0 with radius 2 the taps are at -2 to 2. Those at -2, -1 and 0 read the white edge
    // pixel, giving 3 / 5 × 255 = 153.
    EXPECT_NEAR(at(pixelsOf(*blurred(edge, 2.0, 1)), 5, 0, 0)[3], 153, 1);  // 3 of 5 taps on the edge pixel
}

TEST_F(PixelBufferConversion, BoxBlurRadiusIsInPixelsOfLevelOne) {
    auto row = rgbaTexture(9, 1, [](int x, int) { return x == 4 ? kWhite : kNone; });
    row->setLevel(2);  // radius 2 at level 1 is radius 1 here
    const Bytes pixels = pixelsOf(*blurred(row, 2.0, 1));
    // The same 85 and the same reach as radius 1 gives at level 1; an unscaled radius of 2 would
    // give 255 / 5 = 51 and reach column 2.
    EXPECT_NEAR(at(pixels, 9, 3, 0)[3], 85, 1);
    EXPECT_EQ(at(pixels, 9, 2, 0), kNone);
    EXPECT_EQ(KivBoxBlurOperation::createOperation()->edgeMode(), 0);
}

TEST_F(PixelBufferConversion, AreaResizeBlursStrongReductionsOnly) {
    // A 1000 × 1000 checkerboard of single opaque black and white pixels.
    auto board = rgbaTexture(1000, 1000, [](int x, int y) {
        const uint8_t v = (x + y) % 2 ? 255 : 0;
        return std::array<uint8_t, 4>{v, v, v, 255};
    });
    auto resized = [&](int side, bool area, bool interpolation = true) {
        auto dest = clearStorage(side, side, KivPixelFormat::RGBA8);
        // The source is passed first and the destination third, and the size equals the
        // destination's, so the picture fills it completely.
        resizeToSize(*board, CGSizeMake(side, side), *dest, area, interpolation, CGPointMake(0, 0));
        return pixelsOf(*dest);
    };
    const Bytes area = resized(100, true);
    for (std::size_t i = 0; i < area.size(); i += 4) {
        // Each result pixel stands for a 10 × 10 block with as many white as black pixels, so it
        // must come out near mid grey. The opaque alpha must survive the averaging exactly.
        ASSERT_NEAR(area[i], 128, 20) << "pixel " << i / 4;
        ASSERT_EQ(area[i + 3], 255);
    }
    const Bytes plain = resized(100, false, false);
    int extremes = 0;
    // Without blur or interpolation each result pixel takes one source pixel, black or white. More
    // than 9000 of the 10000 must therefore lie near an end of the range.
    for (std::size_t i = 0; i < plain.size(); i += 4) extremes += plain[i] < 20 || plain[i] > 235;
    EXPECT_GT(extremes, 9000);  // without the blur the reduction aliases
    // From 1000 to 600 the reduction is only about 1.7 times, so asking for area averaging must
    // change nothing, down to the byte.
    EXPECT_EQ(resized(600, true), resized(600, false));
    // The blur on the way must leave the source with its format and without a lock.
    EXPECT_EQ(board->format(), KivPixelFormat::RGBA8);
    EXPECT_FALSE(board->isLocked());
}

TEST_F(PixelBufferConversion, HalfPixelCorrectionPutsEdgesOnOuterPixelCentres) {
    auto source = rgbaTexture(2, 2, [](int x, int y) {
        // Red grows with x and green with y, so a result pixel tells which source position it was
        // sampled from.
        return std::array<uint8_t, 4>{uint8_t(x ? 200 : 0), uint8_t(y ? 100 : 0), 0, 255};
    });
    auto draw = [&](CGPoint fix) {
        auto dest = clearStorage(4, 4, KivPixelFormat::RGBA8);
        resizeToSize(*source, CGSizeMake(4, 4), *dest, false, true, fix);
        return pixelsOf(*dest);
    };
    // Corrected, destination x maps to source (x − 0.5) × 2/3: every pixel is drawn,
    // the outer ones are the source's corners.
    const Bytes corrected = draw(CGPointMake(1, 1));
    for (std::size_t i = 3; i < corrected.size(); i += 4) EXPECT_EQ(corrected[i], 255) << "pixel " << i / 4;
    EXPECT_TRUE(pixelsNear(pixel(corrected, 4, 0, 0), {0, 0, 0, 255}));
    EXPECT_TRUE(pixelsNear(pixel(corrected, 4, 3, 3), {200, 100, 0, 255}));
    // Pixel 1 has its centre at 1.5, which maps to 0.667, or 0.167 past the first source centre:
    // 0.167 × 200 ≈ 33. Row 2 maps 2.5 to 1.333, and 0.833 × 100 ≈ 83.
    EXPECT_TRUE(pixelsNear(pixel(corrected, 4, 1, 2), {33, 83, 0, 255}));
    // Uncorrected, destination x maps to source x / 2.
    const Bytes uncorrected = draw(CGPointMake(0, 0));
    // Here 1.5 maps to 0.75, a quarter of the way between the source centres, giving 50. Row 2
    // maps 2.5 to 1.25, giving 75.
    EXPECT_TRUE(pixelsNear(pixel(uncorrected, 4, 1, 2), {50, 75, 0, 255}));
    // A correction as small as 0.005 counts as none, and the result must be identical.
    EXPECT_EQ(draw(CGPointMake(0.005, 0)), uncorrected);
}

TEST_F(PixelBufferConversion, ScaledDrawingCoversTheDestinationCentred) {
    // Left half red, right half blue.
    auto source = rgbaTexture(100, 50, [](int x, int) {
        return x < 50 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
    });
    auto small = clearStorage(40, 40, KivPixelFormat::RGBA8);
    // The height decides the factor, 40 / 50 = 0.8, since the width's 0.4 would leave bands
    // uncovered. The picture becomes 80 wide, and the surplus of 40 is cut equally from both
    // sides.
    resizeWithScale(*source, 1.0f, *small);  // the quad (-20, 0, 80, 40)
    const Bytes covered = pixelsOf(*small);
    EXPECT_EQ(at(covered, 40, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(covered, 40, 39, 39), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // Column 17 has its centre at 17.5, and (17.5 + 20) / 0.8 ≈ 46.9 is still in the red half.
    // These columns stay clear of the blended seam at 20.
    EXPECT_EQ(at(covered, 40, 17, 20), (std::array<uint8_t, 4>{255, 0, 0, 255}));  // source x ≈ 46.9
    EXPECT_EQ(at(covered, 40, 22, 20), (std::array<uint8_t, 4>{0, 0, 255, 255}));  // source x ≈ 53.1

    // The fill of 77 marks pixels the drawing has not touched, since a larger destination is
    // neither covered nor cleared.
    auto large = storageWithPixels(400, 400, KivPixelFormat::RGBA8, Bytes(400 * 400 * 4, 77), true);
    // The offsets are (400 - 100) / 2 = 150 and (400 - 50) / 2 = 175, so the picture takes columns
    // 150 to 249 and rows 175 to 224. The checks below sit on both sides of those limits.
    resizeWithScale(*source, 1.0f, *large);  // unscaled at (150, 175)
    const Bytes centred = pixelsOf(*large);
    EXPECT_EQ(at(centred, 400, 149, 200), (std::array<uint8_t, 4>{77, 77, 77, 77}));
    EXPECT_EQ(at(centred, 400, 150, 175), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(centred, 400, 249, 224), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(centred, 400, 250, 224), (std::array<uint8_t, 4>{77, 77, 77, 77}));
    EXPECT_EQ(at(centred, 400, 200, 225), (std::array<uint8_t, 4>{77, 77, 77, 77}));
}

TEST_F(PixelBufferConversion, PlainBuffersConvertWithoutMemory) {
    auto plain = clearStorage(7, 3, KivPixelFormat::RGBA8);
    convertToFormat(*plain, KivPixelFormat::OneComponent8);
    EXPECT_EQ(plain->format(), KivPixelFormat::OneComponent8);
    EXPECT_EQ(plain->bytesPerPixel(), 1);
    // Seven one-byte pixels take 7 bytes, and the row length is rounded up to 8.
    EXPECT_EQ(plain->bytesPerRow(), 8);
    EXPECT_TRUE(plain->isSwapped());
    // Converting a storage that has no pixels changes its description and must not allocate RAM or
    // a texture.
    EXPECT_EQ(plain->data8(), nullptr);
    EXPECT_EQ(plain->texture(), KivStorage2::kNoGLName);
}

TEST_F(PixelBufferConversion, EveryRoadGivesThePixelRulesResults) {
    // Opaque white, half-transparent red, transparent, and a grey.
    const Bytes rgba{255, 255, 255, 255, 255, 0, 0, 128, 0, 0, 0, 0, 90, 90, 90, 200, 10, 20, 30, 40};
    // Works out the reference result on the CPU, one pixel at a time and without row padding. Five
    // RGBA pixels are 20 bytes, so a one-byte target gives 20 / 4 × 1 = 5 bytes.
    auto expected = [&](int64_t from, int64_t to, const Bytes& source, const Color& c, bool alphaOnly) {
        const int sb = KivPixelTools::bytesPerPixel(from), tb = KivPixelTools::bytesPerPixel(to);
        Bytes out(source.size() / sb * tb);
        for (std::size_t i = 0; i < source.size() / sb; ++i)
            KivPixelTools::convertFrom(from, to, source.data() + i * sb, out.data() + i * tb, float(c.red()),
                                       float(c.green()), float(c.blue()), alphaOnly);
        return out;
    };
    const Color black = Color::colorWithRed(0, 0, 0, 1);
    const Color tint = Color::colorWithRed(1, 0.5, 0, 1);
    struct Case {
        const char* what;
        int64_t from, to;
        Color color;
        bool alphaOnly;
    };
    // Formats 1 and 5 are the one-byte mono and four-byte RGBA layouts. The route in brackets is a
    // label for failure messages; the checks look at the result and not at the route taken.
    const Case cases[] = {
        {"luminance over black (CPU)", 5, 1, black, false},
        {"alpha only (GPU)", 5, 1, black, true},
        {"mono as black with alpha (GPU)", 1, 5, black, false},
        {"mono tinted (CPU)", 1, 5, tint, false},
        {"mono opaque grey (CPU)", 1, 5, black, true},
        {"to half floats (rows grow)", 5, 6, black, false},
        {"to 16-bit mono", 5, 3, black, true},
    };
    for (const Case& c : cases) {
        // Both sources hold five pixels, 20 bytes of RGBA or 5 of mono, so one 5 × 1 storage size
        // suits all cases.
        const Bytes source = c.from == 5 ? rgba : Bytes{255, 128, 0, 200, 40};
        for (bool gpu : {true, false}) {
            auto storage = storageWithPixels(5, 1, c.from, source, gpu);
            convertToFormat(*storage, c.to, c.color, c.alphaOnly);
            EXPECT_EQ(storage->format(), c.to) << c.what;
            EXPECT_EQ(storage->bytesPerPixel(), KivPixelTools::bytesPerPixel(c.to)) << c.what;
            EXPECT_EQ(storage->bytesPerRow(), KivStorage2::fixBytesPerRow(5 * KivPixelTools::bytesPerPixel(c.to)));
            EXPECT_FALSE(storage->isLocked()) << c.what;
            // A texture is expected even when the pixels started in RAM.
            EXPECT_NE(storage->texture(), KivStorage2::kNoGLName) << c.what;
            EXPECT_TRUE(pixelsNear(pixelsOf(*storage), expected(c.from, c.to, source, c.color, c.alphaOnly)))
                << c.what << (gpu ? " from the GPU" : " from RAM");
        }
    }
    // The named conversions choose their targets.
    auto rgbaHalf = storageWithPixels(5, 1, KivPixelFormat::RGBA8, rgba, true);
    convertToFormat(*rgbaHalf, KivPixelFormat::RGBAHalf);
    // The third argument picks the depth of the mono target: false gives half floats here, and
    // true gives bytes in the later call.
    convertRGBAToMonoUsingAlphaOnly(*rgbaHalf, true, false, black);
    EXPECT_EQ(rgbaHalf->format(), KivPixelFormat::OneComponentHalf);
    convertMonoToRGBAWithColor(*rgbaHalf, black, false, true);
    EXPECT_EQ(rgbaHalf->format(), KivPixelFormat::RGBAHalf);
    convertRGBAToMonoUsingAlphaOnly(*rgbaHalf, true, true, black);
    EXPECT_EQ(rgbaHalf->format(), KivPixelFormat::OneComponent8);
    EXPECT_TRUE(pixelsNear(pixelsOf(*rgbaHalf), {255, 128, 0, 200, 40}));  // the alphas went through
}

TEST_F(PixelBufferConversion, HalfPackedPixelsAreUnpackedBeforeConvertingOrDrawing) {
    // Two RGBA pixels with straight components, the first four values belonging to the first
    // pixel.
    const float values[8] = {1.0f, 0.5f, 0.0f, 1.0f, 0.2f, 0.4f, 0.6f, 0.8f};
    auto packedStorage = [&] {
        auto storage = clearStorage(2, 1, KivPixelFormat::RGBAHalf);
        // The RAM must exist before data8() is written through in the loop.
        storage->allocRAM();
        for (int c = 0; c < 8; ++c) {
            const uint16_t packed = KivHalfPacking::packHalf(KivPixelTools::floatToHalf(values[c]));
            // Each component takes two bytes, so component c starts at byte 2 * c. With a single
            // row, padding at the row's end does not matter.
            std::memcpy(storage->data8() + 2 * c, &packed, 2);
        }
        // The flag is what tells packed halves from ordinary ones, as the format is RGBAHalf in
        // both cases. Without it the packed bits would be read as plain half floats.
        storage->setHalfPacked(true);
        storage->moveToVRAM();
        return storage;
    };
    const Bytes expected{255, 128, 0, 255, 51, 102, 153, 204};

    auto converted = packedStorage();
    convertToFormat(*converted, KivPixelFormat::RGBA8);
    // Conversion rewrites the storage itself, so the packed flag must be gone afterwards.
    EXPECT_FALSE(converted->halfPacked());
    EXPECT_TRUE(pixelsNear(pixelsOf(*converted), expected));

    auto source = packedStorage();
    auto dest = clearStorage(2, 1, KivPixelFormat::RGBA8);
    resizeToSize(*source, CGSizeMake(2, 1), *dest, false, false, CGPointMake(0, 0));
    EXPECT_TRUE(pixelsNear(pixelsOf(*dest), expected));
    // Drawing unpacks for the destination only; the source keeps its packed pixels and its flag.
    EXPECT_TRUE(source->halfPacked());
}

}  // namespace
