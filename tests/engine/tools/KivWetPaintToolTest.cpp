#include "engine/tools/KivSmudgeTool.h"
#include "engine/tools/KivWetPaintTool.h"

#include "tests/engine/brush/KernelTestSupport.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/engine/tools/TestTools.h"

#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivStamp.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/tools/KivImageHelper.h"
#include "platform/MainQueue.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using tooltests::TestHelper;

class KivWetPaintToolTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        tools.start(image);
        KivImageHelper::setFactory([](KivImageHelper::Kind) { return std::make_shared<TestHelper>(CGPoint{0, 0}, false); });
        NotificationCenter::defaultCenter()->addObserver(this, KivInfoBarRequestNotification, nullptr,
                                                         [this](const Notification& note) {
                                                             const auto request = note.object().toMap();
                                                             infoBar << request.value("text").toString();
                                                             autohide << request.value("autohide").toBool();
                                                         });
    }

    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        KivImageHelper::setFactory(nullptr);
        tools.stop();
        KernelTest::TearDown();
    }

    // The registered tool of the class, with a hard round tip of 24 pixels and
    // the wet settings given, active on the striped layer.
    template <class Tool>
    std::shared_ptr<Tool> activeTool(const QString& className, bool autoclean) {
        layer = stripedLayer();
        layer->select();
        image->updateActiveLayer();
        auto tool = std::dynamic_pointer_cast<Tool>(KivClassRegistry::shared().classNamed(className)->instantiate());
        EXPECT_TRUE(tool);
        if (!tool) return nullptr;
        tool->attachNecessaryObjects();
        tool->setRandomizer(KivRandom::initWithSeed(5));
        const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
        brush->stamp()->properties()->setFloat(24, brush->stamp()->sizePropertyName());
        brush->stamp()->properties()->setFloat(1, QStringLiteral("hardness"));
        const auto settings = brush->brushProperties();
        settings->setBool(autoclean, KivBrushKey::brushAutoclean);
        settings->setFloat(1.0f, KivBrushKey::wetness);
        settings->setFloat(0.0f, KivBrushKey::paintLoadAmount);
        settings->setBool(false, KivBrushKey::paintAutoload);
        tools.container->setActiveToolQuiet(tool);
        drawable = std::dynamic_pointer_cast<KivWetPaintDrawable>(layer->drawable());
        EXPECT_TRUE(drawable) << "activating the tool attached the layer's wet paint drawable";
        return tool;
    }

    // A press held until the canvas's long press fires, then released.
    void longPress(KivTool& tool, CGPoint point) {
        const KivTouch touch = stylusTouchAt(point);
        tool.touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
        tool.touchesLongTap({touch}, touchEventOf(touch), &view);
        tool.touchesEnded({touch}, touchEventOf(touch), &view, -1.0);
        MainQueue::shared().drain();
    }

    void tap(KivTool& tool, CGPoint point) { penTap(tool, view, point); }

    PaintingToolsSupport tools;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivWetPaintDrawable> drawable;
    QObject view;
    QStringList infoBar;
    QList<bool> autohide;
};

// Without autoclean a long press marks the place and, on release, takes the
// canvas there as the brush's paint: the drawable starts its next wet content
// from that sample, which stays the tool's when the drawable goes.
TEST_F(KivWetPaintToolTest, ALongPressLoadsTheBrushWithTheCanvasUnderTheCrosshair) {
    const auto tool = activeTool<KivWetPaintTool>(QStringLiteral("KivWetPaintTool"), false);
    ASSERT_TRUE(tool && drawable);
    EXPECT_FALSE(tool->longTapEyedropper());
    const CGPoint at{100, 140};
    longPress(*tool, at);

    ASSERT_TRUE(tool->crossHelper());
    const CGPoint marked = tool->crossHelper()->locationInDocumentSpace();
    const auto& sample = tool->sourceStorage();
    ASSERT_TRUE(sample);
    const CGSize side = KivWetPaintDrawable::needeWetContentSizeForBrush(
        *std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush()));
    EXPECT_EQ(sample->size().width, side.width);
    EXPECT_EQ(sample->size().height, side.height);
    EXPECT_GE(side.width, 36);
    const CGRect area = CGRectMake(std::round(marked.x - side.width / 2), std::round(marked.y - side.height / 2),
                                   side.width, side.height);
    EXPECT_TRUE(picturesNear(bytesOf(*sample), layerBytes(*layer, area), area));
    EXPECT_FALSE(drawable->layerBelowStampStoragePrepared());
    ASSERT_FALSE(infoBar.isEmpty());
    EXPECT_EQ(infoBar.back(), QStringLiteral("Load From Canvas At: %1,%2")
                                  .arg(std::lround(marked.x))
                                  .arg(std::lround(marked.y)));
    EXPECT_TRUE(autohide.back());
    EXPECT_EQ(image->undoManager()->undoCount(), 0u) << "a sample paints nothing";

    // The next stroke hands the sample over; the first painting move removes the crosshair.
    tap(*tool, CGPoint{300, 140});
    EXPECT_EQ(drawable->sourceStorage(), sample);
    EXPECT_TRUE(drawable->layerBelowStampStoragePrepared());
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);

    tools.container->setActiveToolQuiet(nullptr);
    tool->deactivate();
    EXPECT_FALSE(tool->crossHelper());
    EXPECT_FALSE(sample->isCleanedUp()) << "the tool's sample outlives the drawable";
}

TEST_F(KivWetPaintToolTest, TheCrosshairsPlaceIsShownRoundedWhileTheSampleIsTaken) {
    const auto tool = activeTool<KivWetPaintTool>(QStringLiteral("KivWetPaintTool"), false);
    ASSERT_TRUE(tool);
    tool->showCrossHelperWithLocation(CGPoint{120.4, 44.6});
    ASSERT_FALSE(infoBar.isEmpty());
    EXPECT_EQ(infoBar.back(), QStringLiteral("Load From Canvas At: 120,45"));
    EXPECT_FALSE(autohide.back());
    // A revoked sample gesture (a second finger) keeps the crosshair.
    const KivTouch touch = stylusTouchAt(CGPoint{40, 40});
    tool->touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
    tool->touchesLongTap({touch}, touchEventOf(touch), &view);
    EXPECT_FALSE(tool->revokeWithEvent(KivEvent::testEventWithLocation(CGPoint{20, 20}, KivEventPhase::Ended)));
    EXPECT_TRUE(tool->crossHelper());
}

// With autoclean a long press picks a colour instead, and the brush drops any
// sample before the next stroke.
TEST_F(KivWetPaintToolTest, WithAutocleanTheSampleIsDroppedBeforeTheNextStroke) {
    const auto tool = activeTool<KivWetPaintTool>(QStringLiteral("KivWetPaintTool"), false);
    ASSERT_TRUE(tool && drawable);
    longPress(*tool, CGPoint{100, 140});
    const auto sample = tool->sourceStorage();
    ASSERT_TRUE(sample);
    std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush())->brushProperties()->setBool(true, KivBrushKey::brushAutoclean);
    EXPECT_TRUE(tool->longTapEyedropper());
    tap(*tool, CGPoint{300, 140});
    EXPECT_FALSE(tool->sourceStorage());
    EXPECT_FALSE(drawable->sourceStorage());
    EXPECT_TRUE(sample->isCleanedUp());
}

// A new colour, a new brush or the tool's reload action fill the brush again
// for the next stroke, even without autoload.
TEST_F(KivWetPaintToolTest, AColourChangeOrTheReloadActionRefillsThePaint) {
    const auto tool = activeTool<KivWetPaintTool>(QStringLiteral("KivWetPaintTool"), false);
    ASSERT_TRUE(tool && drawable);
    tap(*tool, CGPoint{100, 100});
    EXPECT_FALSE(drawable->forcePaintLoad());
    tool->setColor(KivColorPresetItem::initWithColor(Color::colorWithRed(1, 0, 0, 1)));
    EXPECT_TRUE(drawable->forcePaintLoad());
    tap(*tool, CGPoint{200, 100});
    EXPECT_FALSE(drawable->forcePaintLoad());
    tool->performAction(KivWetPaintTool::LoadPaintAction);
    EXPECT_TRUE(drawable->forcePaintLoad());
}

// The smudge tool smears with the same drawable and never lays its colour;
// the brush's settings reach the drawable before the path.
TEST_F(KivWetPaintToolTest, TheSmudgeToolSmearsWithoutPaint) {
    const auto tool = activeTool<KivSmudgeTool>(QStringLiteral("KivSmudgeTool"), true);
    ASSERT_TRUE(tool && drawable);
    const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
    brush->brushProperties()->setFloat(0.25f, KivBrushKey::wetness);
    EXPECT_FALSE(tool->forceSinglePixelSpacing());
    brush->brushProperties()->setBool(true, KivBrushKey::smudgeWithoutSpacing);
    EXPECT_TRUE(tool->forceSinglePixelSpacing());
    const CGRect area = CGRectMake(80, 80, 40, 40);
    const auto before = layerBytes(*layer, area);
    tap(*tool, CGPoint{100, 100});
    EXPECT_TRUE(drawable->smudgeOnly());
    EXPECT_FLOAT_EQ(drawable->wetness(), 0.25f);
    EXPECT_TRUE(drawable->brushAutoclean());
    // One dab smudging the layer with its own paint changes nothing.
    EXPECT_TRUE(picturesNear(layerBytes(*layer, area), before, area, 2));
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
}

}  // namespace
