#include "engine/tools/KivEyedropperTool.h"

#include "tests/engine/tools/ToolTestFixtures.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "tests/engine/properties/PresetFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A document that counts what is sampled from it and answers with fixed colours.
class PickingDocument : public tooltests::FakeDocument {
public:
    int compositeSamples = 0;
    int layerSamples = 0;
    std::vector<int> areaSides;

    std::optional<Color> sampleColorAtPoint(CGPoint) override {
        ++compositeSamples;
        return Color::colorWithRed(0.2, 0.4, 0.6, 0.5);
    }
    std::optional<Color> sampleColorInActiveLayerAtPoint(CGPoint) override {
        ++layerSamples;
        return Color::colorWithRed(1, 0, 0, 1);
    }
    std::vector<Color> sampleAreaAtPoint(CGPoint, int side) override {
        areaSides.push_back(side);
        return std::vector<Color>(std::size_t(side * side), Color::colorWithRed(0, 0, 1, 0.25));
    }
};

class KivEyedropperToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto shown = document;
        KivToolDocument::setSource([shown] { return shown; });
        MainScreen::setScaleOverride(2.0);
        tool = std::dynamic_pointer_cast<KivEyedropperTool>(KivEyedropperTool::itemClass().instantiate());
        ASSERT_TRUE(tool);
        tool->activate();
    }
    void TearDown() override {
        tool->deactivate();
        MainScreen::setScaleOverride(std::nullopt);
    }

    tooltests::ToolEnvironment environment;
    std::shared_ptr<PickingDocument> document = std::make_shared<PickingDocument>();
    std::shared_ptr<KivEyedropperTool> tool;
};

// The loupe shows fewer, larger pixels as the canvas zooms in: 25 across up to
// 4.1 points per document pixel, then odd sides down to 3.
TEST_F(KivEyedropperToolTest, TheLoupeSideFollowsThePointsPerDocumentPixel) {
    const std::vector<std::pair<float, int>> cases = {{0.5f, 25}, {4.1f, 25}, {4.2f, 25}, {5.0f, 21}, {10.0f, 11},
                                                      {25.0f, 5}, {28.6f, 3}, {200.0f, 3}};
    double x = 10;
    for (const auto& [pointsPerPixel, side] : cases) {
        EXPECT_EQ(KivEyedropperTool::loupeSideForPointsPerPixel(pointsPerPixel), side) << pointsPerPixel;
        // The canvas zoom counts screen pixels: two per point here.
        document->documentZoom = pointsPerPixel * 2.0f;
        auto event = KivEvent::testEventWithLocation(CGPoint{x += 7, 30}, KivEventPhase::Moved);
        tool->updateSampleColorWithEvent(*event);
        ASSERT_FALSE(document->areaSides.empty());
        EXPECT_EQ(document->areaSides.back(), side) << pointsPerPixel;
        EXPECT_EQ(tool->sampleArea13x13().size(), std::size_t(side * side));
    }
}

// The same place sampled twice is sampled once; any other place, even a
// fraction of a pixel away, samples again.
TEST_F(KivEyedropperToolTest, TheSameLocationIsNotSampledTwice) {
    auto event = KivEvent::testEventWithLocation(CGPoint{40, 50}, KivEventPhase::Began);
    tool->beginWithEvent(event);
    EXPECT_TRUE(tool->bigCursor());
    tool->moveWithEvent(KivEvent::testEventWithLocation(CGPoint{40, 50}, KivEventPhase::Moved));
    EXPECT_EQ(document->compositeSamples, 1);
    EXPECT_EQ(document->areaSides.size(), 1u);
    tool->moveWithEvent(KivEvent::testEventWithLocation(CGPoint{40.25, 50}, KivEventPhase::Moved));
    EXPECT_EQ(document->compositeSamples, 2);
    EXPECT_EQ(document->areaSides.size(), 2u);
    ASSERT_TRUE(tool->sampledColor());
    EXPECT_DOUBLE_EQ(tool->sampledColor()->alpha(), 0.5) << "the colour keeps its real alpha";
    tool->endWithEvent(KivEvent::testEventWithLocation(CGPoint{40.25, 50}, KivEventPhase::Ended));
    EXPECT_FALSE(tool->bigCursor());
}

// "Sample" Current Layer takes the active layer's colour; the loupe's area
// always comes from the composite.
TEST_F(KivEyedropperToolTest, CurrentLayerSamplingTakesTheLayersColour) {
    tool->properties()->setInteger(1, QStringLiteral("sample"));
    tool->beginWithEvent(KivEvent::testEventWithLocation(CGPoint{5, 5}, KivEventPhase::Began));
    EXPECT_EQ(document->layerSamples, 1);
    EXPECT_EQ(document->compositeSamples, 0);
    EXPECT_EQ(document->areaSides.size(), 1u);
    ASSERT_TRUE(tool->sampledColor());
    EXPECT_DOUBLE_EQ(tool->sampledColor()->red(), 1.0);
}

// The ring loupe shows the colour opaque around the point; without a colour
// or an area there is no loupe.
TEST_F(KivEyedropperToolTest, TheRingLoupeShowsTheColourOpaque) {
    const std::vector<Color> area(9, Color::colorWithRed(0, 0, 0, 1));
    EXPECT_TRUE(KivEyedropperTool::cursorImageWithColor(std::nullopt, area).isNull());
    EXPECT_TRUE(KivEyedropperTool::cursorImageWithColor(Color::colorWithRed(1, 0, 0, 0.2), {}).isNull());
    const QImage loupe = KivEyedropperTool::cursorImageWithColor(Color::colorWithRed(1, 0.5, 0, 0.2), area);
    ASSERT_EQ(loupe.size(), QSize(126, 126));
    const QColor ring = loupe.pixelColor(63, 8);
    EXPECT_EQ(ring.alpha(), 255);
    EXPECT_NEAR(ring.red(), 255, 2);
    EXPECT_NEAR(ring.green(), 128, 2);
    EXPECT_NEAR(ring.blue(), 0, 2);
    EXPECT_EQ(loupe.pixelColor(2, 2).alpha(), 0) << "outside the ring";
}


// A picked colour reaches the tools through the colours library on the next
// turn: one shared copy, recorded as a recent colour.
TEST(KivEyedropperToolLibraryTest, APickedColourGoesThroughTheColoursLibrary) {
    tooltests::ToolEnvironment environment;
    presetfixtures::useInstallationIn(QDir(testsupport::makeTemporaryDirectory()));
    KivPresetManager::resetSharedInstance();
    // The colours library alone: the other libraries would leave their item
    // classes and defaults registered for the tests that follow.
    KivColorsPresetContainer::registerColorsLibrary();
    KivTool::registerClasses();
    const auto document = std::make_shared<PickingDocument>();
    KivToolDocument::setSource([document] { return document; });
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    tools->setActiveToolWithClassName(QStringLiteral("KivEyedropperTool"));
    const auto eyedropper = std::dynamic_pointer_cast<KivEyedropperTool>(tools->activeTool());
    ASSERT_TRUE(eyedropper);

    // Picks other tests left queued are not this one's.
    MainQueue::shared().reset();
    tooltests::dragTool(*eyedropper, CGPoint{3, 3}, CGPoint{4, 4});
    EXPECT_TRUE(KivColorsPresetContainer::shared()->recentColors().isEmpty()) << "not while the touch lasts";
    MainQueue::shared().drain();
    const auto paint = std::dynamic_pointer_cast<KivColorPresetItem>(
        tools->toolByClassName(QStringLiteral("KivPaintTool"))->color());
    ASSERT_TRUE(paint);
    EXPECT_TRUE(paint->isEqualToColor(*KivColorPresetItem::colorWithRed(0.2, 0.4, 0.6)));
    EXPECT_EQ(tools->toolByClassName(QStringLiteral("KivPencilTool"))->color(), paint);
    EXPECT_EQ(KivColorsPresetContainer::shared()->recentColors().size(), 1);

    tools->setActiveToolQuiet(nullptr);
    KivPresetManager::resetSharedInstance();
    presetfixtures::leaveInstallation();
}

}  // namespace
