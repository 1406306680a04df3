/*
 * Renders styled strings on the CPU into small tiles and checks the resulting bytes, and also
 * checks the measuring and hit-testing functions that work without a tile. A rendering test builds
 * a string with text, hands it to the operation through configure, and gets packed RGBA bytes back
 * from render. Lengths pass from points to pixels by a factor of ppi / 72 and then through the
 * transform, so several tests use 72 ppi and the identity to make both units equal. No reference
 * image is stored: expectations come from a second measurement or rendering, a threshold or a
 * known character index. The tests share one font manager, while the storage manager is reset
 * before each of them.
 */
#include "engine/text/KivRenderTextOperation.h"

#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class KivRenderTextOperationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The font manager is installed once for the suite and removed again in TearDownTestSuite,
        // so suites that run later in the same process do not inherit it.
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    static void TearDownTestSuite() { KivFontManager::setSharedInstance(nullptr); }
    void SetUp() override {
        // The reset must come before the directory is set: the directory is given to the instance
        // that is in use after the reset, and storage state from an earlier test is not carried
        // along.
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(testsupport::makeTemporaryDirectory());
    }

    // One run of DejaVu Sans (through the default font's alias) at `size` points.
    static AttributedString text(const QString& characters, float size = 24.0f) {
        AttributedString string{characters, {}};
        QTextLayout::FormatRange range;
        range.start = 0;
        // Range lengths count UTF-16 units, as QString does, so an emoji adds 2. An empty string
        // gets a range of length 0.
        range.length = int(characters.size());
        range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), size));
        string.attributes.append(range);
        return string;
    }

    // The transform reaches the operation as six separate float parameters, narrowed from the
    // CGAffineTransform fields. Parameters stay set between renderings, which lets a test change
    // just `hidden` or just the string afterwards and render again.
    static void configure(KivRenderTextOperation& op, const AttributedString& string, float ppi,
                          CGAffineTransform t, float textWidth = 0.0f, bool hidden = false) {
        op.setAttributedString(string);
        op.setParameter(ppi, QStringLiteral("ppi"));
        op.setParameter(hidden, QStringLiteral("hidden"));
        op.setParameter(float(t.a), QStringLiteral("transformA"));
        op.setParameter(float(t.b), QStringLiteral("transformB"));
        op.setParameter(float(t.c), QStringLiteral("transformC"));
        op.setParameter(float(t.d), QStringLiteral("transformD"));
        op.setParameter(float(t.tx), QStringLiteral("transformTx"));
        op.setParameter(float(t.ty), QStringLiteral("transformTy"));
        op.setParameter(textWidth, QStringLiteral("textWidth"));
    }

    // A tile of the document rectangle, every byte `fill` to begin with.
    static std::shared_ptr<KivStorage2> tile(CGRect rect, uint8_t fill = 0) {
        auto storage = KivStorage2::initWithSize(rect.size, std::nullopt, 5);
        // The memory has to exist before data8 is written to below. The document rectangle then
        // tells the operation which part of the document this tile shows.
        storage->allocRAM();
        storage->setRectInDocumentSpace(rect);
        // Filled row by row because bytesPerRow may be larger than width * 4; bytes past the
        // visible pixels are left alone. A non-zero fill lets a test notice pixels that the
        // rendering failed to overwrite.
        for (int y = 0; y < storage->height(); ++y)
            std::memset(storage->data8() + std::ptrdiff_t(y) * storage->bytesPerRow(), fill,
                        std::size_t(storage->width() * 4));
        return storage;
    }

    // Copies the rows without their padding, so pixel (x, y) starts at byte (y * width + x) * 4.
    // The tests that index or assemble pixels depend on this packing.
    static std::vector<uint8_t> pixelsOf(KivStorage2& storage) {
        const std::size_t row = std::size_t(storage.width() * 4);
        std::vector<uint8_t> pixels(row * std::size_t(storage.height()));
        for (int y = 0; y < storage.height(); ++y)
            std::memcpy(pixels.data() + std::size_t(y) * row,
                        storage.data8() + std::ptrdiff_t(y) * storage.bytesPerRow(), row);
        return pixels;
    }

    // The tile is detached again before its bytes are read, so the operation can be given another
    // tile, or the same one, for its next rendering. The caller keeps its own reference to the
    // storage.
    static std::vector<uint8_t> render(KivRenderTextOperation& op, const std::shared_ptr<KivStorage2>& output) {
        op.setOutputStorage(output);
        op.processCPU();
        op.setOutputStorage(nullptr);
        return pixelsOf(*output);
    }

    static std::size_t inkPixels(const std::vector<uint8_t>& rgba) {
        std::size_t count = 0;
        // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4. A faint
        // antialiased edge counts as ink as much as a solid pixel does.
        for (std::size_t i = 3; i < rgba.size(); i += 4) count += rgba[i] != 0;
        return count;
    }
};

TEST_F(KivRenderTextOperationTest, HiddenTextLeavesTheTileTransparent) {
    auto op = KivRenderTextOperation::createOperation();
    configure(*op, text(QStringLiteral("Hidden")), 72, CGAffineTransformIdentity, 0, true);
    // Starting from 0xab shows that hidden text still clears the tile. Had the operation returned
    // without touching the output, these bytes would remain and the check below would fail.
    const auto pixels = render(*op, tile(CGRectMake(0, 0, 64, 64), 0xab));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));
    // Shown, the same text inks the tile.
    op->setParameter(false, QStringLiteral("hidden"));
    EXPECT_GT(inkPixels(render(*op, tile(CGRectMake(0, 0, 64, 64)))), 20u);
}

TEST_F(KivRenderTextOperationTest, TextWidthWrapsInPointsAndFixesTheFrameWidth) {
    auto op = KivRenderTextOperation::createOperation();
    const AttributedString words = text(QStringLiteral("one two three four five six seven eight nine ten"), 20);
    // At 144 ppi a pixel is half a point, so a width of 300 pixels is 300 * 72 / 144 = 150 points,
    // the width given to the point measurement below.
    const CGRect frame = op->rectInPixelsForString(words, 144, CGAffineTransformIdentity, 300);
    EXPECT_DOUBLE_EQ(frame.size.width, 300.0);
    const CGRect used = KivRenderTextOperation::textualInPointsForString(words, 150);
    // Lines break between words, so the used width may fall short of the limit but must not pass
    // it. The unwrapped line is wider than 150 points, which proves that wrapping was needed.
    EXPECT_LE(used.size.width, 150.0);
    const CGRect oneLine = KivRenderTextOperation::textualInPointsForString(words, 0);
    EXPECT_GT(oneLine.size.width, 150.0);
    // The words must fill at least three lines; the 0.01 absorbs rounding in the summed line
    // heights.
    EXPECT_GE(used.size.height, 3 * oneLine.size.height - 0.01);
    // Automatic width: the frame is as wide as the line.
    EXPECT_DOUBLE_EQ(op->frameForStringInPoints(words, 0).size.width, oneLine.size.width);
}

// Two heights are told apart here: the rendering rectangle follows what is drawn, so a trailing
// break leaves it equal, while the used rectangle grows by the empty last line.
TEST_F(KivRenderTextOperationTest, AFinalLineBreakAddsNoRenderingHeight) {
    const CGRect plain = KivRenderTextOperation::renderingRectInPointsForString(text(QStringLiteral("Ag")), 0);
    const CGRect broken = KivRenderTextOperation::renderingRectInPointsForString(text(QStringLiteral("Ag\n")), 0);
    EXPECT_TRUE(CGRectEqualToRect(plain, broken));
    EXPECT_GT(KivRenderTextOperation::textualInPointsForString(text(QStringLiteral("Ag\n")), 0).size.height,
              KivRenderTextOperation::textualInPointsForString(text(QStringLiteral("Ag")), 0).size.height);
    // Empty text gives different results from the two functions: a null rectangle where nothing is
    // drawn, but a zero-sized one at the origin for the used area. Callers must not treat the two
    // as interchangeable.
    EXPECT_TRUE(CGRectIsNull(KivRenderTextOperation::renderingRectInPointsForString(text(QString()), 0)));
    EXPECT_TRUE(CGRectEqualToRect(KivRenderTextOperation::textualInPointsForString(text(QString()), 0),
                                  CGRectMake(0, 0, 0, 0)));
}

TEST_F(KivRenderTextOperationTest, InkBoundsCarryAMarginAndTallAccentsReachAbove) {
    auto op = KivRenderTextOperation::createOperation();
    const CGRect ink = op->renderingRectInPixelsForString(text(QStringLiteral("x")), 72, CGAffineTransformIdentity, 0);
    const CGRect frame = op->rectInPixelsForString(text(QStringLiteral("x")), 72, CGAffineTransformIdentity, 0);
    // With y growing downwards, the ink rectangle starts at least one pixel above the frame and
    // ends at least one below it.
    EXPECT_LE(ink.origin.y, frame.origin.y - 1.0);
    EXPECT_GE(CGRectGetMaxY(ink), CGRectGetMaxY(frame) + 1.0);
    // A capital that already has a ring and an acute gets two more combining acutes, which stack
    // upwards. The ink must then begin above y = -1, so bounds taken from the line height alone
    // would cut the accents off.
    const CGRect accented = op->renderingRectInPixelsForString(text(QString::fromUtf8("\u01FA\u0301\u0301")), 72,
                                                                CGAffineTransformIdentity, 0);
    EXPECT_LT(accented.origin.y, -1.0);
}

// Hit tests return UTF-16 indices: right of a glyph's centre is the index after it.
TEST_F(KivRenderTextOperationTest, HitTestsGiveCharacterIndicesAroundGlyphCentres) {
    struct Case {
        QString characters;
        int character;         // the character whose glyph is probed
        int length;            // its UTF-16 length
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Hello"), 1, 1},
        {QStringLiteral("Hello"), 4, 1},
        {QString::fromUtf8("a\U0001F600b"), 1, 2},
    };
    for (const Case& c : cases) {
        const AttributedString string = text(c.characters, 36);
        // The glyph's left and right edges are found by measuring the text before it and the text
        // including it. For index 1 of "Hello" these are the widths of "H" and "He", and the
        // centre lies halfway between them.
        const double before = KivRenderTextOperation::textualInPointsForString(
                                  text(c.characters.left(c.character), 36), 0).size.width;
        const double after = KivRenderTextOperation::textualInPointsForString(
                                 text(c.characters.left(c.character + c.length), 36), 0).size.width;
        // At 36 points, y = 20 falls inside the single line, so x alone decides the result.
        const double middle = (before + after) / 2, y = 20;
        const auto at = [&](double x) {
            return KivRenderTextOperation::glyphIndexForString(string, CGPointMake(x, y), 72, CGAffineTransformIdentity,
                                                               0);
        };
        // Just right of the centre the index steps over the whole character: for the emoji at
        // index 1 that is 1 + 2 = 3, never 2, which would split the surrogate pair. Just left of
        // it the index stays at 1.
        EXPECT_EQ(at(middle + 1.5), std::size_t(c.character + c.length)) << c.characters.toStdString();
        EXPECT_EQ(at(middle - 1.5), std::size_t(c.character)) << c.characters.toStdString();
    }
    // Within a ligature the cursor still moves character by character.
    const AttributedString ligature = text(QStringLiteral("ffi"), 72);
    const double width = KivRenderTextOperation::textualInPointsForString(ligature, 0).size.width;
    std::size_t last = 0;
    // Sampling at twelfths of the width puts several probes on each third of the ligature. If the
    // three letters share it evenly, the last centre is at 10/12, so the probe at 11/12 already
    // gives 3 even when rounding skips the one at the full width.
    for (double x = 0; x <= width; x += width / 12) {
        const std::size_t index =
            KivRenderTextOperation::glyphIndexForString(ligature, CGPointMake(x, 30), 72, CGAffineTransformIdentity, 0);
        // Moving right must never take the index backwards.
        EXPECT_GE(index, last);
        last = index;
    }
    EXPECT_EQ(last, 3u);
}

// A short line sits left, centred or right under a wide one.
TEST_F(KivRenderTextOperationTest, AlignmentPlacesShortLinesWithinTheWidestLine) {
    // The first line takes indices 0 to 13 and the break is 14, so the two x's are 15 and 16 and
    // the text ends at 17. Seen from the middle of the wide line, a left-aligned "xx" has ended
    // (17), a centred one is split between its letters (16) and a right-aligned one has not begun
    // (15).
    const struct {
        int alignment;
        std::size_t indexAtMiddle;
    } cases[] = {{0, 17}, {1, 16}, {2, 15}};
    for (const auto& c : cases) {
        AttributedString string = text(QStringLiteral("wide wide wide\nxx"), 24);
        QTextLayout::FormatRange paragraph;
        paragraph.start = 0;
        // The paragraph range lies over the font range and spans both lines, so the short second
        // line is aligned too.
        paragraph.length = int(string.string.size());
        paragraph.format.setProperty(KivTextAttribute::ParagraphStyle, KivTextAttribute::paragraphStyle(c.alignment, 0));
        string.attributes.append(paragraph);
        const CGRect used = KivRenderTextOperation::textualInPointsForString(string, 0);
        // With two lines of equal height, three quarters of the way down is the middle of the
        // second.
        const CGPoint middleOfSecondLine = CGPointMake(used.size.width / 2, used.size.height * 0.75);
        EXPECT_EQ(KivRenderTextOperation::glyphIndexForString(string, middleOfSecondLine, 72, CGAffineTransformIdentity, 0),
                  c.indexAtMiddle)
            << c.alignment;
    }
}

// In "xx" with the second x raised, that x's ink ends well above the first one's baseline.
TEST_F(KivRenderTextOperationTest, RaisedRunsAreSmallerAndHigher) {
    AttributedString raised = text(QStringLiteral("xx"), 48);
    QTextLayout::FormatRange level;
    level.start = 1;
    level.length = 1;
    level.format.setProperty(KivTextAttribute::Superscript, 1);
    raised.attributes.append(level);
    // The first x keeps its full size, so its measured width is the column where the raised one
    // starts. At 72 ppi under the identity, points can be compared with pixel columns directly.
    const double split = KivRenderTextOperation::textualInPointsForString(text(QStringLiteral("x"), 48), 0).size.width;
    auto op = KivRenderTextOperation::createOperation();
    configure(*op, raised, 72, CGAffineTransformIdentity);
    const auto pixels = render(*op, tile(CGRectMake(0, 0, 120, 80)));
    // Index 0 is the normal x and index 1 the raised one. `bottom` holds the lowest inked row and
    // `width` the number of inked columns; -1 stands for no ink so far.
    int bottom[2] = {-1, -1}, width[2] = {0, 0};
    for (int x = 0; x < 120; ++x) {
        const int side = x < split ? 0 : 1;
        bool inked = false;
        for (int y = 0; y < 80; ++y)
            if (pixels[std::size_t((y * 120 + x) * 4 + 3)] > 128) {
                // Alpha must pass 128 to count, which keeps faint antialiased edges from shifting
                // the measured bottom row or width.
                bottom[side] = std::max(bottom[side], y);
                inked = true;
            }
        width[side] += inked;
    }
    // Rows are numbered downwards, so a smaller bottom means higher up: the raised x has to end
    // more than 10 pixels above the normal one.
    EXPECT_LT(bottom[1], bottom[0] - 10);
    EXPECT_LT(width[1], width[0]);
}

TEST_F(KivRenderTextOperationTest, TouchingCoversTheUsedRectangleUnderTheTransform) {
    const AttributedString string = text(QStringLiteral("Hi there"), 20);
    // 144 ppi gives 2 pixels per point and the transform doubles that, so one point covers 4
    // pixels. The offset is already in pixels: text 80 points wide would reach from x = 100 to 100
    // + 80 * 4 = 420.
    const CGAffineTransform t = CGAffineTransformMake(2, 0, 0, 2, 100, 50);
    const CGRect used = KivRenderTextOperation::textualInPointsForString(string, 0);
    const auto touching = [&](double x, double y) {
        return KivRenderTextOperation::isTouchingForString(string, CGPointMake(x, y), 144, t, 0);
    };
    EXPECT_TRUE(touching(100.5, 50.5));
    EXPECT_TRUE(touching(100 + used.size.width * 4 - 0.5, 50 + used.size.height * 4 - 0.5));
    // y = 60 is inside the text's vertical span, so these two misses are caused by x alone, half a
    // pixel beyond either side.
    EXPECT_FALSE(touching(99.5, 60));
    EXPECT_FALSE(touching(100 + used.size.width * 4 + 0.5, 60));
}

TEST_F(KivRenderTextOperationTest, TilesTogetherEqualOneWholeRendering) {
    auto op = KivRenderTextOperation::createOperation();
    // The rotation acts on the text first and the translation afterwards, so the text turns about
    // its own origin and then moves to (20, 40). Slanted lines make glyphs cross the tile edges at
    // varying positions.
    const CGAffineTransform t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(20, 40), 0.2);
    configure(*op, text(QStringLiteral("Tiles agree\nacross edges"), 30), 144, t);
    const int size = 128;
    const auto whole = render(*op, tile(CGRectMake(0, 0, 2 * size, 2 * size)));
    // Two blank renderings would also be equal, so the whole picture must hold real ink before the
    // comparison means anything.
    ASSERT_GT(inkPixels(whole), 1000u);
    std::vector<uint8_t> assembled(whole.size());
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx) {
            // The 0x7f fill would show up in the assembled picture wherever a part left its
            // background unwritten.
            const auto part = render(*op, tile(CGRectMake(tx * size, ty * size, size, size), 0x7f));
            // Rows of a part are 128 pixels long but those of the whole are 256, so each is copied
            // on its own. For the top right part, row y lands at byte (y * 256 + 128) * 4.
            for (int y = 0; y < size; ++y)
                std::memcpy(&assembled[std::size_t(((ty * size + y) * 2 * size + tx * size) * 4)],
                            &part[std::size_t(y * size * 4)], std::size_t(size * 4));
        }
    // A byte may differ by 1, since glyph edges can round differently when a tile starts
    // elsewhere.
    EXPECT_TRUE(testsupport::pixelBytesNear(assembled, whole, 2 * size, 2 * size, 4, 1));
}

TEST_F(KivRenderTextOperationTest, ReRenderingLeavesNothingOfTheOldText) {
    auto op = KivRenderTextOperation::createOperation();
    const CGRect rect = CGRectMake(0, 0, 200, 48);
    auto storage = tile(rect);
    configure(*op, text(QStringLiteral("Keep drop")), 72, CGAffineTransformIdentity);
    render(*op, storage);
    // Just the string changes; resolution, transform and width keep the values given by configure.
    op->setAttributedString(text(QStringLiteral("Keep")));
    const auto again = render(*op, storage);
    const auto fresh = render(*op, tile(rect));
    // No tolerance here: the reused tile must match a new one byte for byte, so any trace of
    // "drop" fails the test.
    EXPECT_TRUE(testsupport::pixelBytesNear(again, fresh, 200, 48, 4, 0));
}

TEST_F(KivRenderTextOperationTest, CachedFramesFollowTheStringAndWidth) {
    auto op = KivRenderTextOperation::createOperation();
    const CGRect a = op->frameForStringInPoints(text(QStringLiteral("short")), 0);
    const CGRect b = op->frameForStringInPoints(text(QStringLiteral("much longer text")), 0);
    EXPECT_GT(b.size.width, a.size.width);
    // The string was measured before at automatic width, so a cache looking at the string alone
    // would return the old frame. The last line then goes back to width 0 and must get the first
    // result again.
    EXPECT_DOUBLE_EQ(op->frameForStringInPoints(text(QStringLiteral("short")), 40).size.width, 40.0);
    EXPECT_TRUE(CGRectEqualToRect(op->frameForStringInPoints(text(QStringLiteral("short")), 0), a));
}

}  // namespace
