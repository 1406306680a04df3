#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivPatternizeFilter.h"
#include "engine/adjustments/KivWavesFilter.h"
#include "engine/properties/KivProperties.h"

#include "engine/document/KivSelectable.h"
#include "platform/MainQueue.h"
#include "tests/engine/adjustments/FilteredLayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kW = 600;
constexpr int kH = 260;

// Every pixel different, alpha varying, so a tile read from the wrong place shows.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> bytes(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &bytes[(std::size_t(y) * kW + std::size_t(x)) * 4];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 5 + x / 3);
            p[2] = uint8_t((x ^ y) * 3);
            p[3] = uint8_t(90 + (x * 11 + y * 13) % 166);
        }
    return bytes;
}

struct Tiling {
    double ox, oy, sw, sh;        // the source rectangle
    double kx, ky;                // where the rows start
    double spacingX, spacingY, lineOffset;
};

// The tiles painted one after another, row by row from the top and each row
// from the left, every tile laid over what is there: what a pixel shows is
// the picture the last tile covering it left, transparent where none does.
std::vector<uint8_t> painted(const std::vector<uint8_t>& source, const Tiling& t) {
    std::vector<uint8_t> out(source.size(), 0);
    const double px = t.sw * (1 + t.spacingX), py = t.sh * (1 + t.spacingY);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            const double lastRow = std::floor((y - t.ky) / py);
            for (double row = lastRow - 2; row <= lastRow; ++row) {
                const double top = t.ky + row * py;
                if (!(top <= y && y < top + t.sh)) continue;
                const double shift = t.sw * row * t.lineOffset;
                const double lastColumn = std::floor((x - t.kx - shift) / px);
                for (double column = lastColumn - 2; column <= lastColumn; ++column) {
                    const double left = t.kx + shift + column * px;
                    if (!(left <= x && x < left + t.sw)) continue;
                    const int sx = int(std::trunc(t.ox + x - left)), sy = int(std::trunc(t.oy + y - top));
                    if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
                    const uint8_t* s = &source[(std::size_t(sy) * kW + std::size_t(sx)) * 4];
                    const double sa = s[3] / 255.0, k = (1 - sa) * a, na = sa + k;
                    if (na <= 0) continue;
                    r = (sa * s[0] + k * r) / na;
                    g = (sa * s[1] + k * g) / na;
                    b = (sa * s[2] + k * b) / na;
                    a = na;
                }
            }
            uint8_t* o = &out[(std::size_t(y) * kW + std::size_t(x)) * 4];
            o[0] = uint8_t(std::lround(r));
            o[1] = uint8_t(std::lround(g));
            o[2] = uint8_t(std::lround(b));
            o[3] = uint8_t(std::lround(a * 255));
        }
    return out;
}

class KivPatternizeFilterTest : public FilteredLayerTest<kW, kH> {
protected:
    std::vector<uint8_t> layerPixels() { return pixelsOfBuffer(*layer->contentBuffer()); }
    void load(const std::vector<uint8_t>& bytes) {
        loadBytes(bytes);
        layer->invalidateContentBounds();
    }
};

struct PatternCase {
    std::string name;
    CGRect source;
    double spacingX, spacingY, lineOffset;
    bool topLeftAlign;
    CGRect selection;  // null: none
};

// Each tiling, applied over a layer two tiles wide and shown as a preview,
// against the tiles painted one by one; outside a selection nothing changes.
// The fractions are whole per cents (the values' grid) exact in binary, so
// both sides find the same tile edges.
TEST_F(KivPatternizeFilterTest, TilesAsIfPaintedOneAfterAnother) {
    const std::vector<PatternCase> cases = {
        {"defaults", CGRectNull, 0, 0, 0, true, CGRectNull},
        {"spacing 100 % in x", CGRectMake(20, 30, 40, 25), 1, 0, 0, true, CGRectNull},
        {"spacing -25 % in x", CGRectMake(20, 30, 40, 25), -0.25, 0, 0, true, CGRectNull},
        {"line offset 50 %", CGRectMake(20, 30, 40, 25), 0, 0, 0.5, true, CGRectNull},
        {"through the source rectangle", CGRectMake(333, 101, 37, 29), 0.25, 0.75, -0.25, false, CGRectNull},
        {"overlapping rows with gaps along them", CGRectMake(50, 40, 33, 31), 0.5, -0.25, 0.25, true, CGRectNull},
        {"overlapping both ways", CGRectMake(7, 9, 45, 45), -0.5, -0.5, -0.5, false, CGRectNull},
        {"from the selection's corner", CGRectMake(20, 30, 40, 25), 0.25, 0.25, 0.5, true, CGRectMake(37, 21, 450, 170)},
    };
    const auto before = picture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(before);
        if (CGRectIsNull(c.selection)) {
            image->selectable()->deselect();
        } else {
            image->selectable()->selectRectangle(c.selection);
        }
        auto filter = std::make_shared<KivPatternizeFilter>(image, layer);
        if (!CGRectIsNull(c.source)) {
            filter->setSourceOriginX(c.source.origin.x);
            filter->setSourceOriginY(c.source.origin.y);
            filter->setSourceSizeWidth(c.source.size.width);
            filter->setSourceSizeHeight(c.source.size.height);
        }
        filter->setSpacingX(c.spacingX);
        filter->setSpacingY(c.spacingY);
        filter->setLineOffset(c.lineOffset);
        filter->setTopLeftAlign(c.topLeftAlign);
        const CGRect s = CGRectMake(filter->sourceOriginX(), filter->sourceOriginY(), filter->sourceSizeWidth(),
                                    filter->sourceSizeHeight());
        const CGPoint anchor = !c.topLeftAlign ? s.origin : CGRectIsNull(c.selection) ? CGPointZero : c.selection.origin;
        auto expected = painted(before, {s.origin.x, s.origin.y, s.size.width, s.size.height, anchor.x, anchor.y,
                                         c.spacingX, c.spacingY, c.lineOffset});
        if (!CGRectIsNull(c.selection))
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (!CGRectContainsPoint(c.selection, CGPointMake(x + 0.5, y + 0.5)))
                        std::copy_n(at(before, x, y), 4, &expected[(std::size_t(y) * kW + std::size_t(x)) * 4]);

        filter->startPreview();
        EXPECT_TRUE(near(filtered::shownPixels(*image), expected, 1)) << "preview";
        filter->endPreview();
        ASSERT_TRUE(filter->applyFilter());
        EXPECT_TRUE(near(layerPixels(), expected, 1)) << "applied";
        image->undoManager()->undo();
        EXPECT_EQ(layerPixels(), before);
    }
    image->selectable()->deselect();
}

// The source rectangle starts from the layer's content at every opening: a
// square at the centre when the content fills the image, the content itself
// otherwise, (0, 0, 100, 100) on an empty layer, which then stays empty.
TEST_F(KivPatternizeFilterTest, StartsFromTheLayersContent) {
    load(picture());
    EXPECT_TRUE(CGRectEqualToRect(KivPatternizeFilter(image, layer).defaultSourceRect(), CGRectMake(250, 80, 100, 100)));

    std::vector<uint8_t> patch(std::size_t(kW) * kH * 4, 0);
    for (int y = 40; y < 70; ++y)
        for (int x = 100; x < 160; ++x) patch[(std::size_t(y) * kW + std::size_t(x)) * 4 + 3] = 255;
    load(patch);
    KivPatternizeFilter onPatch(image, layer);
    EXPECT_TRUE(CGRectEqualToRect(onPatch.defaultSourceRect(), CGRectMake(100, 40, 60, 30)));

    load(std::vector<uint8_t>(std::size_t(kW) * kH * 4, 0));
    auto empty = std::make_shared<KivPatternizeFilter>(image, layer);
    EXPECT_TRUE(CGRectEqualToRect(empty->defaultSourceRect(), CGRectMake(0, 0, 100, 100)));
    ASSERT_TRUE(empty->applyFilter());
    const auto after = layerPixels();
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t v) { return v == 0; }));
}

// A side of 0 would make a period of 0: the layer stays exactly as it was,
// in the preview and applied. Values keep to their ranges.
TEST_F(KivPatternizeFilterTest, ZeroSideLeavesTheLayerAndValuesKeepToTheirRanges) {
    const auto before = picture();
    load(before);
    for (const bool width : {true, false}) {
        auto filter = std::make_shared<KivPatternizeFilter>(image, layer);
        if (width) filter->setSourceSizeWidth(0);
        else filter->setSourceSizeHeight(0);
        filter->startPreview();
        EXPECT_EQ(filtered::colourless(filtered::shownPixels(*image), 2), filtered::colourless(before, 2));
        filter->endPreview();
        ASSERT_TRUE(filter->applyFilter());
        EXPECT_EQ(layerPixels(), before);
        image->undoManager()->undo();
    }
    KivPatternizeFilter filter(image, layer);
    filter.setSourceOriginX(5000);
    filter.setSourceSizeWidth(2500.6);
    filter.setSpacingX(-3);
    filter.setSpacingY(9);
    filter.setLineOffset(0.75);
    EXPECT_EQ(filter.sourceOriginX(), kW - 1);
    EXPECT_EQ(filter.sourceSizeWidth(), 2000);
    EXPECT_EQ(filter.spacingX(), -0.5);
    EXPECT_EQ(filter.spacingY(), 2);
    EXPECT_EQ(filter.lineOffset(), 0.5);
}

// Patternize is in the catalogue and remembers its spacings, offset and
// alignment but not its source rectangle, which follows the content.
TEST_F(KivPatternizeFilterTest, RegisteredAndRememberedWithoutTheSource) {
    KivFilterEdit::registerBuiltInFilters();
    EXPECT_EQ(KivFilterEdit::shared().nameOfFilterClass(QStringLiteral("KivPatternizeFilter")),
              QStringLiteral("Patternize..."));
    load(picture());
    KivProperties::resetRememberedValues();
    const auto first = std::make_shared<KivPatternizeFilter>(image, layer);
    first->setSpacingX(0.4);
    first->setLineOffset(-0.2);
    first->setTopLeftAlign(false);
    first->setSourceOriginX(3);
    first->rememberValues();
    const auto second = std::make_shared<KivPatternizeFilter>(image, layer);
    EXPECT_FLOAT_EQ(float(second->spacingX()), 0.4f);
    EXPECT_FLOAT_EQ(float(second->lineOffset()), -0.2f);
    EXPECT_FALSE(second->topLeftAlign());
    EXPECT_EQ(second->sourceOriginX(), 250);
    KivProperties::resetRememberedValues();
}

// Waves passes every pixel through, whatever its length and edge mode.
TEST_F(KivPatternizeFilterTest, WavesLeavesThePixels) {
    const auto before = picture();
    load(before);
    auto waves = std::make_shared<KivWavesFilter>(image, layer);
    waves->setLength(5);
    EXPECT_EQ(waves->length(), KivWavesFilter::kMinLength);
    waves->setEdgeMode(3);
    ASSERT_TRUE(waves->applyFilter());
    EXPECT_EQ(layerPixels(), before);
    EXPECT_TRUE(KivFilterEdit::shared().nameOfFilterClass(QStringLiteral("KivWavesFilter")).isEmpty());
}

}  // namespace
