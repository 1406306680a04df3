/*
 * Checks the bytes that fills, clears, copies, half packing and alpha conversions leave in a
 * KivStorage2, against literal arrays or a second buffer made another way. A storage starts as RAM
 * pixels, as a texture, or swapped, holding just a plain colour, and several tests run one
 * operation over two of these forms because the results must agree. The last argument of
 * storageWithPixels picks the form: true for a texture, false for RAM. Where a test reads or
 * writes through data8(), the RAM has to exist first, and plainColor() must stay true to the
 * pixels after each operation.
 */
#include "GraphTestSupport.h"

#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"

namespace {

using Pixels = std::vector<uint8_t>;

class StorageContent : public GraphTest {
protected:
    static Pixels repeat(const Pixels& pixel, int count) {
        Pixels result;
        for (int i = 0; i < count; ++i) result.insert(result.end(), pixel.begin(), pixel.end());
        return result;
    }
};

// The same 0.5 × 255 = 127.5 becomes 127 in one channel and 128 in RGBA8, so a conversion shared
// by both formats would break one of the expectations.
TEST_F(StorageContent, RAMFillsTruncateOneChannelAndRoundFourChannels) {
    auto mono = clearStorage(4, 1, KivPixelFormat::OneComponent8);
    mono->allocRAM();
    std::memset(mono->data8(), 0, 4);
    // White is 0 and alpha 0.5, so the 127 stored in the single channel comes from alpha. The
    // rectangle covers x = 1 and 2; the zeroes at both ends show that the fill stays inside it.
    fillWithColor(*mono, Color::colorWithWhite(0, 0.5), CGRectMake(1, 0, 2, 1));
    EXPECT_EQ(Pixels(mono->data8(), mono->data8() + 4), (Pixels{0, 127, 127, 0}));

    auto rgba = clearStorage(4, 1, KivPixelFormat::RGBA8);
    rgba->allocRAM();
    std::memset(rgba->data8(), 0, 16);
    fillWithColor(*rgba, Color::colorWithRed(1, 0.5, 0, 0.5), CGRectMake(1, 0, 2, 1));
    EXPECT_EQ(Pixels(rgba->data8(), rgba->data8() + 16), (Pixels{0, 0, 0, 0, 255, 128, 0, 128, 255, 128, 0, 128, 0, 0, 0, 0}));

    auto wide = clearStorage(2, 1, KivPixelFormat::RGBA16);
    wide->allocRAM();
    std::memset(wide->data8(), 0, 16);
    // The rectangle reaches x = 6 in a buffer two pixels wide and has to be clipped to the pixel
    // at x = 1. That pixel starts at byte 8, after four 16-bit components, and 0.5 × 65535 =
    // 32767.5 rounds up to 32768.
    fillWithColor(*wide, Color::colorWithRed(1, 0.5, 0, 0.5), CGRectMake(1, 0, 5, 1));
    uint16_t components[4];
    std::memcpy(components, wide->data8() + 8, 8);
    EXPECT_EQ(components[0], 65535);
    EXPECT_EQ(components[1], 32768);
    EXPECT_EQ(components[2], 0);
    EXPECT_EQ(components[3], 32768);
}

TEST_F(StorageContent, ARectangleOutsideTheBufferWritesNothing) {
    auto rgba = clearStorage(3, 3, KivPixelFormat::RGBA8);
    rgba->allocRAM();
    std::memset(rgba->data8(), 7, static_cast<std::size_t>(rgba->bytesPerRow() * 3));
    // Right of the buffer, above and left of it, starting at y = 3, the first row that does not
    // exist, and the null rectangle. The background of 7 would show a stray white fill as well as
    // a stray clear.
    for (CGRect outside : {CGRectMake(5, 0, 2, 2), CGRectMake(-4, -4, 2, 2), CGRectMake(0, 3, 3, 1), CGRectNull}) {
        fillWithColor(*rgba, Color::whiteColor(), outside);
        clearInRect(*rgba, outside);
    }
    EXPECT_EQ(Pixels(rgba->data8(), rgba->data8() + 36), Pixels(36, 7));
}

// plainColor() claims one colour for the whole buffer, so a partial fill must not set it: a reader
// relying on it would miss the other pixels. Covering is what counts, not equal bounds, as the
// rectangle from -1 to 4 shows.
TEST_F(StorageContent, OnlyAFillCoveringTheWholeBufferSetsThePlainColour) {
    auto s = storageWithPixels(2, 2, KivPixelFormat::RGBA8, Pixels(16, 0), true);
    fillWithColor(*s, Color::whiteColor(), CGRectMake(0, 0, 1, 1));
    EXPECT_FALSE(s->plainColor());
    EXPECT_EQ(pixelsOf(*s), (Pixels{255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    fillWithColor(*s, Color::colorWithRed(1, 0, 0, 1), CGRectMake(-1, -1, 5, 5));
    ASSERT_TRUE(s->plainColor());
    EXPECT_EQ(*s->plainColor(), Color::colorWithRed(1, 0, 0, 1));
    EXPECT_EQ(pixelsOf(*s), repeat({255, 0, 0, 255}, 4));
}

TEST_F(StorageContent, GPUAndRAMRoadsOfAPartialFillGiveTheSamePixels) {
    const Color colour = Color::colorWithRed(1, 0.2, 0, 0.6);
    const CGRect rect = CGRectMake(1, 1, 2, 3);
    auto gpu = storageWithPixels(4, 4, KivPixelFormat::RGBA8, Pixels(64, 0), true);
    fillWithColor(*gpu, colour, rect);
    auto ram = storageWithPixels(4, 4, KivPixelFormat::RGBA8, Pixels(64, 0), false);
    fillWithColor(*ram, colour, rect);
    EXPECT_EQ(pixelsOf(*gpu), pixelsOf(*ram));
    // Row 1, column 1, green: byte (1 × 4 + 1) × 4 + 1 = 21 holds 0.2 × 255 = 51. Without this
    // fixed value, two roads that both wrote nothing would pass.
    EXPECT_EQ(pixelsOf(*gpu)[(1 * 4 + 1) * 4 + 1], 51);
}

// A swapped buffer has no pixels, just its colour, so clearing swaps white for clear and must not
// create a texture. colorAtLocation still has an answer in this state.
TEST_F(StorageContent, ClearingASwappedBufferOnlyChangesItsColour) {
    auto s = KivStorage2::initWithSize(CGSizeMake(8, 8), Color::whiteColor(), KivPixelFormat::RGBA8);
    clear(*s);
    EXPECT_TRUE(s->isSwapped());
    EXPECT_EQ(s->texture(), KivStorage2::kNoGLName);
    EXPECT_EQ(s->colorAtLocation(CGPointMake(3, 3)), Color::clearColor());
}

TEST_F(StorageContent, ClearingATextureAndRAMPixels) {
    auto gpu = storageWithPixels(2, 1, KivPixelFormat::RGBA8, Pixels(8, 200), true);
    clear(*gpu);
    EXPECT_EQ(pixelsOf(*gpu), Pixels(8, 0));
    EXPECT_EQ(gpu->plainColor(), Color::clearColor());
    auto ram = storageWithPixels(2, 1, KivPixelFormat::RGBA8, Pixels(8, 200), false);
    clear(*ram);
    EXPECT_EQ(Pixels(ram->data8(), ram->data8() + 8), Pixels(8, 0));
}

// Clearing buffers in RAM, alone and together, zeroes every pixel wherever
// the bytes that were not zero lay: a row's first byte, its last (past the
// last whole group of 64), one in the middle of a group, a negative zero half
// float, whole rows, and rows already clear between them.
TEST_F(StorageContent, ClearingRAMPixelsZeroesEveryRowWhereverItsBytesLay) {
    struct Case {
        const char* name;
        int64_t format;
        int width, height;
        std::vector<std::pair<int, int>> bytesAt;  // (row, byte in the row) set to non-zero
    };
    // A row of 37 RGBA8 pixels has 148 bytes, two groups of 64 and 20 left over: byte 147 lies in
    // the remainder, 63 and 64 on either side of a group boundary. 512 half-float pixels make 4096
    // bytes, 64 groups with no remainder.
    const std::vector<Case> cases = {
        {"bytes, scattered", KivPixelFormat::RGBA8, 37, 9, {{0, 0}, {2, 147}, {5, 70}, {8, 63}, {8, 64}}},
        {"half floats, a negative zero", KivPixelFormat::RGBAHalf, 512, 4, {{1, 4095}, {3, 2049}}},
        {"every row", KivPixelFormat::RGBA8, 16, 5, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 63}}},
    };
    for (const bool together : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (together ? ", together" : ", alone"));
            std::vector<std::shared_ptr<KivStorage2>> storages;
            for (int copy = 0; copy < (together ? 3 : 1); ++copy) {
                const int rowBytes = c.width * (c.format == KivPixelFormat::RGBAHalf ? 8 : 4);
                auto s = storageWithPixels(c.width, c.height, c.format, Pixels(std::size_t(rowBytes * c.height), 0),
                                           false);
                // Byte 2049 is the high byte of the little-endian half at 2048, so 0x80 there
                // makes 0x8000, negative zero. It equals 0 as a float but is not all zero bits, so
                // a clear that compared floats would leave it behind.
                for (const auto& [row, byte] : c.bytesAt)
                    s->data8()[std::ptrdiff_t(row) * s->bytesPerRow() + byte] = byte == 2049 ? 0x80 : 7;
                // The bytes were changed directly, so a plain colour recorded for the earlier
                // all-zero content would now be false and could let a clear skip the pixels.
                s->setPlainColor(std::nullopt);
                storages.push_back(s);
            }
            if (together)
                clear(storages);
            else
                clear(*storages.front());
            for (const auto& s : storages) {
                EXPECT_EQ(s->plainColor(), Color::clearColor());
                const int rowBytes = s->width() * s->bytesPerPixel();
                // Rows are compared one by one because bytesPerRow may exceed the bytes the pixels
                // use; padding is not checked.
                for (int y = 0; y < s->height(); ++y) {
                    const uint8_t* row = s->data8() + std::ptrdiff_t(y) * s->bytesPerRow();
                    EXPECT_EQ(Pixels(row, row + rowBytes), Pixels(std::size_t(rowBytes), 0)) << "row " << y;
                }
            }
        }
}

TEST_F(StorageContent, CopyingAnEmptyBufferLeavesTheDestinationPlainClear) {
    auto destination = storageWithPixels(2, 2, KivPixelFormat::RGBA8, Pixels(16, 90), true);
    copyTo(*clearStorage(2, 2, KivPixelFormat::RGBA8), *destination);
    EXPECT_EQ(destination->plainColor(), Color::clearColor());
    EXPECT_EQ(pixelsOf(*destination), Pixels(16, 0));
}

TEST_F(StorageContent, RAMCopiesCheckTheDestination) {
    const Pixels source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto ram = storageWithPixels(2, 2, KivPixelFormat::RGBA8, source, false);

    // A destination in the texture form is locked for the copy and gets the pixels.
    auto texture = storageWithPixels(2, 2, KivPixelFormat::RGBA8, Pixels(16, 0), true);
    EXPECT_TRUE(copyTo(*ram, *texture));
    EXPECT_EQ(pixelsOf(*texture), source);

    // A smaller destination receives the part it covers and nothing beyond.
    auto small = storageWithPixels(1, 1, KivPixelFormat::RGBA8, Pixels(4, 0), false);
    EXPECT_TRUE(copyTo(*ram, *small));
    EXPECT_EQ(Pixels(small->data8(), small->data8() + 4), (Pixels{1, 2, 3, 4}));

    // A larger one keeps its pixels outside the copied part.
    auto large = storageWithPixels(3, 1, KivPixelFormat::RGBA8, Pixels(12, 77), false);
    // The two buffers share 2 × 1 pixels, as the source is two wide and the destination one high.
    // So 8 bytes change, and the copy still reports success.
    EXPECT_TRUE(copyTo(*ram, *large));
    EXPECT_EQ(Pixels(large->data8(), large->data8() + 12), (Pixels{1, 2, 3, 4, 5, 6, 7, 8, 77, 77, 77, 77}));

    // Another format receives nothing.
    auto mono = storageWithPixels(2, 2, KivPixelFormat::OneComponent8, Pixels(4, 9), false);
    // The formats have to be compared before the first write, since the 9s must survive a refused
    // copy.
    EXPECT_FALSE(copyTo(*ram, *mono));
    EXPECT_EQ(Pixels(mono->data8(), mono->data8() + 2), Pixels(2, 9));
}

// A tile whose content covers part of it (past the document's edge): the copy
// program draws only the content of a tile its draws are trimmed to (one of the
// document's full size, or one told to) after clearing it, and all of any other.
// A source in RAM is copied to the same pixels as one drawn from its texture.
TEST_F(StorageContent, ACopyIntoATilePartlyCoveredByItsContentGivesTheProgramsPixelsFromRAM) {
    constexpr int kWidth = 8, kHeight = 4;
    Pixels source;
    // Pixel i is (i, 3i, 200, 255). For 32 pixels 3i ends at 93 without wrapping, so each pixel is
    // unique and one copied to the wrong place is noticed.
    for (int i = 0; i < kWidth * kHeight; ++i) source.insert(source.end(), {uint8_t(i), uint8_t(3 * i), 200, 255});
    struct Case {
        CGRect coords;
        int level;
        bool forceTrim;
        CGRect copied;  // the pixels the copy writes; the rest is left clear, or all copied
    };
    // Fractions of the tile: edge covers 0.75 × 8 = 6 by 0.5 × 4 = 2 pixels from the corner, and
    // inside starts at (2, 1) and covers 4 × 2.
    const CGRect edge = CGRectMake(0, 0, 0.75, 0.5), inside = CGRectMake(0.25, 0.25, 0.5, 0.5);
    const CGRect whole = CGRectMake(0, 0, kWidth, kHeight);
    // At level 1 the copy is trimmed to the content. The same edge at level 2 is copied whole
    // unless trimming is forced, and full coordinates leave nothing to trim.
    const std::vector<Case> cases = {
        {edge, 1, false, CGRectMake(0, 0, 6, 2)}, {inside, 1, false, CGRectMake(2, 1, 4, 2)},
        {edge, 2, false, whole},                  {edge, 2, true, CGRectMake(0, 0, 6, 2)},
        {CGRectMake(0, 0, 1, 1), 1, false, whole},
    };
    for (const Case& c : cases) {
        Pixels expected(source.size(), 0);
        // Pixel centres are tested so that edges on whole numbers are unambiguous: with a copied
        // width of 6, x = 5 gives 5.5, inside, and x = 6 gives 6.5, outside.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (CGRectContainsPoint(c.copied, CGPointMake(x + 0.5, y + 0.5)))
                    for (std::size_t ch = 0; ch < 4; ++ch) {
                        const std::size_t i = std::size_t((y * kWidth + x) * 4) + ch;
                        expected[i] = source[i];
                    }
        for (const bool sourceInRAM : {false, true})
            for (const bool destinationInRAM : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "coords " << c.coords.origin.x << "," << c.coords.origin.y << " "
                                                  << c.coords.size.width << "x" << c.coords.size.height << ", level "
                                                  << c.level << (c.forceTrim ? ", trim forced" : "")
                                                  << (sourceInRAM ? ", source in RAM" : ", source a texture")
                                                  << (destinationInRAM ? ", tile in RAM" : ", tile a texture"));
                auto from = storageWithPixels(kWidth, kHeight, KivPixelFormat::RGBA8, source, !sourceInRAM);
                // The tile starts full of 77, so zeroes outside the content prove that it was
                // cleared and not merely left alone.
                auto tile = storageWithPixels(kWidth, kHeight, KivPixelFormat::RGBA8, Pixels(source.size(), 77),
                                              !destinationInRAM);
                for (const auto& each : {from, tile}) {
                    each->setLevel(c.level);
                    each->setTextureCoords(c.coords);
                }
                tile->setForceGPUOperationTextureTrim(c.forceTrim);
                EXPECT_TRUE(copyTo(*from, *tile));
                EXPECT_EQ(pixelsOf(*tile), expected);
                from->cleanup();
                tile->cleanup();
            }
    }
}

TEST_F(StorageContent, GPUCopiesLandPixelForPixelAndPackForAPackedDestination) {
    auto source = storageWithPixels(2, 2, KivPixelFormat::RGBA8, repeat({10, 20, 30, 255}, 4), true);
    // The larger buffer starts as plain white. The copy reaches two of its three columns, so the
    // third has to be given real white pixels, and the plain colour must be dropped because it no
    // longer holds for the whole buffer.
    auto larger = KivStorage2::initWithSize(CGSizeMake(3, 2), Color::whiteColor(), KivPixelFormat::RGBA8);
    copyTo(*source, *larger);
    EXPECT_EQ(pixelsOf(*larger), (Pixels{10, 20, 30, 255, 10, 20, 30, 255, 255, 255, 255, 255,  //
                                        10, 20, 30, 255, 10, 20, 30, 255, 255, 255, 255, 255}));
    EXPECT_FALSE(larger->plainColor());

    auto packed = clearStorage(2, 2, KivPixelFormat::RGBAHalf);
    packed->setHalfPacked(true);
    copyTo(*source, *packed);
    EXPECT_TRUE(packed->halfPacked());
    auto reference = clearStorage(2, 2, KivPixelFormat::RGBAHalf);
    // A packed fill makes the same colour by another route; the difference of 1 allowed below
    // leaves room for rounding on the two routes.
    fillAndPackWithColor(*reference, Color::colorWithRed(10 / 255.0, 20 / 255.0, 30 / 255.0, 1));
    const auto a = halvesOf(*packed), b = halvesOf(*reference);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1) << i;

    // Copying the packed buffer into a plain one unpacks it.
    auto unpacked = clearStorage(2, 2, KivPixelFormat::RGBA8);
    copyTo(*packed, *unpacked);
    EXPECT_TRUE(pixelsNear(pixelsOf(*unpacked), repeat({10, 20, 30, 255}, 4)));

    // The part of a packed destination that the copy does not reach stays packed clear.
    auto packedLarger = clearStorage(3, 2, KivPixelFormat::RGBAHalf);
    packedLarger->setHalfPacked(true);
    copyTo(*source, *packedLarger);
    auto unpackedLarger = clearStorage(3, 2, KivPixelFormat::RGBA8);
    copyTo(*packedLarger, *unpackedLarger);
    EXPECT_TRUE(pixelsNear(pixelsOf(*unpackedLarger), {10, 20, 30, 255, 10, 20, 30, 255, 0, 0, 0, 0,  //
                                                       10, 20, 30, 255, 10, 20, 30, 255, 0, 0, 0, 0}));
}

TEST_F(StorageContent, HalfPackingEqualsAPackedFillAndPlainBuffersStayPlain) {
    const Color colour = Color::colorWithRed(0.25, 0.5, 0.75, 0.5);
    auto filled = clearStorage(2, 2, KivPixelFormat::RGBAHalf);
    filled->loadToVRAMForWriting();
    // Three partial fills cover the 2 × 2 buffer: (0, 0), all of row 1, then (1, 0). None covers
    // it alone, so no plain colour is recorded and halfPack has real pixels to convert, not the
    // plain-colour case tested below.
    fillWithColor(*filled, colour, CGRectMake(0, 0, 1, 1));
    fillWithColor(*filled, colour, CGRectMake(0, 1, 2, 1));
    fillWithColor(*filled, colour, CGRectMake(1, 0, 1, 1));
    ASSERT_FALSE(filled->plainColor());
    halfPack(*filled);
    EXPECT_TRUE(filled->halfPacked());
    auto reference = clearStorage(2, 2, KivPixelFormat::RGBAHalf);
    fillAndPackWithColor(*reference, colour);
    const auto a = halvesOf(*filled), b = halvesOf(*reference);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1) << i;

    // A plain swapped buffer comes back filled with its colour, packed.
    auto plain = KivStorage2::initWithSize(CGSizeMake(2, 2), colour, KivPixelFormat::RGBAHalf);
    halfPack(*plain);
    EXPECT_TRUE(plain->halfPacked());
    EXPECT_FALSE(plain->isSwapped());
    const auto c = halvesOf(*plain);
    for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], b[i], 1) << i;
}

TEST_F(StorageContent, MakeOpaqueAndInvert) {
    auto s = storageWithPixels(2, 1, KivPixelFormat::RGBA8, {255, 0, 0, 255, 0, 0, 0, 0}, true);
    makeOpaqueWithColor(*s, Color::colorWithRed(0, 0, 1, 1));
    EXPECT_EQ(pixelsOf(*s), (Pixels{255, 0, 0, 255, 0, 0, 255, 255}));
    // Inverting takes 255 - c for red, green and blue and leaves alpha at 255. In a one-channel
    // buffer the channel itself is inverted, 200 to 55.
    invert(*s);
    EXPECT_EQ(pixelsOf(*s), (Pixels{0, 255, 255, 255, 255, 255, 0, 255}));
    auto mono = storageWithPixels(2, 1, KivPixelFormat::OneComponent8, {0, 200}, true);
    invert(*mono);
    EXPECT_EQ(pixelsOf(*mono), (Pixels{255, 55}));
}

TEST_F(StorageContent, PremultiplyThenDemultiplyReturnsTheColour) {
    auto s = storageWithPixels(2, 1, KivPixelFormat::RGBA8, {200, 100, 50, 255, 200, 100, 50, 128}, true);
    s->setName(QStringLiteral("Stamp"));
    auto premultiplied = premultipliedStorage(*s);
    ASSERT_NE(premultiplied, s);
    EXPECT_EQ(premultiplied->name(), QStringLiteral("Stamp"));
    // Alpha 128 scales the second pixel by 128 / 255: 200 gives 100.4, 100 gives 50.2 and 50 gives
    // 25.1. Going back divides these rounded bytes, 100 × 255 / 128 = 199.2, hence the tolerance
    // of 2 below.
    EXPECT_TRUE(pixelsNear(pixelsOf(*premultiplied), {200, 100, 50, 255, 100, 50, 25, 128}));
    auto back = demultipliedStorage(*premultiplied);
    EXPECT_TRUE(pixelsNear(pixelsOf(*back), {200, 100, 50, 255, 200, 100, 50, 128}, 2));

    auto destination = clearStorage(4, 2, KivPixelFormat::RGBA8);
    // The 2 × 1 source is stretched over the 4 × 2 destination, each pixel doubled across and
    // down, unlike copyTo, which keeps the pixel size. This also needs the source to be still
    // unmultiplied after the calls above.
    premultiplyStorageToDestStorage(*s, *destination);
    EXPECT_TRUE(pixelsNear(pixelsOf(*destination),
                           repeat({200, 100, 50, 255, 200, 100, 50, 255, 100, 50, 25, 128, 100, 50, 25, 128}, 2)));

    auto mono = clearStorage(2, 2, KivPixelFormat::OneComponent8);
    // For a single channel both calls hand back the very storage passed in, so a caller that
    // writes into the result writes into its source.
    EXPECT_EQ(premultipliedStorage(*mono), mono);
    EXPECT_EQ(demultipliedStorage(*mono), mono);
}

TEST_F(StorageContent, TheCachedOperationsAreMadeOnceAndNamed) {
    auto s = clearStorage(2, 2, KivPixelFormat::RGBA8);
    // The operation is kept per storage: the same storage gives the same object again, and another
    // one of equal size and format gets its own. A parameter changed on it would be seen by the
    // next user of that storage's operation.
    auto copy = copyOperation(*s);
    EXPECT_EQ(copyOperation(*s), copy);
    EXPECT_EQ(copy->name(), QStringLiteral("Copy Operation"));
    EXPECT_EQ(copy->parameter(KivParameterKey::inputAlpha).doubleValue(), 1.0);
    EXPECT_EQ(copyPackOperation(*s)->name(), QStringLiteral("Copy Pack Operation"));
    EXPECT_EQ(premultiplyOperation(*s)->name(), QStringLiteral("Premultiply Operation"));
    EXPECT_NE(copyOperation(*clearStorage(2, 2, KivPixelFormat::RGBA8)), copy);
}

TEST_F(StorageContent, ApplyStorageReplacesPixelsAtTheSourcesPlace) {
    auto tile = storageWithPixels(4, 1, KivPixelFormat::RGBA8, Pixels(16, 50), true);
    // The tile spans x = 100 to 104 in the document and the source 101 to 103, so the source lands
    // on tile pixels 101 - 100 = 1 and 2. Its alpha of 128 arrives unchanged, where blending over
    // the 50s would give other bytes.
    tile->setUntrimmedRectInPixels(CGRectMake(100, 0, 4, 1));
    auto source = storageWithPixels(2, 1, KivPixelFormat::RGBA8, {255, 0, 0, 128, 255, 0, 0, 128}, true);
    source->setRectInPixels(CGRectMake(101, 0, 2, 1));
    applyStorage(*tile, *source);
    EXPECT_EQ(pixelsOf(*tile), (Pixels{50, 50, 50, 50, 255, 0, 0, 128, 255, 0, 0, 128, 50, 50, 50, 50}));
}

TEST_F(StorageContent, UselessAreasOutsideTheDocumentAreCleared) {
    auto tile = storageWithPixels(4, 2, KivPixelFormat::RGBA8, Pixels(32, 90), true);
    // The tile's full area is 4 × 2 pixels, of which 3 × 1 lie in the document. The texture
    // coordinates say the same, 3 / 4 = 0.75 and 1 / 2 = 0.5, so the first three pixels of row 0
    // are kept.
    tile->setUntrimmedRectInPixels(CGRectMake(512, 0, 4, 2));
    tile->setRectInPixels(CGRectMake(512, 0, 3, 1));
    tile->setTextureCoords(CGRectMake(0, 0, 0.75, 0.5));
    clearUselessAreas(*tile);
    EXPECT_EQ(pixelsOf(*tile), (Pixels{90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 0, 0, 0, 0,  //
                                       0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0}));
    EXPECT_EQ(tile->textureCoords(), CGRectMake(0, 0, 0.75, 0.5));

    // With an empty content rectangle the whole tile is outside; a zero size must not be taken for
    // nothing to do.
    auto hidden = storageWithPixels(2, 2, KivPixelFormat::RGBA8, Pixels(16, 90), true);
    hidden->setUntrimmedRectInPixels(CGRectMake(0, 0, 2, 2));
    hidden->setRectInPixels(CGRectMake(0, 0, 0, 0));
    hidden->setTextureCoords(CGRectMake(0, 0, 0, 0));
    clearUselessAreas(*hidden);
    EXPECT_EQ(pixelsOf(*hidden), Pixels(16, 0));
}

TEST_F(StorageContent, APackedPlainBufferComesBackPacked) {
    // The packed fill has to be in place before moveToVRAM, where the plain buffer gets its
    // pixels. If they were filled unpacked while the flag says packed, a later copy would unpack
    // them into wrong colours.
    installPackedFill();
    auto reference = clearStorage(1, 1, KivPixelFormat::RGBAHalf);
    fillAndPackWithColor(*reference, Color::whiteColor());
    auto plain = KivStorage2::initWithSize(CGSizeMake(1, 1), Color::whiteColor(), KivPixelFormat::RGBAHalf);
    plain->setHalfPacked(true);
    plain->moveToVRAM();
    EXPECT_TRUE(plain->halfPacked());
    EXPECT_EQ(plain->plainColor(), Color::whiteColor());
    EXPECT_EQ(halvesOf(*plain), halvesOf(*reference));
}


// On a software renderer a commit narrows a merge's half floats into the
// layer's 8-bit tile on the CPU: for every half in every channel (NaN,
// infinities, negative, subnormal and the half-way 0.5 among them) the byte is
// the copy program's, and the copy holds it in RAM. A source without RAM
// pixels, of another format or reaching outside the document gets none.
TEST_F(StorageContent, RAMByteCopiesOfHalvesAreTheCopyProgramsForEveryHalf) {
    if (!KivGPUContext::rendersOnTheCPU()) GTEST_SKIP() << "the renderer is not a software one";
    Pixels halves(std::size_t(512) * 512 * 8);
    // 512 × 512 = 262144 pixels is four times 65536, so p brings each 16-bit pattern to each
    // channel four times. The step of 16411 gives the channels of one pixel different halves:
    // pixel 0 holds 0, 16411, 32822 and 49233.
    for (std::size_t p = 0; p < std::size_t(512) * 512; ++p)
        for (std::size_t c = 0; c < 4; ++c) {
            const auto half = uint16_t((p + c * 16411) & 0xFFFF);
            std::memcpy(&halves[p * 8 + c * 2], &half, 2);
        }
    const auto source = storageWithPixels(512, 512, KivPixelFormat::RGBAHalf, halves, false);
    source->setTextureCoords(CGRectMake(0, 0, 1, 1));
    // The program's copy, as a commit makes it into a layer's tile (the source goes up as a texture).
    const auto uploaded = storageWithPixels(512, 512, KivPixelFormat::RGBAHalf, halves, false);
    const auto program = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
    clear(*program);
    ASSERT_TRUE(copyTo(*uploaded, *program));
    // The refused inputs, one reason each: bytes holds no half floats, onTheGPU has no RAM pixels,
    // and the content of outside covers just the left half of its tile.
    const auto bytes = storageWithPixels(512, 512, KivPixelFormat::RGBA8, Pixels(std::size_t(512) * 512 * 4, 7), false);
    const auto onTheGPU = storageWithPixels(512, 512, KivPixelFormat::RGBAHalf, halves, true);
    const auto outside = storageWithPixels(512, 512, KivPixelFormat::RGBAHalf, halves, false);
    outside->setTextureCoords(CGRectMake(0, 0, 0.5, 1));

    // Results keep the order of the inputs, with null where no copy was made, so they are paired
    // by index. A null input is allowed and gives null.
    const auto copies = ramByteCopiesOfHalves({source, nullptr, bytes, onTheGPU, outside});
    ASSERT_EQ(copies.size(), 5u);
    ASSERT_TRUE(copies[0]);
    EXPECT_EQ(copies[0]->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(copies[0]->framebuffer(), KivStorage2::kNoGLName);
    EXPECT_TRUE(pixelsOf(*copies[0]) == pixelsOf(*program));
    EXPECT_FALSE(copies[1]);
    EXPECT_FALSE(copies[2]);
    EXPECT_FALSE(copies[3]);
    EXPECT_FALSE(copies[4]);
    for (const auto& storage : {source, uploaded, program, bytes, onTheGPU, outside, copies[0]}) storage->cleanup();
}

}  // namespace
