/*
 * Sends short rows of RGBA pixels through the colour-to-transparency operation and through the
 * adjustment's own row function, and holds both to one separately computed reference within one
 * level. Hand-written bytes for some pixels guard against an error the reference might share with
 * the code.
 */
#include "engine/adjustments/KivColTranspOperation.h"

#include "engine/adjustments/KivColorToTransparencyAdjustment.h"
#include "engine/properties/KivColorPresetItem.h"
#include "tests/engine/adjustments/ColorToTransparencyReference.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Pixels = std::vector<uint8_t>;

class KivColTranspOperationTest : public GraphTest {
protected:
    // Lays the pixels out as an image one row high, so the input needs four bytes for each pixel.
    // The output starts clear, and its bytes are copied before both storages are cleaned up.
    Pixels run(const Pixels& input, const Color& chosen) {
        const int count = int(input.size() / 4);
        auto op = KivColTranspOperation::createOperation();
        op->setParameter(chosen, KivParameterKey::inputColor);
        auto in = storageWithPixels(count, 1, KivPixelFormat::RGBA8, input, true);
        auto out = clearStorage(count, 1, KivPixelFormat::RGBA8);
        op->setInputStorage1(in);
        op->setOutputStorage(out);
        op->setInputRect(CGRectMake(0, 0, count, 1));
        op->setOutputRect(CGRectMake(0, 0, count, 1));
        op->process();
        Pixels result = pixelsOf(*out);
        in->cleanup();
        out->cleanup();
        return result;
    }
};

// The GPU operation and the CPU formula of the adjustment against one reference.
TEST_F(KivColTranspOperationTest, MatchesTheFormulaWithinOneLevel) {
    struct Case {
        const char* what;
        Color chosen;
        std::array<double, 3> s;
        Pixels input;
        Pixels expected;  // empty: only the formula
    };
    // For white, grey 128 becomes black at alpha 255 − 128 = 127; laid over white again it gives
    // 255 × 128/255 = 128. In the second case 51, 102, 153 are 0.2, 0.4, 0.6 × 255, exactly the
    // chosen colour. chosen and s must name the same colour.
    const Case cases[] = {
        {"white: mid-grey becomes half-transparent black, white vanishes, black stays",
         Color::whiteColor(), {1, 1, 1},
         {128, 128, 128, 255, 255, 255, 255, 255, 0, 0, 0, 255},
         {0, 0, 0, 127, 255, 255, 255, 0, 0, 0, 0, 255}},
        {"the chosen colour keeps its stored colour at alpha 0; a half-transparent pixel keeps its share",
         Color::colorWithRed(0.2, 0.4, 0.6, 1), {0.2, 0.4, 0.6},
         {51, 102, 153, 255, 200, 30, 90, 128, 10, 250, 140, 64},
         {51, 102, 153, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels actual = run(c.input, c.chosen);
        const Pixels reference = colorToTransparencyReference(c.input, c.s);
        EXPECT_TRUE(testsupport::pixelBytesNear(actual, reference, int(c.input.size() / 4), 1, 4, 1));
        // Only as many bytes as are written out get compared, so the second case checks just its
        // first pixel here.
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(actual[i], c.expected[i], 1) << "byte " << i;

        const auto adjustment = KivAdjustment2::makeQuick<KivColorToTransparencyAdjustment>(nullptr, nullptr);
        adjustment->setColor(KivColorPresetItem::colorWithColor(c.chosen));
        // adjustRow rewrites the row in place, so it works on a copy; its second argument counts
        // pixels, not bytes.
        Pixels cpu = c.input;
        adjustment->adjustRow(cpu.data(), cpu.size() / 4);
        adjustment->cleanup();
        EXPECT_TRUE(testsupport::pixelBytesNear(cpu, reference, int(c.input.size() / 4), 1, 4, 1));
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(cpu[i], c.expected[i], 1) << "byte " << i;
    }
}

}  // namespace
