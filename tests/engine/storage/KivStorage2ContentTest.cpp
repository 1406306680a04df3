/*
 * Questions about a buffer's content (bounds, trimming, opacity, digest, plain colour, a single
 * colour) are asked of buffers painted by hand, and the answers are compared with worked values or
 * a plain pixel-by-pixel search. A buffer may remember that it is of one plain colour and then
 * answer from that without looking at pixels. Painting goes straight to memory and doesn't touch
 * that memory, so tests that paint a clear buffer call updatePlainColor, or forget the colour with
 * setPlainColor(std::nullopt), before asking for bounds. Some queries also change the buffer: a
 * search that finds nothing can make it plain clear.
 */
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

class PixelBufferContent : public StorageTest {
protected:
    // Writes just the bytes given, with no check of the format or the position, and leaves the
    // remembered plain colour as it was.
    static void setPixel(KivStorage2& storage, int x, int y, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), pixelAt(storage, x, y));
    }
};

// Eight bytes cover one pixel of the wide formats, four channels of 16 bits; the narrower formats
// need fewer.
const uint8_t kClear[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kWhite[4] = {255, 255, 255, 255};

TEST_F(PixelBufferContent, PlainBuffersAnswerWithoutPixels) {
    // With no colour given the buffer is plain transparent. It has no pixel memory, so data8 is
    // null, and it counts as swapped out although nothing was ever painted.
    auto clear = KivStorage2::initWithSize(CGSizeMake(64, 64), std::nullopt, KivPixelFormat::RGBA8);
    EXPECT_TRUE(CGRectIsNull(clear->contentBounds()));
    EXPECT_FALSE(clear->isOpaque());
    EXPECT_EQ(clear->data8(), nullptr);
    EXPECT_TRUE(clear->isSwapped());

    auto red = KivStorage2::initWithSize(CGSizeMake(64, 32), Color::colorWithRed(1, 0, 0, 1), KivPixelFormat::RGBA8);
    EXPECT_EQ(red->contentBounds(), CGRectMake(0, 0, 64, 32));
    EXPECT_TRUE(red->isSwapped());

    // Opacity follows the alpha of the plain colour, again without any pixels being made.
    auto half = KivStorage2::initWithSize(CGSizeMake(64, 32), Color::colorWithRed(1, 0, 0, 0.5), KivPixelFormat::RGBA8);
    EXPECT_FALSE(half->isOpaque());
    EXPECT_TRUE(half->isSwapped());
}

TEST_F(PixelBufferContent, BoundsOfASinglePixel) {
    auto storage = ramStorage(40, 30, KivPixelFormat::RGBA8, kClear);
    setPixel(*storage, 10, 20, {1, 2, 3, 200});
    // A buffer filled with clear pixels starts out as plain clear, so without this call the
    // painted pixel could be missed.
    storage->updatePlainColor();
    EXPECT_EQ(storage->contentBoundsWithMinAlpha(0), CGRectMake(10, 20, 1, 1));
    setPixel(*storage, 39, 0, {1, 2, 3, 1});
    // The box spans both pixels: columns 10 to 39 are 30 wide and rows 0 to 20 are 21 high. An
    // alpha of 1 is enough to count.
    EXPECT_EQ(storage->contentBounds(), CGRectMake(10, 0, 30, 21));
}

TEST_F(PixelBufferContent, ThresholdQueryKeepsFaintContent) {
    auto storage = ramStorage(40, 30, KivPixelFormat::RGBA8, kClear);
    setPixel(*storage, 10, 20, {1, 2, 3, 128});
    storage->updatePlainColor();
    // 0.5 × 255 rounds to 128, and 128 is not above it.
    EXPECT_TRUE(CGRectIsNull(storage->contentBoundsWithMinAlpha(0.5f)));
    // Finding nothing above a threshold doesn't prove the buffer empty. Were it made plain clear
    // here, the pixel of alpha 128 would be lost, and the query below, whose threshold rounds to
    // 125, could no longer find it.
    EXPECT_FALSE(storage->plainColor().has_value());
    EXPECT_EQ(*(pixelAt(*storage, 10, 20) + 3), 128);
    EXPECT_EQ(storage->contentBoundsWithMinAlpha(0.49f), CGRectMake(10, 20, 1, 1));
}

TEST_F(PixelBufferContent, AllTransparentBufferBecomesPlainClearOnlyIn8Bit) {
    auto bytes = ramStorage(8, 8, KivPixelFormat::RGBA8, kClear);
    // Forgetting the colour forces a real search, whose empty result then turns the byte buffer
    // into a plain clear one.
    bytes->setPlainColor(std::nullopt);
    EXPECT_TRUE(CGRectIsNull(bytes->contentBounds()));
    EXPECT_TRUE(bytes->isEmpty());

    auto halves = ramStorage(8, 8, KivPixelFormat::RGBAHalf, kClear);
    halves->setPlainColor(std::nullopt);
    EXPECT_TRUE(CGRectIsNull(halves->contentBounds()));
    // The same search leaves a half-float buffer as it is: its bounds are null, but it keeps its
    // pixels and gets no plain colour.
    EXPECT_FALSE(halves->plainColor().has_value());
    EXPECT_NE(halves->data8(), nullptr);
}

TEST_F(PixelBufferContent, WideFormatsTestTheirAlpha) {
    auto halves = ramStorage(8, 8, KivPixelFormat::RGBAHalf, kClear);
    const uint16_t half = 0x3800;  // 0.5
    // Alpha is the fourth 16-bit channel, hence the offset of 6 bytes; memcpy avoids writing
    // through a misaligned or wrongly typed pointer.
    std::memcpy(pixelAt(*halves, 3, 4) + 6, &half, 2);
    halves->setPlainColor(std::nullopt);
    EXPECT_EQ(halves->contentBounds(), CGRectMake(3, 4, 1, 1));
    // The comparison is strict for half floats as well, so 0.5 isn't above 0.5.
    EXPECT_TRUE(CGRectIsNull(halves->contentBoundsWithMinAlpha(0.5f)));

    auto shorts = ramStorage(8, 8, KivPixelFormat::RGBA16, kClear);
    // This is 32769, whose high byte is 128. A test of the high byte alone would reject it at 0.5,
    // as bytes of 128 are rejected, so the low byte has to take part.
    const uint16_t value = 128 * 256 + 1;
    std::memcpy(pixelAt(*shorts, 5, 1) + 6, &value, 2);
    shorts->setPlainColor(std::nullopt);
    EXPECT_EQ(shorts->contentBoundsWithMinAlpha(0.5f), CGRectMake(5, 1, 1, 1));

    auto mask = ramStorage(8, 8, KivPixelFormat::OneComponent8, kClear);
    *pixelAt(*mask, 7, 7) = 1;
    mask->setPlainColor(std::nullopt);
    // The single channel is treated as the alpha.
    EXPECT_EQ(mask->contentBounds(), CGRectMake(7, 7, 1, 1));
}

TEST_F(PixelBufferContent, OpaqueCornersShortCutTheScan) {
    auto storage = ramStorage(10, 10, KivPixelFormat::RGBA8, kClear);
    setPixel(*storage, 0, 0, {0, 0, 0, 255});
    setPixel(*storage, 9, 9, {0, 0, 0, 1});
    storage->updatePlainColor();
    // The whole buffer is expected although the last pixel's alpha of 1 is far below the
    // threshold. A full search would give just the pixel at 0, 0, so this quick answer may be
    // larger than the exact one.
    EXPECT_EQ(storage->contentBoundsWithMinAlpha(0.9f), CGRectMake(0, 0, 10, 10));
}

// Buffers' bounds found together (across the worker pool) are what each
// answers on its own, plain clear made of an all-transparent byte buffer as
// there: a table of buffers of bytes, half floats and 16-bit values, with one
// pixel, content reaching the edges, faint or no content, opaque corners,
// plain colours, a buffer swapped out to its file and a missing one.
TEST_F(PixelBufferContent, BoundsFoundTogetherAreEachBuffersOwn) {
    // The half values are 0.5 and the smallest one above zero; the 16-bit value is 768, with a
    // high byte of 3.
    const uint16_t halfAlpha = 0x3800, tinyHalf = 0x0001, wideAlpha = 3 * 256;
    // A transparent buffer of the format in RAM, painted, its plain colour forgotten.
    const auto painted = [&](int64_t format, const std::function<void(KivStorage2&)>& paint) {
        auto s = ramStorage(64, 48, format, kClear);
        paint(*s);
        s->setPlainColor(std::nullopt);
        return s;
    };
    // A buffer of four 16-bit channels, transparent but for the alpha at the pixels.
    const auto withAlphas = [&](int64_t format, std::initializer_list<std::pair<int, int>> at, uint16_t alpha) {
        return painted(format, [&](KivStorage2& s) {
            for (const auto& [x, y] : at) std::memcpy(pixelAt(s, x, y) + 6, &alpha, 2);
        });
    };
    // The table holds functions and not buffers because a search can change the buffer it runs on.
    // Each entry is therefore built twice, once for the single queries and once for the joint one.
    const std::vector<std::function<std::shared_ptr<KivStorage2>()>> makers = {
        [] { return std::shared_ptr<KivStorage2>(); },
        [&] { return painted(KivPixelFormat::RGBA8, [](KivStorage2& s) { setPixel(s, 17, 30, {1, 2, 3, 200}); }); },
        [&] {
            return painted(KivPixelFormat::RGBA8, [](KivStorage2& s) {
                for (int x = 0; x < 64; ++x) setPixel(s, x, 47, {9, 9, 9, 1});
                // Alpha 0 in this corner keeps the opaque-corner answer out of play. The box still
                // covers everything, since the bottom row reaches both sides and the pixel at 5, 0
                // reaches the top.
                setPixel(s, 0, 0, {9, 9, 9, 0});
                setPixel(s, 5, 0, {9, 9, 9, 3});
            });
        },
        // Colours under alpha zero only: nothing shows.
        [&] { return painted(KivPixelFormat::RGBA8, [](KivStorage2& s) { setPixel(s, 3, 3, {200, 100, 50, 0}); }); },
        [&] {
            return painted(KivPixelFormat::RGBA8, [](KivStorage2& s) {
                setPixel(s, 0, 0, {0, 0, 0, 255});
                setPixel(s, 63, 47, {0, 0, 0, 1});
            });
        },
        [&] { return withAlphas(KivPixelFormat::RGBAHalf, {{40, 2}, {1, 44}}, halfAlpha); },
        [&] { return withAlphas(KivPixelFormat::RGBAHalf, {{20, 20}}, tinyHalf); },
        [&] { return withAlphas(KivPixelFormat::RGBA16, {{63, 10}}, wideAlpha); },
        [&] { return painted(KivPixelFormat::OneComponent8, [](KivStorage2& s) { *pixelAt(s, 30, 31) = 7; }); },
        [] { return KivStorage2::initWithSize(CGSizeMake(64, 48), Color::colorWithRed(1, 0, 0, 0.5), KivPixelFormat::RGBA8); },
        [] { return KivStorage2::initWithSize(CGSizeMake(64, 48), std::nullopt, KivPixelFormat::RGBA8); },
        [&] {
            auto swapped = painted(KivPixelFormat::RGBA8, [](KivStorage2& s) { setPixel(s, 50, 12, {1, 1, 1, 90}); });
            // The pixels now have to come back from the swap file before bounds can be found.
            EXPECT_TRUE(swapped->swap());
            return swapped;
        },
    };
    std::vector<std::shared_ptr<KivStorage2>> alone, together;
    // Twice over, so that the pool has more buffers than workers.
    for (int round = 0; round < 2; ++round)
        for (const auto& make : makers) {
            alone.push_back(make());
            together.push_back(make());
        }
    // Results come in the order of the input, one for each entry, and a missing buffer takes a
    // null rectangle so that the later ones don't move up.
    const std::vector<CGRect> found = KivStorage2::contentBoundsOf(together);
    ASSERT_EQ(found.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        // The remainder names the maker: with 12 makers, entry 13 is the second round of maker 1.
        SCOPED_TRACE(i % makers.size());
        const CGRect own = alone[i] ? alone[i]->contentBounds() : CGRectNull;
        EXPECT_TRUE(CGRectIsNull(own) ? CGRectIsNull(found[i]) : CGRectEqualToRect(own, found[i]));
        if (!alone[i]) continue;
        // The joint search must leave the same traces as the single one, not just return the same
        // rectangles.
        EXPECT_EQ(together[i]->plainColor().has_value(), alone[i]->plainColor().has_value());
        EXPECT_EQ(together[i]->isEmpty(), alone[i]->isEmpty());
    }
    // Fixed values catch a mistake that both ways of searching share. The indices count makers
    // from the top of the table, so an entry inserted before them shifts both.
    EXPECT_EQ(found[1], CGRectMake(17, 30, 1, 1));
    EXPECT_TRUE(together[3]->isEmpty()) << "nothing shows: plain clear";
}

// The bounds of the content are those of every pixel whose alpha is above the
// threshold, found pixel by pixel: a table of patterns over buffers of bytes
// and of one channel, wide enough for the scan's groups of pixels and not a
// multiple of them, content at the first and last columns and rows, inside a
// group and beside its ends, faint pixels at and above the threshold, and the
// bytes past each row's last pixel (its padding) set as if opaque, which must
// not count.
TEST_F(PixelBufferContent, BoundsAreThoseOfEveryPixelAboveTheThreshold) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::pair<int, int>> at;  // pixels given `alpha`
        uint8_t alpha;
        float minAlpha;
    };
    // A width of 203 is six groups of 32 and 11 pixels over, so the end of a row needs its own
    // handling. Columns 31 and 191 end a group, 32 and 160 begin one. The cases whose box grows in
    // a lower row catch a search that trusts the columns found in earlier rows.
    const std::vector<Case> cases = {
        {"one pixel inside a group", 203, 70, {{45, 33}}, 9, 0},
        {"first and last column", 203, 70, {{0, 40}, {202, 12}}, 1, 0},
        {"last column only", 203, 70, {{202, 69}}, 1, 0},
        {"first row and last row", 203, 70, {{100, 0}, {101, 69}}, 200, 0},
        {"each end of a group of 32", 203, 70, {{31, 5}, {32, 6}, {160, 50}, {191, 7}}, 255, 0},
        {"right edge grows in a lower row", 203, 70, {{10, 3}, {11, 4}, {150, 60}}, 90, 0},
        {"left edge grows in a lower row", 203, 70, {{180, 3}, {2, 64}}, 90, 0},
        {"faint pixels under the threshold", 203, 70, {{5, 5}, {190, 60}}, 128, 0.5f},
        {"faint pixels just above the threshold", 203, 70, {{5, 5}, {190, 60}}, 129, 0.5f},
        {"a tile's width", 512, 40, {{511, 0}, {0, 39}, {256, 20}}, 3, 0},
        {"nothing", 203, 70, {}, 0, 0},
    };
    for (const int64_t format : {KivPixelFormat::RGBA8, KivPixelFormat::OneComponent8})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (format == KivPixelFormat::RGBA8 ? ", bytes" : ", one channel"));
            auto storage = ramStorage(c.width, c.height, format, kClear);
            // Alpha is the last byte of a pixel: offset 3 for RGBA, 0 for one channel.
            const int bytes = storage->bytesPerPixel(), alphaAt = bytes - 1;
            for (int y = 0; y < c.height; ++y) {
                uint8_t* const row = pixelAt(*storage, 0, y);
                // Colour without alpha everywhere; the padding opaque.
                for (int x = 0; x < c.width && bytes == 4; ++x) std::fill(row + x * 4, row + x * 4 + 3, uint8_t(77));
                // Does nothing where a format's rows have no padding, as the range is then empty.
                std::fill(row + c.width * bytes, row + storage->bytesPerRow(), uint8_t(255));
            }
            for (const auto& [x, y] : c.at) pixelAt(*storage, x, y)[alphaAt] = c.alpha;
            storage->setPlainColor(std::nullopt);
            // std::lround takes halves away from zero, so 0.5 gives 127.5 and then 128: alpha 128
            // stays out and 129 counts.
            const int threshold = int(std::lround(c.minAlpha * 255.0));
            // These starting values lie outside the buffer on the far side, so the first hit sets
            // all four, and a negative maxX means that there was none.
            int minX = c.width, minY = c.height, maxX = -1, maxY = -1;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    if (pixelAt(*storage, x, y)[alphaAt] > threshold) {
                        minX = std::min(minX, x), maxX = std::max(maxX, x);
                        minY = std::min(minY, y), maxY = std::max(maxY, y);
                    }
            const CGRect found = storage->contentBoundsWithMinAlpha(c.minAlpha);
            if (maxX < 0) {
                EXPECT_TRUE(CGRectIsNull(found));
                continue;
            }
            // The last column and row are included, hence the + 1: pixels at 0, 40 and 202, 12
            // give a box of 203 × 29 at 0, 12.
            EXPECT_EQ(found, CGRectMake(minX, minY, maxX - minX + 1, maxY - minY + 1));
        }
}

TEST_F(PixelBufferContent, TrimModes) {
    // A 3-pixel transparent border around 10 × 10 content; alpha 1 counts as transparent.
    auto framed = ramStorage(16, 16, KivPixelFormat::RGBA8, kClear);
    for (int y = 3; y < 13; ++y) {
        for (int x = 3; x < 13; ++x) setPixel(*framed, x, y, {9, 9, 9, 255});
    }
    // Trimming is less strict than contentBounds, for which an alpha of 1 already counts as
    // content.
    setPixel(*framed, 0, 0, {200, 0, 0, 1});
    EXPECT_EQ(framed->trimContentBoundsWithMode(1), CGRectMake(3, 3, 10, 10));

    // A white border; (254, 255, 255, 255) still counts as border.
    auto white = ramStorage(16, 16, KivPixelFormat::RGBA8, kWhite);
    setPixel(*white, 1, 1, {254, 255, 255, 255});
    setPixel(*white, 5, 6, {0, 0, 0, 255});
    setPixel(*white, 8, 9, {255, 255, 255, 100});
    // Two kinds of departure from white count: the black pixel at 5, 6 and the white one with
    // reduced alpha at 8, 9. Columns 5 to 8 and rows 6 to 9 make 4 × 4.
    EXPECT_EQ(white->trimContentBoundsWithMode(2), CGRectMake(5, 6, 4, 4));
    EXPECT_EQ(white->trimContentBoundsWithMode(3), CGRectMake(5, 6, 4, 4));
    // Mode 1 goes by transparency, and the lowest alpha here is 100, so nothing is trimmed.
    EXPECT_EQ(white->trimContentBoundsWithMode(1), CGRectMake(0, 0, 16, 16));

    auto mask = ramStorage(4, 4, KivPixelFormat::OneComponent8, kWhite);
    // A one-component buffer gives a null rectangle even when it is full of 255, so callers must
    // be ready for one.
    EXPECT_TRUE(CGRectIsNull(mask->trimContentBoundsWithMode(1)));
}

TEST_F(PixelBufferContent, SmartBoundsFindTheBorder) {
    auto white = ramStorage(12, 12, KivPixelFormat::RGBA8, kWhite);
    setPixel(*white, 4, 5, {10, 10, 10, 255});
    EXPECT_EQ(white->smartContentBounds(), CGRectMake(4, 5, 1, 1));

    auto transparent = ramStorage(12, 12, KivPixelFormat::RGBA8, kClear);
    setPixel(*transparent, 2, 3, {255, 255, 255, 255});
    setPixel(*transparent, 6, 7, {0, 0, 0, 1});
    // Unlike trimming by mode 1, the alpha of 1 at 6, 7 extends the box here: columns 2 to 6 and
    // rows 3 to 7.
    EXPECT_EQ(transparent->smartContentBounds(), CGRectMake(2, 3, 5, 5));

    // White first row, transparent bottom row: the transparent border decides.
    auto mixed = ramStorage(12, 12, KivPixelFormat::RGBA8, kClear);
    for (int x = 0; x < 12; ++x) setPixel(*mixed, x, 0, {255, 255, 255, 255});
    setPixel(*mixed, 9, 8, {1, 2, 3, 4});
    // The white row counts as content, and the faint pixel in row 8 sets the lower end, which
    // gives 9 rows.
    EXPECT_EQ(mixed->smartContentBounds(), CGRectMake(0, 0, 12, 9));
}

TEST_F(PixelBufferContent, OpacityNeedsEveryAlphaFull) {
    auto storage = ramStorage(6, 6, KivPixelFormat::RGBA8, kWhite);
    EXPECT_TRUE(storage->isOpaque());
    setPixel(*storage, 5, 5, {255, 255, 255, 254});
    // No updatePlainColor was called after the change, so the answer has to reflect the pixels as
    // they are now.
    EXPECT_FALSE(storage->isOpaque());
    auto mask = ramStorage(3, 3, KivPixelFormat::OneComponent8, kWhite);
    EXPECT_TRUE(mask->isOpaque());
}

TEST_F(PixelBufferContent, DigestCoversRowsAndNamesTheSize) {
    auto storage = ramStorage(512, 256, KivPixelFormat::RGBA8, kWhite);
    const QString digest = storage->md5String();
    EXPECT_EQ(digest.size(), 32);
    EXPECT_EQ(digest, digest.toUpper());
    EXPECT_EQ(storage->md5ExtString(), digest + "_512x256");
    auto same = ramStorage(512, 256, KivPixelFormat::RGBA8, kWhite);
    EXPECT_EQ(same->md5String(), digest);
    // Only the last byte of the last row changes, so the digest must run to the very end and must
    // not be kept from an earlier call.
    setPixel(*same, 511, 255, {255, 255, 255, 0});
    EXPECT_NE(same->md5String(), digest);
    // An empty buffer's digest is that of no bytes.
    auto empty = ramStorage(0, 0, KivPixelFormat::RGBA8, kWhite);
    EXPECT_EQ(empty->md5String(), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(PixelBufferContent, PlainColourFollowsTheAlphas) {
    auto storage = ramStorage(4, 4, KivPixelFormat::RGBA8, kClear);
    EXPECT_TRUE(storage->isEmpty());
    setPixel(*storage, 2, 2, {0, 0, 0, 1});
    storage->updatePlainColor();
    EXPECT_FALSE(storage->plainColor().has_value());

    auto halves = ramStorage(2, 2, KivPixelFormat::RGBAHalf, kClear);
    // The two alphas, 17 and 168 steps of 2 to the power of -24, lie on either side of the
    // smallest half-float alpha that keeps a buffer from being plain clear. For bytes, an alpha of
    // 1 is already enough.
    const uint16_t tiny = 0x0011;  // about 0.000001
    std::memcpy(pixelAt(*halves, 1, 1) + 6, &tiny, 2);
    halves->updatePlainColor();
    EXPECT_TRUE(halves->isEmpty());
    const uint16_t small = 0x00A8;  // about 0.00001
    std::memcpy(pixelAt(*halves, 1, 1) + 6, &small, 2);
    halves->updatePlainColor();
    EXPECT_FALSE(halves->isEmpty());
}

TEST_F(PixelBufferContent, ColourAtLocation) {
    auto storage = ramStorage(4, 4, KivPixelFormat::RGBA8, kClear);
    setPixel(*storage, 1, 2, {255, 0, 51, 255});
    storage->updatePlainColor();
    // Fractions are cut off, so 1.9, 2.1 reads the pixel at 1, 2; its 51 of 255 is 0.2.
    EXPECT_EQ(storage->colorAtLocation(CGPointMake(1.9, 2.1)), Color::colorWithRed(1, 0, 0.2, 1));
    EXPECT_FALSE(storage->colorAtLocation(CGPointMake(4, 0)).has_value());
    // Cutting off the fraction first would turn -0.5 into column 0, so the range has to be tested
    // on the point itself.
    EXPECT_FALSE(storage->colorAtLocation(CGPointMake(-0.5, 0)).has_value());
    auto plain = KivStorage2::initWithSize(CGSizeMake(4, 4), Color::whiteColor(), KivPixelFormat::RGBA8);
    // A plain buffer gives its colour for points outside it as well.
    EXPECT_EQ(plain->colorAtLocation(CGPointMake(100, 100)), Color::whiteColor());
}

TEST_F(PixelBufferContent, RemovingPremultiplicationDividesByAlpha) {
    auto storage = ramStorage(2, 1, KivPixelFormat::RGBA8, kClear);
    setPixel(*storage, 0, 0, {64, 128, 200, 128});
    setPixel(*storage, 1, 0, {7, 7, 7, 0});
    storage->updatePlainColor();
    storage->removePremultiplication();
    // Each colour is multiplied by 255, divided by alpha and cut off: 64 gives 127.5 and so 127,
    // while 200 gives 398 and is held at 255. Alpha 0 can't be divided by, so that pixel keeps its
    // bytes.
    const uint8_t expected[8] = {127, 255, 255, 128, 7, 7, 7, 0};
    EXPECT_EQ(std::memcmp(storage->data8(), expected, 8), 0);
}

}  // namespace
