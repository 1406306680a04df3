/*
 * Taps the blur and sharpen tools once on a striped layer and compares the result with a reference
 * kernel computed separately. The same test runs for both tools, with the class name, kernel mode,
 * strength and tolerance supplied as parameters. The layer has to be selected before the tool is
 * made active, because activation attaches the drawable that does the work. The reference and a
 * copy of the pixels are taken before the tap, since the tap changes the layer they come from.
 */
#include "engine/tools/KivBlurTool.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivSharpenTool.h"

#include "tests/engine/brush/KernelTestSupport.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivActiveDocument.h"

#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace {

struct ToolCase {
    const char* name;
    const char* toolClass;
    // The kernel mode, 0 for blur and 1 for sharpen, given to the reference and also expected from
    // the drawable.
    int blurOrSharpen;
    float strength;
    // Sharpening steepens the stripe edges, where the copy's half floats show.
    int tolerance;
};

class KivBlurSharpenToolsTest : public KernelTest, public ::testing::WithParamInterface<ToolCase> {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        tools.start(image);
        container = tools.container;
        document = tools.document;
    }

    void TearDown() override {
        // The tools stop while the image they were started on still exists; the base class takes
        // that down next.
        tools.stop();
        KernelTest::TearDown();
    }

    // The registered tool of the class with a hard round tip of 24 pixels, made active.
    std::shared_ptr<KivFreehandTool> activeTool(const QString& className, float strength) {
        const auto* toolClass = KivClassRegistry::shared().classNamed(className);
        // ASSERT cannot be used in a function that returns a value, so a missing class is recorded
        // here and the null result stops the test at the caller's ASSERT_TRUE.
        EXPECT_TRUE(toolClass) << className.toStdString();
        if (!toolClass) return nullptr;
        auto tool = std::dynamic_pointer_cast<KivFreehandTool>(toolClass->instantiate());
        tool->attachNecessaryObjects();
        tool->setRandomizer(KivRandom::initWithSeed(3));
        const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
        // The size of 24 gives a radius of 12, which the zones in the test below are built around.
        // Full hardness keeps the inside of the tip evenly covered, as the reference assumes.
        brush->stamp()->properties()->setFloat(24, brush->stamp()->sizePropertyName());
        brush->stamp()->properties()->setFloat(1, QStringLiteral("hardness"));
        tool->properties()->setFloat(strength, QStringLiteral("strength"));
        container->setActiveToolQuiet(tool);
        return tool;
    }

    // A pen tap: one dab centred on the point.
    void tap(KivTool& tool, CGPoint point) { penTap(tool, view, point); }

    PaintingToolsSupport tools;
    std::shared_ptr<KivToolsPresetContainer> container;
    std::shared_ptr<KivImageDocument> document;
    QObject view;
};

// A tap on the stripes: inside the hard tip the layer takes the kernel at the
// tool's strength; beyond the dab it keeps its pixels exactly; one undo step.
TEST_P(KivBlurSharpenToolsTest, ATapReworksTheLayerUnderTheTipAsOneUndoStep) {
    const ToolCase& c = GetParam();
    const auto layer = stripedLayer();
    layer->select();
    image->updateActiveLayer();
    const auto tool = activeTool(QLatin1String(c.toolClass), c.strength);
    ASSERT_TRUE(tool);
    const auto drawable = std::dynamic_pointer_cast<KivBlurSharpenDrawable>(layer->drawable());
    ASSERT_TRUE(drawable) << "activating the tool attached the layer's processing drawable";
    // This is the property's default, which stays 0.5 even though activeTool has already set
    // another strength.
    EXPECT_EQ(tool->properties()->propertyForKey(QStringLiteral("strength"))->defaultValue(), 0.5f);

    const CGPoint centre{100, 100};
    const CGRect area = CGRectMake(80, 80, 40, 40);
    const auto before = layerBytes(*layer, area);
    // The margin gives the kernel real neighbours for pixels at the edge of the area. The constant
    // 1.0 means full coverage everywhere, so the reference is comparable only well inside the tip.
    const auto expected = referenceKernel(layerWithMargin(*layer, area), area, c.strength, c.blurOrSharpen,
                                          [](int, int) { return 1.0; });
    tap(*tool, centre);
    EXPECT_EQ(drawable->blurOrSharpen(), c.blurOrSharpen);
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);

    const auto after = layerBytes(*layer, area);
    int inside = 0, offInside = 0, changedBeyond = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Offsets run from pixel centres. At x = 19 and y = 19 both are -0.5, which is core;
            // at x = 33, dx is 13.5, which is beyond.
            const double dx = x + 80.5 - centre.x, dy = y + 80.5 - centre.y;
            // The core stops 3 pixels short of the tip's radius of 12 and the outer zone starts 1
            // pixel past it. Pixels between the two are partly covered by the edge and are not
            // judged.
            const bool core = std::hypot(dx, dy) < 9;
            const bool beyond = std::abs(dx) > 13 || std::abs(dy) > 13;
            inside += core;
            for (std::size_t k = 0; k < 4; ++k) {
                // Four bytes to a pixel and 40 pixels to a row: the first byte of (19, 19) is at
                // (19 * 40 + 19) * 4 = 3116.
                const std::size_t i = std::size_t(y * 40 + x) * 4 + k;
                offInside += core && std::abs(int(after[i]) - int(expected[i])) > c.tolerance;
                changedBeyond += beyond && after[i] != before[i];
            }
        }
    EXPECT_EQ(offInside, 0);
    EXPECT_EQ(changedBeyond, 0);
    // Guards against a check that passes for want of pixels: a circle of radius 9 holds about 254
    // of them.
    EXPECT_GT(inside, 200);
    EXPECT_NE(after, before);

    image->undoManager()->undo();
    // Undo has to bring back the exact bytes, with no tolerance.
    EXPECT_EQ(layerBytes(*layer, area), before);
}

// Both strengths differ from the default of 0.5, so a tool that ignored its setting would miss the
// reference. The last argument names each run after its case, which needs names of letters and
// digits without repeats.
INSTANTIATE_TEST_SUITE_P(Tools, KivBlurSharpenToolsTest,
                         ::testing::Values(ToolCase{"Blur", "KivBlurTool", 0, 0.7f, 1},
                                           ToolCase{"Sharpen", "KivSharpenTool", 1, 1.0f, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
