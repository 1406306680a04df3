#include "engine/tools/KivCloneTool.h"
#include "engine/tools/KivCrossHelper.h"
#include "engine/tools/KivHealTool.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivToolSettings.h"

#include "tests/engine/brush/KernelTestSupport.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/support/TestSupport.h"

#include "engine/brush/KivCloneDrawable.h"
#include "engine/brush/KivHealDrawable.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"

#include "platform/MainQueue.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace {

const Color kLeft = Color::colorWithRed(200 / 255.0, 60 / 255.0, 40 / 255.0, 1.0);
const Color kRight = Color::colorWithRed(30 / 255.0, 120 / 255.0, 220 / 255.0, 1.0);

// The clone and heal tools on a real document, driven by pen touches on the manual clock.
class KivCloneToolsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        tools.start(image);
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification& n) {
                                                             const QVariantMap alert = n.object().toMap();
                                                             alerts << alert.value("title").toString();
                                                             alertTexts << alert.value("description").toString();
                                                         });
    }

    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        KivModifierKeys::reset();
        tool.reset();
        tools.stop();
        KernelTest::TearDown();
    }

    // A layer of one colour on the left of x = 500 and another on the right, selected.
    std::shared_ptr<KivLayer3> twoColourLayer() {
        const auto layer = attachedLayer();
        auto& buffer = *layer->contentBuffer()->bufferInLevel(1);
        fillWithColor(buffer, kLeft, CGRectMake(0, 0, 500, 600));
        fillWithColor(buffer, kRight, CGRectMake(500, 0, 524, 600));
        layer->changed();
        layer->select();
        image->updateActiveLayer();
        return layer;
    }

    // The registered tool of the class with a hard round tip of 24 pixels, made active.
    void activate(const char* className) {
        const auto* toolClass = KivClassRegistry::shared().classNamed(QLatin1String(className));
        ASSERT_TRUE(toolClass) << className;
        tool = std::dynamic_pointer_cast<KivCloneTool>(toolClass->instantiate());
        ASSERT_TRUE(tool);
        tool->attachNecessaryObjects();
        tool->setRandomizer(KivRandom::initWithSeed(3));
        const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
        brush->stamp()->properties()->setFloat(24, brush->stamp()->sizePropertyName());
        brush->stamp()->properties()->setFloat(1, QStringLiteral("hardness"));
        tools.container->setActiveToolQuiet(tool);
    }

    static KivTouch pen(CGPoint point, KivTouchType type = KivTouchType::Stylus) {
        KivTouch touch = stylusTouchAt(point, 0.5);
        touch.type = type;
        return touch;
    }

    // A stroke of a pen (or of a finger or mouse) through the points, a fiftieth
    // of a second apart; `afterEach` runs after every touch event.
    void stroke(const std::vector<CGPoint>& points, KivTouchType type = KivTouchType::Stylus,
                const std::function<void()>& afterEach = [] {}) {
        KivTouch touch = pen(points.front(), type);
        tool->touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
        afterEach();
        for (std::size_t i = 1; i < points.size(); ++i) {
            MediaClock::advance(0.02);
            touch = pen(points[i], type);
            tool->touchesMoved({touch}, touchEventOf(touch), &view, -1.0);
            afterEach();
        }
        touch = pen(points.back(), type);
        tool->touchesEnded({touch}, touchEventOf(touch), &view, -1.0);
        afterEach();
    }
    // A stroke of a pen from one point to the next, revoked before it ends.
    void revokedStroke(CGPoint from, CGPoint to) {
        KivTouch touch = pen(from);
        tool->touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
        MediaClock::advance(0.02);
        touch = pen(to);
        tool->touchesMoved({touch}, touchEventOf(touch), &view, -1.0);
        tool->touchesRevoke(std::nullopt, touchEventOf(touch), &view, true);
    }
    // A long press where the pen rests, as the canvas hands it to the tool, then the pen lifts.
    void longPress(CGPoint point) {
        const KivTouch touch = pen(point);
        tool->touchesLongTap({touch}, touchEventOf(touch), &view);
        tool->touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
        tool->touchesEnded({touch}, touchEventOf(touch), &view, -1.0);
    }

    std::vector<uint8_t> pixel(KivLoadContentMerger& layer, CGPoint point) {
        return layerBytes(layer, CGRectMake(point.x, point.y, 1, 1));
    }
    static std::vector<uint8_t> bytesOf(const Color& colour) {
        return {uint8_t(std::lround(colour.red() * 255)), uint8_t(std::lround(colour.green() * 255)),
                uint8_t(std::lround(colour.blue() * 255)), 255};
    }
    static ::testing::AssertionResult near(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                           int tolerance) {
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i >= actual.size() || std::abs(int(actual[i]) - int(expected[i])) > tolerance)
                return ::testing::AssertionFailure() << "channel " << i << " differs";
        return ::testing::AssertionSuccess();
    }

    PaintingToolsSupport tools;
    std::shared_ptr<KivCloneTool> tool;
    QStringList alerts;
    QStringList alertTexts;
    QObject view;
};

struct AlignedCase {
    const char* name;
    bool aligned;
};

class KivCloneAlignedTest : public KivCloneToolsTest, public ::testing::WithParamInterface<AlignedCase> {};

// A long press picks the source; the first stroke fixes the displacement from
// the source point to its start; the second keeps it (aligned) or starts
// copying at the source point again, and the crosshair follows the strokes.
TEST_P(KivCloneAlignedTest, StrokesCopyFromTheSourceByTheFixedOrTheResetDisplacement) {
    const AlignedCase& c = GetParam();
    const auto layer = twoColourLayer();
    activate("KivCloneTool");
    tool->properties()->setInteger(c.aligned ? 1 : 0, QStringLiteral("aligned"));
    ASSERT_TRUE(std::dynamic_pointer_cast<KivCloneDrawable>(layer->drawable()));

    // The source is picked where the eyedropper would sample.
    longPress(CGPointMake(520, 300));
    ASSERT_TRUE(tool->isSourceSelected());
    const CGPoint offset = tool->IOSEyedropperOffset();
    const CGPoint source = CGPointMake(520 + offset.x, 300 + offset.y);
    EXPECT_EQ(tool->crossHelper()->locationInDocumentSpace(), source);
    ASSERT_TRUE(tool->sourceStorage());
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    // The first stroke, on the left, copies the right-hand colour from beside the source point.
    stroke({CGPointMake(100, 100), CGPointMake(110, 100), CGPointMake(120, 100)});
    const CGPoint first = CGPointMake(100 - source.x, 100 - source.y);
    EXPECT_EQ(tool->sourceOrigin(), first);
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(110, 100)), bytesOf(kRight), 1));
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(110, 130)), bytesOf(kLeft), 0));
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_EQ(tool->crossHelper()->locationInDocumentSpace(),
              c.aligned ? CGPointMake(120 - first.x, 100 - first.y) : source);

    // Aligned, the second stroke copies from left of the boundary; else from the source point again.
    stroke({CGPointMake(40, 400), CGPointMake(50, 400), CGPointMake(60, 400)});
    const CGPoint second = c.aligned ? first : CGPointMake(40 - source.x, 400 - source.y);
    EXPECT_EQ(tool->sourceOrigin(), second);
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(50, 400)), bytesOf(c.aligned ? kLeft : kRight), 1));
    EXPECT_EQ(tool->crossHelper()->locationInDocumentSpace(),
              c.aligned ? CGPointMake(60 - first.x, 400 - first.y) : source);
    EXPECT_EQ(image->undoManager()->undoCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, KivCloneAlignedTest,
                         ::testing::Values(AlignedCase{"AlignedOn", true}, AlignedCase{"AlignedOff", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// On screen, a stroke is committed after the canvas's next display. A pen-down
// before that display, with Aligned off, moves the source for the new stroke;
// the stroke still owed is committed first, with the source it was painted from.
TEST_F(KivCloneToolsTest, AStrokeOwedItsCommitKeepsItsSourceWhenTheNextPenDownMovesIt) {
    struct View : KivCanvasView {
        CGSize frameSize() const override { return CGSizeMake(800, 600); }
    };
    const auto canvas = KivCanvas::init(image->notificationCenter());
    canvas->setCanvasView(std::make_shared<View>());
    image->setCanvas(canvas);
    const auto layer = twoColourLayer();
    activate("KivCloneTool");
    tool->properties()->setInteger(0, QStringLiteral("aligned"));
    const auto drawable = std::dynamic_pointer_cast<KivCloneDrawable>(layer->drawable());
    ASSERT_TRUE(drawable);
    longPress(CGPointMake(520, 300));
    ASSERT_TRUE(tool->isSourceSelected());

    // The first stroke copies the right-hand colour from beside the source point.
    stroke({CGPointMake(100, 100), CGPointMake(110, 100), CGPointMake(120, 100)});
    ASSERT_TRUE(drawable->blitPending());
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    // The next pen-down, before the display: moved for it, the source would
    // show the left-hand colour under the first stroke.
    const KivTouch down = pen(CGPointMake(400, 200));
    tool->touchesBegan({down}, touchEventOf(down), &view, down.timestamp);
    drawable->doBlit();
    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(110, 100)), bytesOf(kRight), 1));

    // The second stroke copies from the source point again, and is committed on its own.
    tool->touchesEnded({down}, touchEventOf(down), &view, -1.0);
    drawable->doBlit();
    EXPECT_EQ(image->undoManager()->undoCount(), 2u);
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(408, 200)), bytesOf(kRight), 1));
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(110, 100)), bytesOf(kRight), 1));
}

struct RemadeCase {
    const char* name;
    const char* className;
    bool aligned;
};

class KivCloneRemadeTilesTest : public KivCloneToolsTest, public ::testing::WithParamInterface<RemadeCase> {};

// From the pen going down to the commit (and the heal's reload of the source
// after it) a stroke has only the composite tiles it paints remade: the source
// moved for a stroke that has laid nothing yet changes nothing on screen. The
// strokes still show and commit what they did.
TEST_P(KivCloneRemadeTilesTest, AStrokeRemakesOnlyTheTilesItPaints) {
    const RemadeCase& c = GetParam();
    const auto layer = twoColourLayer();
    activate(c.className);
    tool->properties()->setInteger(c.aligned ? 1 : 0, QStringLiteral("aligned"));
    longPress(CGPointMake(700, 300));
    ASSERT_TRUE(tool->isSourceSelected());
    (void)remadeDisplayTiles();
    const bool heals = std::string(c.className) == "KivHealTool";

    // Both strokes lie inside the first tile: the first fixes the displacement,
    // the second keeps it (aligned) or moves the source again.
    for (const double y : {100.0, 300.0}) {
        std::set<std::pair<int, int>> remade;
        const auto remake = [&] {
            const auto tiles = remadeDisplayTiles();
            remade.insert(tiles.begin(), tiles.end());
        };
        stroke({CGPointMake(100, y), CGPointMake(110, y), CGPointMake(120, y)}, KivTouchType::Stylus, remake);
        MainQueue::shared().drain();
        tool->finishPendingStroke();
        remake();
        EXPECT_EQ(remade, (std::set<std::pair<int, int>>{{0, 0}})) << y;

        // Cloned, the stroke takes the right-hand colour; healed, it keeps the left's.
        const CGRect at = CGRectMake(110, y, 1, 1);
        EXPECT_TRUE(near(pixel(*layer, at.origin), bytesOf(heals ? kLeft : kRight), 2)) << y;
        EXPECT_EQ(compositeBytes(at), pixel(*layer, at.origin)) << y;
    }
    EXPECT_EQ(image->undoManager()->undoCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Tools, KivCloneRemadeTilesTest,
                         ::testing::Values(RemadeCase{"CloneAlignedOn", "KivCloneTool", true},
                                           RemadeCase{"CloneAlignedOff", "KivCloneTool", false},
                                           RemadeCase{"HealAlignedOn", "KivHealTool", true},
                                           RemadeCase{"HealAlignedOff", "KivHealTool", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Painting before a source is chosen paints nothing and says how to choose
// one, in the words of the device that painted: a finger long-presses, a mouse
// or pen user Alt+clicks.
TEST_F(KivCloneToolsTest, PaintingWithoutASourceShowsTheSourceAlert) {
    const auto layer = twoColourLayer();
    struct Case {
        const char* className;
        KivTouchType type;
        QString title;
        QString gesture;
    };
    const QString desktop = QStringLiteral("First you have to Alt+click (or press and hold) on the area");
    const Case cases[] = {
        {"KivCloneTool", KivTouchType::Direct, "Select Clone Source", "First you have to Long Press on the area"},
        {"KivCloneTool", KivTouchType::Indirect, "Select Clone Source", desktop},
        {"KivHealTool", KivTouchType::Direct, "Select Heal Source", "First you have to tap-and-hold on the area"},
        {"KivHealTool", KivTouchType::Indirect, "Select Heal Source", desktop},
        {"KivHealTool", KivTouchType::Stylus, "Select Heal Source", desktop},
    };
    for (const Case& c : cases) {
        activate(c.className);
        alerts.clear();
        alertTexts.clear();
        stroke({CGPointMake(100, 100), CGPointMake(120, 100)}, c.type);
        EXPECT_EQ(alerts, QStringList{c.title}) << c.className << " " << static_cast<int>(c.type);
        ASSERT_EQ(alertTexts.size(), 1);
        EXPECT_TRUE(alertTexts.front().startsWith(c.gesture)) << alertTexts.front().toStdString();
        EXPECT_EQ(image->undoManager()->undoCount(), 0u);
        EXPECT_EQ(pixel(*layer, CGPointMake(110, 100)), bytesOf(kLeft));
    }
}

// With the Option key held a touch picks the source instead of painting; a
// revoked stroke leaves the source in place for the next one.
TEST_F(KivCloneToolsTest, TheOptionKeyPicksTheSourceAndARevokedStrokeKeepsIt) {
    const auto layer = twoColourLayer();
    activate("KivCloneTool");
    KivModifierKeys::setSource([] { return std::int64_t(KivModifierKeys::Option); });
    stroke({CGPointMake(800, 100)});
    KivModifierKeys::reset();
    ASSERT_TRUE(tool->isSourceSelected());
    const CGPoint offset = tool->IOSEyedropperOffset();
    EXPECT_EQ(tool->crossHelper()->locationInDocumentSpace(), CGPointMake(800 + offset.x, 100 + offset.y));
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    revokedStroke(CGPointMake(100, 300), CGPointMake(110, 300));
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    // The revoked stroke fixed the displacement; the next one copies by it.
    stroke({CGPointMake(100, 300), CGPointMake(110, 300)});
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(105, 300)), bytesOf(kRight), 1));
}

// An Option+click picks the source where the eyedropper samples: a finger's
// point is moved by the eyedropper offset (or, with that off, the drawing
// offset), a pen's only when the pen's own setting asks for it, and a mouse's
// never. A stroke starts at the drawing offset, which only a finger takes.
TEST_F(KivCloneToolsTest, TheSourceIsPickedAtTheOffsetOfTheDeviceThatClicked) {
    // The offsets go into a settings file of the test's own, never into the
    // user's, which other test programs running alongside read.
    UserDefaults::setStandardUserDefaultsPath(testsupport::makeTemporaryDirectory() + "/defaults.json");
    const std::shared_ptr<void> restore(nullptr, [](void*) { UserDefaults::setStandardUserDefaultsPath(QString()); });
    twoColourLayer();
    activate("KivCloneTool");
    struct Case {
        KivTouchType type;
        bool eyedropperOffset;
        bool pencilOffset;
        bool drawingOffset;
        CGPoint sampled;
        CGPoint drawn;
    };
    const CGPoint above{0, -80};
    const CGPoint drawing{12, -60};
    const Case cases[] = {
        {KivTouchType::Direct, true, false, false, above, CGPointZero},
        {KivTouchType::Stylus, true, false, false, CGPointZero, CGPointZero},
        {KivTouchType::Indirect, true, false, false, CGPointZero, CGPointZero},
        {KivTouchType::Direct, true, true, true, above, drawing},
        {KivTouchType::Stylus, true, true, true, above, CGPointZero},
        {KivTouchType::Indirect, true, true, true, CGPointZero, CGPointZero},
        {KivTouchType::Direct, false, false, true, drawing, drawing},
        {KivTouchType::Stylus, false, false, true, CGPointZero, CGPointZero},
        {KivTouchType::Indirect, false, true, true, CGPointZero, CGPointZero},
    };
    auto defaults = UserDefaults::standardUserDefaults();
    defaults->setDouble(12.5, KivToolSettings::DrawingOffsetXKey);
    defaults->setDouble(60, KivToolSettings::DrawingOffsetYKey);
    const CGPoint click = CGPointMake(700, 300);
    for (const Case& c : cases) {
        const std::string row = std::to_string(static_cast<int>(c.type)) + " eyedropper " +
                                std::to_string(c.eyedropperOffset) + " pencil " + std::to_string(c.pencilOffset) +
                                " drawing " + std::to_string(c.drawingOffset);
        defaults->setBool(c.eyedropperOffset, KivToolSettings::EyedropperOffsetKey);
        defaults->setBool(c.pencilOffset, KivToolSettings::EyedropperPencilOffsetKey);
        defaults->setBool(c.drawingOffset, KivToolSettings::DrawingOffsetKey);
        // As the canvas does before each gesture.
        tool->setEventTouchType(c.type);
        tool->eventsWillStart();
        EXPECT_EQ(tool->eventOffsetInScreenSpace(), c.drawn) << row;
        KivModifierKeys::setSource([] { return std::int64_t(KivModifierKeys::Option); });
        stroke({click}, c.type);
        KivModifierKeys::reset();
        ASSERT_TRUE(tool->isSourceSelected()) << row;
        EXPECT_EQ(tool->crossHelper()->locationInDocumentSpace(),
                  CGPointMake(click.x + c.sampled.x, click.y + c.sampled.y))
            << row;
    }
}

// A snapshot the storage manager's limits cannot hold is refused with an alert; no source is chosen.
TEST_F(KivCloneToolsTest, ASourceBeyondTheMemoryLimitsIsRefused) {
    twoColourLayer();
    activate("KivCloneTool");
    KivStorageManager::sharedInstance().setMaxImagePixels(uint64_t(1024) * 600 - 1);
    longPress(CGPointMake(700, 300));
    EXPECT_FALSE(tool->isSourceSelected());
    EXPECT_FALSE(tool->sourceStorage());
    EXPECT_EQ(alerts, QStringList{"Not Enough Memory"});
}

struct SampleCase {
    const char* name;
    qint64 sample;
    // Whether the snapshot holds the layer below the active one.
    bool copiesBelow;
};

class KivCloneSampleTest : public KivCloneToolsTest, public ::testing::WithParamInterface<SampleCase> {};

// "Sample" Current Layer snapshots the selected layer alone, All Layers the
// composite; either way the snapshot is taken when the source is picked.
TEST_P(KivCloneSampleTest, TheSnapshotHoldsTheSampledLayers) {
    const SampleCase& c = GetParam();
    twoColourLayer();
    const auto top = attachedLayer();
    image->deselectLayers();
    top->select();
    image->updateActiveLayer();
    activate("KivCloneTool");
    tool->properties()->setInteger(c.sample, QStringLiteral("sample"));
    longPress(CGPointMake(700, 300));
    ASSERT_TRUE(tool->sourceStorage());
    // Painted after the source was picked, so in no snapshot.
    fillWithColor(*top->contentBuffer()->bufferInLevel(1), kLeft, CGRectMake(690, 200, 40, 200));
    top->changed();

    stroke({CGPointMake(100, 100), CGPointMake(110, 100)});
    const auto copied = pixel(*top, CGPointMake(105, 100));
    if (c.copiesBelow)
        EXPECT_TRUE(near(copied, bytesOf(kRight), 1));
    else
        EXPECT_EQ(copied, (std::vector<uint8_t>{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Sources, KivCloneSampleTest,
                         ::testing::Values(SampleCase{"CurrentLayer", 1, false}, SampleCase{"AllLayers", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another layer made active keeps the source: its new drawable's aux buffer is
// filled when the tool prepares it, at the same displacement.
TEST_F(KivCloneToolsTest, SwitchingLayersKeepsTheSource) {
    const auto first = twoColourLayer();
    const auto second = attachedLayer();
    image->deselectLayers();
    first->select();
    image->updateActiveLayer();
    activate("KivCloneTool");
    longPress(CGPointMake(700, 300));
    stroke({CGPointMake(100, 100), CGPointMake(110, 100)});
    const CGPoint displacement = tool->sourceOrigin();

    image->deselectLayers();
    second->select();
    image->updateActiveLayer();
    const auto drawable = std::dynamic_pointer_cast<KivCloneDrawable>(second->drawable());
    ASSERT_TRUE(drawable);
    EXPECT_TRUE(drawable->auxDrawable()->contentLoaded());
    EXPECT_EQ(tool->sourceOrigin(), displacement);
    stroke({CGPointMake(100, 200), CGPointMake(110, 200)});
    EXPECT_TRUE(near(pixel(*second, CGPointMake(105, 200)), bytesOf(kRight), 1));
}

// Where the dabs are laid on the CPU the source is loaded into aux tiles that
// hold it in RAM, where the mask pass reads it, and a reload (a revoked stroke
// puts the source back) writes over them there: no tile of it goes up into a
// texture to be read back by the next sample. Strokes after the reload copy
// from it as before.
TEST_F(KivCloneToolsTest, TheSourceIsLoadedIntoRAMAndReloadedThereOnTheCPU) {
    const auto layer = twoColourLayer();
    activate("KivCloneTool");
    longPress(CGPointMake(700, 300));
    const auto drawable = std::dynamic_pointer_cast<KivCloneDrawable>(layer->drawable());
    ASSERT_TRUE(drawable);
    ASSERT_TRUE(drawable->dabsOnTheCPU());
    const auto inRAM = [&] {
        int tiles = 0;
        for (const auto& tile : drawable->auxDrawable()->contentBuffer()->bufferInLevel(1)->allStorages()) {
            ++tiles;
            if (!tile->data8() || tile->framebuffer() != KivStorage2::kNoGLName)
                return ::testing::AssertionFailure() << "a tile in a texture";
        }
        if (tiles == 0) return ::testing::AssertionFailure() << "no tiles";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(inRAM()) << "loaded";

    revokedStroke(CGPointMake(100, 300), CGPointMake(110, 300));
    EXPECT_TRUE(inRAM()) << "reloaded";

    stroke({CGPointMake(100, 300), CGPointMake(110, 300)});
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(105, 300)), bytesOf(kRight), 1));
}

struct HealCase {
    const char* name;
    // Someone takes the progress alert's completion and never runs it.
    bool alertNeverCompletes;
};

class KivHealToolTest : public KivCloneToolsTest, public ::testing::WithParamInterface<HealCase> {};

// The heal stroke is committed behind the progress alert, or without one, or
// when the alert never completes; the healed stroke keeps the layer's colour
// and the source is reloaded for the next stroke.
TEST_P(KivHealToolTest, TheHealedStrokeIsCommittedWhateverTheAlertDoes) {
    const HealCase& c = GetParam();
    int progressRequests = 0;
    NotificationCenter::defaultCenter()->addObserver(this, KivShowProgressRequestNotification, nullptr,
                                                     [&](const Notification& n) {
                                                         ++progressRequests;
                                                         if (c.alertNeverCompletes)
                                                             (void)n.object().toMap().value("completion")
                                                                 .value<KivRequestCompletion>()
                                                                 .take();
                                                     });
    const auto layer = twoColourLayer();
    activate("KivHealTool");
    const auto drawable = std::dynamic_pointer_cast<KivHealDrawable>(layer->drawable());
    ASSERT_TRUE(drawable);
    longPress(CGPointMake(700, 300));
    const CGPoint offset = tool->IOSEyedropperOffset();
    stroke({CGPointMake(200, 300), CGPointMake(215, 300), CGPointMake(230, 300)});
    EXPECT_EQ(progressRequests, 1);
    EXPECT_TRUE(tool->strokeFinishPending());
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);

    MainQueue::shared().drain();
    if (c.alertNeverCompletes) {
        EXPECT_EQ(image->undoManager()->undoCount(), 0u);
        MediaClock::advance(KivCloneTool::FinishFallbackDelay);
    }
    EXPECT_FALSE(tool->strokeFinishPending());
    ASSERT_EQ(image->undoManager()->undoCount(), 1u);
    EXPECT_GT(drawable->lastIterationCount(), 0);
    // Cloned, the stroke would be the right-hand colour; healed, it is the left's.
    EXPECT_TRUE(near(pixel(*layer, CGPointMake(215, 300)), bytesOf(kLeft), 2));
    // Under the stroke the source shows the snapshot again, not the healed pixels.
    EXPECT_EQ(tool->sourceOrigin(), CGPointMake(-500 - offset.x, -offset.y));
    const auto source = bytesInRect(*drawable->auxDrawable()->contentBuffer()->bufferInLevel(1),
                                    CGRectMake(215, 300, 1, 1));
    EXPECT_EQ(source, bytesOf(kRight));
}

INSTANTIATE_TEST_SUITE_P(Alerts, KivHealToolTest,
                         ::testing::Values(HealCase{"Headless", false}, HealCase{"AlertNeverCompletes", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
