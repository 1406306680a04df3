#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivHighPassFilter.h"
#include "engine/adjustments/KivSharpenFilter.h"
#include "engine/adjustments/KivSharpenSimpleFilter.h"
#include "engine/adjustments/KivUnsharpMaskFilter.h"

#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "tests/engine/adjustments/FilteredLayerTest.h"
#include "tests/engine/adjustments/SharpenFiltersReference.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Two tiles side by side, so every filter also crosses a tile border.
std::vector<uint8_t> bytesOf(const PixelAt& pixelAt, int w = 560, int h = 100) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel p = pixelAt(x, y);
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
    return bytes;
}

// One opaque pixel on transparency.
Pixel isolated(int x, int y) { return x == 40 && y == 30 ? Pixel{200, 100, 50, 255} : Pixel{0, 0, 0, 0}; }

// An opaque grey 100 with one pixel of 120.
Pixel bump(int x, int y) { return x == 40 && y == 30 ? Pixel{120, 120, 120, 255} : Pixel{100, 100, 100, 255}; }

// A flat translucent colour.
Pixel flat(int, int) { return {180, 60, 90, 200}; }

class KivSharpenFiltersTest : public FilteredLayerTest<560, 100> {
protected:
    void load(const PixelAt& pixelAt) { loadBytes(bytesOf(pixelAt)); }
};

// Each filter, applied over two tiles, against its formula written out on its
// own, both as CPU loops and as the program.
TEST_F(KivSharpenFiltersTest, EachFilterMatchesItsReference) {
    struct Case {
        const char* name;
        PixelAt pixels;
        FilterMaker make;
        std::function<std::vector<uint8_t>(const PixelAt&)> reference;
    };
    const std::vector<Case> cases = {
        {"Sharpen... at 1 is the identity", picture,
         making<KivSharpenFilter>([](auto& f) { f.setStrength(1); }),
         [](const PixelAt& p) { return bytesOf(p); }},
        {"Sharpen... at 50", picture, making<KivSharpenFilter>(),
         [](const PixelAt& p) { return sharpenref::sharpen(p, kWidth, kHeight, 0.49); }},
        {"Sharpen... at 100", picture, making<KivSharpenFilter>([](auto& f) { f.setStrength(100); }),
         [](const PixelAt& p) { return sharpenref::sharpen(p, kWidth, kHeight, 0.99); }},
        {"Sharpen", picture, making<KivSharpenSimpleFilter>(),
         [](const PixelAt& p) { return sharpenref::sharpen(p, kWidth, kHeight, 0.49); }},
        {"Unsharp Mask radius 2, 100 %", picture, making<KivUnsharpMaskFilter>(),
         [](const PixelAt& p) { return sharpenref::unsharpMask(p, kWidth, kHeight, 2, 1, 0); }},
        {"Unsharp Mask radius 5, 50 %, threshold 10", picture,
         making<KivUnsharpMaskFilter>([](auto& f) {
             f.setRadius(5);
             f.setAmount(0.5);
             f.setThreshold(10);
         }),
         [](const PixelAt& p) { return sharpenref::unsharpMask(p, kWidth, kHeight, 5, 0.5, 10); }},
        {"Unsharp Mask threshold 255 is the identity", picture,
         making<KivUnsharpMaskFilter>([](auto& f) {
             f.setAmount(5);
             f.setThreshold(255);
         }),
         [](const PixelAt& p) { return bytesOf(p); }},
        {"High Pass radius 20", picture, making<KivHighPassFilter>(),
         [](const PixelAt& p) { return sharpenref::highPass(p, kWidth, kHeight, 20, 1); }},
        {"High Pass radius 3, 200 %", picture,
         making<KivHighPassFilter>([](auto& f) {
             f.setRadius(3);
             f.setAmount(2);
         }),
         [](const PixelAt& p) { return sharpenref::highPass(p, kWidth, kHeight, 3, 2); }},
        {"High Pass of a flat area is mid grey", flat, making<KivHighPassFilter>(),
         [](const PixelAt&) { return bytesOf([](int, int) { return Pixel{128, 128, 128, 200}; }); }},
    };
    for (const Case& c : cases)
        for (const bool loops : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (loops ? " in CPU loops" : " by the program"));
            load(c.pixels);
            const auto filter = c.make(image, layer);
            filter->filterOperation()->setPixelLoopsOnTheCPU(loops);
            EXPECT_TRUE(near(applied(filter), c.reference(c.pixels)));
        }
}

// At the default strength the centre weighs 1.9608 and each neighbour −0.1201;
// a lone pixel on transparency keeps its colour, as its transparent neighbours
// count as its own.
TEST_F(KivSharpenFiltersTest, SharpenWeightsAndALonePixel) {
    load(bump);
    const auto bumped = applied(std::make_shared<KivSharpenFilter>(image, layer));
    EXPECT_EQ(at(bumped, 40, 30)[0], 139);  // 1.9608 · 120 − 0.9608 · 100
    EXPECT_EQ(at(bumped, 41, 30)[0], 98);   // 1.9608 · 100 − 0.1201 · (7 · 100 + 120)
    EXPECT_EQ(at(bumped, 42, 30)[0], 100);

    load(isolated);
    const auto lone = applied(std::make_shared<KivSharpenFilter>(image, layer));
    EXPECT_EQ(std::vector<uint8_t>(at(lone, 40, 30), at(lone, 40, 30) + 4), (std::vector<uint8_t>{200, 100, 50, 255}));
    EXPECT_EQ(at(lone, 41, 30)[3], 0);
}

// "Sharpen" is "Sharpen..." at 50 with the edges clamped, to the byte.
TEST_F(KivSharpenFiltersTest, SharpenWithoutAPanelIsTheDefaultSharpen) {
    load(picture);
    auto withPanel = std::make_shared<KivSharpenFilter>(image, layer);
    withPanel->setEdgeMode(2);
    const auto expected = applied(withPanel);
    const auto simple = std::make_shared<KivSharpenSimpleFilter>(image, layer);
    EXPECT_FALSE(simple->hasPreview());
    EXPECT_TRUE(near(applied(simple), expected, 0));
}

// Unsharp mask at threshold 0 and 100 % gives O + (O − B) on every channel,
// checked at a pixel whose colour steps away from its surroundings.
TEST_F(KivSharpenFiltersTest, UnsharpMaskDoublesTheDifferenceFromTheBlur) {
    load(bump);
    const auto sharpened = applied(std::make_shared<KivUnsharpMaskFilter>(image, layer));
    const auto blurred = blurReference(bump, kWidth, kHeight, 2);
    const double o = 120, b = at(blurred, 40, 30)[0];
    EXPECT_NEAR(at(sharpened, 40, 30)[0], o + (o - b), 1.5);
    EXPECT_EQ(at(sharpened, 40, 30)[3], 255);
}

// A layer shrunk below half with a cubic interpolation is sharpened (Cubic
// Sharp: strength 30); at 60 %, or with Linear, it is not.
TEST_F(KivSharpenFiltersTest, AStrongCubicReductionIsSharpened) {
    load(picture);
    const auto sharpened = layer->finalizeBufferForScalingBy(0.4, 0.4, KivInterpolationCubicSharp, *layer->contentBuffer());
    ASSERT_NE(sharpened, nullptr);
    EXPECT_TRUE(near(pixelsOfBuffer(*sharpened), sharpenref::sharpen(picture, kWidth, kHeight, 0.29)));
    sharpened->cleanup();
    EXPECT_EQ(layer->finalizeBufferForScalingBy(0.6, 0.6, KivInterpolationCubicSharp, *layer->contentBuffer()), nullptr);
    EXPECT_EQ(layer->finalizeBufferForScalingBy(0.4, 0.4, KivInterpolationLinear, *layer->contentBuffer()), nullptr);
}

// The Filters menu's sharpen filters start, with their titles and alerts.
TEST_F(KivSharpenFiltersTest, EverySharpenFilterIsRegistered) {
    KivFilterEdit::registerBuiltInFilters();
    const std::vector<std::pair<QString, QString>> names = {
        {"KivSharpenFilter", "Sharpen..."},
        {"KivSharpenSimpleFilter", "Sharpen"},
        {"KivUnsharpMaskFilter", "Unsharp Mask..."},
        {"KivHighPassFilter", "High Pass..."},
    };
    for (const auto& [className, name] : names) EXPECT_EQ(KivFilterEdit::shared().nameOfFilterClass(className), name);
    EXPECT_EQ(KivUnsharpMaskFilter(nullptr, nullptr).applyPopup(), 2);
    EXPECT_EQ(KivHighPassFilter(nullptr, nullptr).applyPopup(), 0);
}

}  // namespace
