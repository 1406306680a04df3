/*
 * Paints on a 320 by 200 layer with the brush-based tools and compares the resulting pixels, or
 * the parameters that reach the layer's drawable, with values worked out in the test. A typical
 * test makes a background layer, activates a tool from the class registry, sets its properties,
 * then either sends a simulated stylus stroke or pushes the parameters directly. The order
 * matters: activating the tool attaches a drawable to the selected layer, so the layer has to
 * exist first. Tests that loop over several tools drop the tool, and any layer they made, before
 * the next round.
 */
#include "engine/tools/KivBrushPreviewTool.h"
#include "engine/tools/KivBurnTool.h"
#include "engine/tools/KivDodgeTool.h"
#include "engine/tools/KivEraserTool.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivPaintTool.h"
#include "engine/tools/KivPencilTool.h"
#include "engine/tools/KivSpongeTool.h"

#include "tests/engine/brush/BlendModeReference.h"
#include "tests/engine/brush/DrawableTestSupport.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/brush/KivDodgeBurnDrawable.h"
#include "engine/brush/KivEraserDrawable.h"
#include "engine/brush/KivPaintDrawable.h"
#include "engine/brush/KivSpongeDrawable.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivActiveDocument.h"

#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>

namespace {

// The layer's colour under the stroke, straight RGBA.
const Straight kBackground{77 / 255.0, 140 / 255.0, 204 / 255.0, 1.0};
// Green and blue are zero, so multiplying by this colour keeps the background's red of 77 and
// turns its other two channels to 0.
const std::array<double, 3> kRed{1.0, 0.0, 0.0};

using blendmodes::dodgedOrBurnt;
using blendmodes::sponged;

// Joins the drawable fixture, which supplies the image, to the support object that supplies the
// tool container and the document. The container and document pointers are valid from SetUp
// onwards and not in the constructor.
class KivPaintToolsTest : public DrawableTest {
protected:
    KivPaintToolsTest() : DrawableTest(CGSizeMake(320, 200)) {}

    void SetUp() override {
        DrawableTest::SetUp();
        // The support object works on the base fixture's image, so the base is set up first and,
        // in TearDown, taken down last.
        tools.start(image);
        container = tools.container;
        document = tools.document;
    }

    void TearDown() override {
        tools.stop();
        DrawableTest::TearDown();
    }

    // A layer of the background colour, the only one and selected.
    std::shared_ptr<KivLayer3> backgroundLayer() {
        const auto layer = attachedLayer(Color::colorWithRed(kBackground[0], kBackground[1], kBackground[2], 1.0));
        // Selecting marks the layer, and updateActiveLayer then makes the image take notice of it.
        // A tool activated afterwards finds this layer as the one to paint on.
        layer->select();
        image->updateActiveLayer();
        return layer;
    }

    // The registered tool of the class, painting red with a round tip of the
    // diameter whose dabs overlap closely, made active.
    std::shared_ptr<KivFreehandTool> activeTool(const QString& className, float diameter = 24) {
        const auto* toolClass = KivClassRegistry::shared().classNamed(className);
        EXPECT_TRUE(toolClass) << className.toStdString();
        // An ASSERT cannot be used in a function that returns a value, so an unknown class is
        // reported by the EXPECT above and handed back as null. Callers therefore assert on the
        // result before using it.
        if (!toolClass) return nullptr;
        auto tool = std::dynamic_pointer_cast<KivFreehandTool>(toolClass->instantiate());
        tool->attachNecessaryObjects();
        // Fixed seeds make the random parts of a stroke the same on every run, so pixel
        // comparisons are repeatable.
        tool->setRandomizer(KivRandom::initWithSeed(3));
        tool->setRandomizer2(KivRandom::initWithSeed(5));
        tool->setColor(KivColorPresetItem::colorWithRed(kRed[0], kRed[1], kRed[2]));
        const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
        // The stamp is asked for the name of its own size property, so this helper does not depend
        // on how a stamp calls it.
        brush->stamp()->properties()->setFloat(diameter, brush->stamp()->sizePropertyName());
        brush->properties()->setFloat(0.02f, QStringLiteral("spacing"));
        // The tool becomes active last, with brush, colour and seeds already in place, because
        // activation is what attaches the layer's drawable.
        container->setActiveToolQuiet(tool);
        return tool;
    }

    // A pen stroke along the row from x0 to x1, a sample every 4 points.
    void stroke(KivTool& tool, double x0, double x1, double y) {
        std::vector<CGPoint> points;
        // The end point is included: 80 to 240 gives 41 samples, of which the first begins the
        // touch, the last ends it and 39 move it. At least two samples are needed, as a single one
        // would begin a touch that never ends.
        for (double x = x0; x <= x1; x += 4) points.push_back(CGPointMake(x, y));
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The clock moves by hand, 1/120 of a second per sample, so timestamps rise steadily
            // and do not depend on how fast the test runs.
            MediaClock::advance(1.0 / 120.0);
            KivTouch touch;
            // The identifier stays the same for every sample, which makes them one continuous
            // touch and not many separate ones.
            touch.identifier = 1;
            touch.type = KivTouchType::Stylus;
            touch.timestamp = MediaClock::now();
            touch.location = touch.preciseLocation = points[i];
            touch.force = 0.25;
            touch.maximumPossibleForce = 1.0;
            touch.forceAvailable = true;
            const auto event = std::make_shared<KivTouchEvent>(KivTouchEvent{touch, {touch}, {}, {}});
            if (i == 0)
                tool.touchesBegan({touch}, event, &view, touch.timestamp);
            else if (i + 1 == points.size())
                tool.touchesEnded({touch}, event, &view, -1.0);
            else
                tool.touchesMoved({touch}, event, &view, -1.0);
        }
        // Work that the stroke posted to the main queue has to run before the caller reads pixels
        // or the undo count.
        MainQueue::shared().drain();
    }

    // One colour over a whole rectangle, 8-bit RGBA.
    static std::vector<uint8_t> filled(CGRect rect, const Straight& colour) {
        // One colour is made per pixel, so the rectangle needs whole-number sides: 80 by 8 gives
        // 640 colours, or 2560 bytes.
        return toBytes(std::vector<Straight>(static_cast<std::size_t>(rect.size.width * rect.size.height), colour));
    }

    PaintingToolsSupport tools;
    std::shared_ptr<KivToolsPresetContainer> container;
    std::shared_ptr<KivImageDocument> document;
    // Stands in for the view argument of the touch methods; a bare QObject is enough for them
    // here.
    QObject view;
};

TEST_F(KivPaintToolsTest, AStrokeOfThePaintToolPaintsTheLayerAsOneUndoStepThatUndoRestoresExactly) {
    const auto layer = backgroundLayer();
    const auto tool = activeTool(QStringLiteral("KivPaintTool"));
    ASSERT_TRUE(tool);
    ASSERT_TRUE(layer->drawable()) << "activating the tool attached the layer's drawable";
    // Comparing typeid of the object itself checks its exact class, so a subclass of the expected
    // drawable would fail, where a dynamic_cast would let it through.
    EXPECT_EQ(typeid(*layer->drawable()), typeid(KivPaintDrawable));
    tool->properties()->setFloat(0.5f, QStringLiteral("opacity"));

    const CGRect whole = CGRectMake(0, 0, 320, 200);
    const auto before = layerBytes(*layer, whole);
    stroke(*tool, 80, 240, 100);

    EXPECT_EQ(image->undoManager()->undoCount(), 1u);
    const auto paint = std::dynamic_pointer_cast<KivPaintDrawable>(layer->drawable());
    ASSERT_TRUE(paint);
    EXPECT_FALSE(paint->hasFinalizeNode()) << "a plain brush merges its dabs directly";
    // The tip is 24 wide and runs along y 100, so the stroke spans about y 88 to 112. This area, x
    // 120 to 200 and y 96 to 104, keeps clear of its edges and of both ends, where coverage is
    // partial.
    const CGRect inside = CGRectMake(120, 96, 80, 8);
    // At opacity 0.5 the red byte is halfway between 255 and 77, which is 166, while green falls
    // from 140 to 70 and blue from 204 to 102.
    const Straight half{0.5 * kRed[0] + 0.5 * kBackground[0], 0.5 * kRed[1] + 0.5 * kBackground[1],
                        0.5 * kRed[2] + 0.5 * kBackground[2], 1.0};
    EXPECT_TRUE(picturesNear(layerBytes(*layer, inside), filled(inside, half), inside, 2));
    const CGRect below = CGRectMake(0, 130, 320, 70);
    EXPECT_EQ(layerBytes(*layer, below), filled(below, kBackground)) << "nothing lands away from the stroke";

    // One undo has to bring back the whole layer byte for byte, so this comparison has no
    // tolerance, unlike the one for the painted area.
    image->undoManager()->undo();
    EXPECT_EQ(layerBytes(*layer, whole), before);
}

TEST_F(KivPaintToolsTest, EachToolsStrokeChangesTheLayerUnderItAsItsMergeDoes) {
    struct Case {
        const char* tool;
        std::vector<std::pair<const char*, float>> settings;
        // Holding a reference is fine here, because type_info objects live until the program ends.
        const std::type_info& drawable;
        // Turns the layer's colour before the stroke into the colour expected where the stroke
        // covers it fully.
        std::function<Straight(const Straight&)> covered;
    };
    // Moves each channel the fraction k of the way to red: with k 0.5 the red byte goes from 77 to
    // 166, and with k 1 the result is pure red.
    const auto mix = [](const Straight& b, double k) {
        return Straight{b[0] + (kRed[0] - b[0]) * k, b[1] + (kRed[1] - b[1]) * k, b[2] + (kRed[2] - b[2]) * k, 1.0};
    };
    // Erasing at opacity 0.6 keeps the straight colour and leaves alpha 0.4. The burn cases expect
    // the reference mode four above the tool's own, so 3 becomes 7 and 2 becomes 6, while dodge
    // passes its mode on unchanged.
    const Case cases[] = {
        {"KivPaintTool", {{"opacity", 0.5f}}, typeid(KivPaintDrawable), [&](const Straight& b) { return mix(b, 0.5); }},
        {"KivPaintTool", {{"blending", 4}}, typeid(KivPaintDrawable),
         [](const Straight& b) { return Straight{b[0] * kRed[0], b[1] * kRed[1], b[2] * kRed[2], 1.0}; }},
        {"KivPencilTool", {}, typeid(KivPaintDrawable), [&](const Straight& b) { return mix(b, 1.0); }},
        {"KivEraserTool", {{"opacity", 0.6f}}, typeid(KivEraserDrawable),
         [](const Straight& b) { return Straight{b[0], b[1], b[2], 0.4}; }},
        {"KivSpongeTool", {{"flow", 1}, {"mode", 1}}, typeid(KivSpongeDrawable),
         [](const Straight& b) { return sponged(b, 1); }},
        {"KivSpongeTool", {{"flow", 1}, {"mode", 2}}, typeid(KivSpongeDrawable),
         [](const Straight& b) { return sponged(b, 2); }},
        {"KivDodgeTool", {{"flow", 1}, {"mode", 3}}, typeid(KivDodgeBurnDrawable),
         [](const Straight& b) { return dodgedOrBurnt(b, 3); }},
        {"KivBurnTool", {{"flow", 1}, {"mode", 3}}, typeid(KivDodgeBurnDrawable),
         [](const Straight& b) { return dodgedOrBurnt(b, 7); }},
        {"KivBurnTool", {{"flow", 1}, {"mode", 2}}, typeid(KivDodgeBurnDrawable),
         [](const Straight& b) { return dodgedOrBurnt(b, 6); }},
    };
    const CGRect inside = CGRectMake(120, 96, 80, 8);
    const CGRect below = CGRectMake(0, 130, 320, 70);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto layer = backgroundLayer();
        const auto tool = activeTool(QLatin1String(c.tool));
        ASSERT_TRUE(tool);
        ASSERT_TRUE(layer->drawable());
        EXPECT_EQ(typeid(*layer->drawable()), c.drawable);
        // Settings go in after activation and before the stroke, so the stroke itself has to carry
        // them to a drawable that already exists.
        for (const auto& [key, value] : c.settings) tool->properties()->setFloat(value, QLatin1String(key));
        stroke(*tool, 80, 240, 100);
        EXPECT_TRUE(picturesNear(layerBytes(*layer, inside), filled(inside, c.covered(kBackground)), inside, 2));
        EXPECT_EQ(layerBytes(*layer, below), filled(below, kBackground));
        // The tool lets go before its layer is detached. Without the detaching, the next round's
        // layer would not be the only one in the image.
        container->setActiveToolQuiet(nullptr);
        image->rootLayers()->detachMerger(layer);
    }
}

TEST_F(KivPaintToolsTest, TheToolsAndTheBrushsSettingsReachTheDrawableBeforeEachPath) {
    // Each case: a tool, its settings and its brush's, and what its drawable must hold then.
    struct Case {
        const char* tool;
        std::vector<std::pair<const char*, float>> toolSettings;
        std::vector<std::pair<const char*, float>> brushSettings;
        // Receives the drawable after the parameters were pushed, typed as the common stroke base.
        std::function<void(KivStrokeDrawable&)> check;
    };
    const Case cases[] = {
        {"KivPaintTool", {{"opacity", 0.4f}, {"blending", 3}}, {{"wet", 1}, {"auxStampEnabled", 1}, {"auxBlending", 6}},
         [](KivStrokeDrawable& d) {
             // A cast to a reference throws std::bad_cast on the wrong type, so a tool that
             // attached another kind of drawable fails the test here.
             auto& paint = dynamic_cast<KivPaintDrawable&>(d);
             EXPECT_FLOAT_EQ(paint.paintOpacity(), 0.4f);
             EXPECT_EQ(paint.paintBlendMode(), 3);
             EXPECT_TRUE(paint.paintWet());
             EXPECT_TRUE(paint.paintDualBrush());
             EXPECT_EQ(paint.auxStampBlending(), 6);
             EXPECT_TRUE(paint.symmetryAllowed());
             EXPECT_FALSE(paint.paintColorsDynamics());
         }},
        {"KivPaintTool", {}, {{"patternEnabled", 1}, {"jitterEnabled", 1}, {"jitterHue", 0.2f}},
         [](KivStrokeDrawable& d) {
             auto& paint = dynamic_cast<KivPaintDrawable&>(d);
             EXPECT_TRUE(paint.paintPatternEnabled());
             EXPECT_TRUE(paint.paintColorsDynamics()) << "hue jitter gives every dab its own colour";
             EXPECT_EQ(paint.patternStorage(), nullptr) << "the brush has no pattern pixels";
         }},
        {"KivSpongeTool", {{"mode", 4}}, {}, [](KivStrokeDrawable& d) {
             auto& sponge = dynamic_cast<KivSpongeDrawable&>(d);
             EXPECT_EQ(sponge.spongeMode(), 4);
             EXPECT_EQ(sponge.paintBlendMode(), 1) << "a tool without a blend mode paints normally";
             EXPECT_FLOAT_EQ(sponge.paintOpacity(), 1.0f) << "a tool without opacity paints fully";
             EXPECT_FALSE(sponge.symmetryAllowed());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto layer = backgroundLayer();
        const auto tool = activeTool(QLatin1String(c.tool));
        ASSERT_TRUE(tool);
        for (const auto& [key, value] : c.toolSettings) tool->properties()->setFloat(value, QLatin1String(key));
        const auto brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
        for (const auto& [key, value] : c.brushSettings) brush->properties()->setFloat(value, QLatin1String(key));
        const auto drawable = document->activeDrawable();
        ASSERT_TRUE(drawable);
        // Called directly, so the hand-over of parameters is tested without painting a stroke.
        tool->updateParametersOfDrawable(*drawable);
        // The values were pushed through the document's active drawable and are read back through
        // the layer, which also shows that the two lead to the same object.
        c.check(*std::dynamic_pointer_cast<KivStrokeDrawable>(layer->drawable()));
        container->setActiveToolQuiet(nullptr);
        image->rootLayers()->detachMerger(layer);
    }
}

TEST_F(KivPaintToolsTest, DodgeRangesLightenAndTheSameBurnRangesDarken) {
    for (const char* name : {"KivDodgeTool", "KivBurnTool"}) {
        SCOPED_TRACE(name);
        // Wrapping both sides compares the text; a bare == on the char pointers would compare
        // addresses.
        const bool burn = QLatin1String(name) == QLatin1String("KivBurnTool");
        const auto layer = backgroundLayer();
        const auto tool = activeTool(QLatin1String(name));
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->properties()->integerForKey(QStringLiteral("mode")), 2) << "midtones at first";
        const auto drawable = document->activeDrawable();
        ASSERT_TRUE(drawable);
        for (int range = 1; range <= 4; ++range) {
            tool->properties()->setFloat(float(range), QStringLiteral("mode"));
            tool->updateParametersOfDrawable(*drawable);
            // Dodge uses adjust modes 1 to 4 as they are and burn shifts them to 5 to 8, so range
            // 2 gives 2 for dodge and 6 for burn. The drawable tells the two tools apart by this
            // number.
            EXPECT_EQ(std::dynamic_pointer_cast<KivDodgeBurnDrawable>(layer->drawable())->adjustMode(),
                      burn ? range + 4 : range);
        }
        container->setActiveToolQuiet(nullptr);
        image->rootLayers()->detachMerger(layer);
    }
}

TEST_F(KivPaintToolsTest, TheErasersHardEdgesFollowItsSwitch) {
    // No layer is made, since the flags are read from the tool itself and nothing is painted.
    const auto tool = activeTool(QStringLiteral("KivEraserTool"));
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->hardEdge());
    tool->properties()->setFloat(1, QStringLiteral("hardEdges"));
    EXPECT_TRUE(tool->hardEdge());
    EXPECT_TRUE(tool->separatedColor());
}

TEST_F(KivPaintToolsTest, ChoosingABrushTakesItsAutosetValuesOnlyInTheToolsThatTakeThem) {
    struct Case {
        const char* tool;
        bool takes;
    };
    for (const Case& c : {Case{"KivPaintTool", true}, Case{"KivEraserTool", true}, Case{"KivSpongeTool", false}}) {
        SCOPED_TRACE(c.tool);
        const auto tool = activeTool(QLatin1String(c.tool));
        ASSERT_TRUE(tool);
        // Remembered for the tool that ignores autoset values: its flow must stay at whatever it
        // was, with no default written into the test.
        const float flowBefore = tool->properties()->floatForKey(QStringLiteral("flow"));
        auto brush = KivBrushPresetItem::defaultBrush();
        // Set before the brush is chosen, because setBrush is the moment at which a tool takes the
        // value over.
        brush->properties()->setFloat(0.7f, QStringLiteral("autosetFlow"));
        tool->setBrush(brush);
        EXPECT_FLOAT_EQ(tool->properties()->floatForKey(QStringLiteral("flow")), c.takes ? 0.7f : flowBefore);
        // The pointers are compared, so the tool must hold this very brush and not a copy, also
        // when it leaves the autoset flow alone.
        EXPECT_EQ(tool->brush(), brush);
        container->setActiveToolQuiet(nullptr);
    }
}

}  // namespace
