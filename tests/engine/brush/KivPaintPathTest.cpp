/*
 * Pins down how a brush stroke becomes dabs, from placing them along a path to the geometry each
 * one is drawn with. The early tests build a one-node path, generate dabs from it with a seeded
 * random source and check count, position, step and the distance carried over. The next groups
 * skip the path and drive single dabs through the dynamics and then through prepareOutput. The
 * last ones parse recorded strokes, refill a kept list and replay a recording. Brush settings
 * reach dabs through a static cache, so it has to be filled or reset before a dab is computed
 * directly.
 */
#include "engine/brush/KivDabTrace.h"
#include "engine/brush/KivPaintNode.h"
#include "engine/brush/KivPaintSegment.h"
#include "engine/brush/KivPaintPath.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivRandom.h"
#include "engine/brush/KivStrokeReplay.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "tests/engine/brush/StampTestSupport.h"
#include "tests/engine/brush/TestBrush.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>

namespace {

// Fixture with two builders: straightPath feeds the tests of dab placement, dabFor those of the
// dynamics functions. Both leave out whatever a test must choose for itself, such as remainder,
// stylus or colour on the path.
class KivPaintPathTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        // The cache is static and outlives a test, so without this reset a test could compute with
        // the settings the test before it left there.
        KivPaintStroke::resetCache();
    }

    // A path of one straight node from a to b with the brush.
    static KivPaintPath straightPath(const std::shared_ptr<TestBrush>& brush, KivPrPoint a, KivPrPoint b) {
        KivPaintPath path;
        // The middle point is interpolated halfway, so pressure and the other sample values run
        // evenly from a to b along with the position. Tests that give both ends the same values
        // get a constant sample along the whole node.
        path.addNode(KivPaintNode::bezierNodeWithInPoint(a, KivPrPointInterpolate(a, b, 0.5), b));
        path.brush = brush;
        path.flow = 1;
        return path;
    }
    // A dab with the brush's cache in place and the given sample.
    static KivPaintStroke dabFor(const TestBrush& brush, float length, float pressure = 1, bool stylus = false) {
        // The cache must hold this brush before the dab's dynamics are asked for. As it is shared
        // by all dabs, a later call for another brush or setting also changes what earlier dabs
        // would compute from it.
        KivPaintStroke::updateCacheWithBrush(brush, std::nullopt);
        KivPaintStroke dab;
        dab.setCurrentLength(length);
        dab.setPressure(pressure);
        dab.setVelocity(0.5f);
        dab.setStylus(stylus);
        dab.setToolFlow(1);
        return dab;
    }
};

// A node of one point has no length, so it can only place a dab when nothing is left to travel.
// Afterwards the remainder is a full step, which keeps a second dab from landing on the same spot.
TEST_F(KivPaintPathTest, OnePointNodeGivesOneDabOnlyAtRemainderZero) {
    auto brush = TestBrush::brush();
    KivRandom random(1);
    const KivPrPoint p = KivPrPointMake(30, 40, 0.5, 0.5, 1, 0);
    KivPaintPath path;
    path.addNode(KivPaintNode::bezierNodeWithAnchorPoint(p));
    path.brush = brush;
    const auto dabs = path.generateStrokesWithRandomizer(random, false, false);
    ASSERT_EQ(dabs.size(), std::size_t(1));
    EXPECT_EQ(dabs[0]->location(), CGPointMake(30, 40));
    EXPECT_EQ(path.remainder, dabs[0]->step());

    // With 3 pixels still to go, a node without length brings the next dab no closer: nothing is
    // placed and the remainder stays 3.
    path.remainder = 3;
    EXPECT_TRUE(path.generateStrokesWithRandomizer(random, false, false).empty());
    EXPECT_EQ(path.remainder, 3.0f);
}

// The remainder is the distance to the next dab, measured from the start of a piece. It is what
// keeps the spacing even when a stroke arrives in pieces shorter than a step.
TEST_F(KivPaintPathTest, CarriesTheRemainderPastShortPieces) {
    auto brush = TestBrush::brush(100);  // spacing 0.25 of 100: a step of 25
    KivRandom random(1);
    auto path = straightPath(brush, KivPrPointMake(0, 0, 1, 0.5, 1, 0), KivPrPointMake(4, 0, 1, 0.5, 1, 0));
    path.remainder = 10;
    EXPECT_TRUE(path.generateStrokesWithRandomizer(random, false, false).empty());
    // The piece of 4 pixels ends before the 10 that were due, so it only uses up part of them: 10
    // - 4 = 6 are left for the next piece.
    EXPECT_FLOAT_EQ(path.remainder, 6);

    auto long_ = straightPath(brush, KivPrPointMake(0, 0, 1, 0.5, 1, 0), KivPrPointMake(100, 0, 1, 0.5, 1, 0));
    long_.remainder = 5;
    const auto dabs = long_.generateStrokesWithRandomizer(random, false, false);
    // Starting 5 pixels in with a step of 25, dabs fall at 5, 30, 55 and 80. The next would be at
    // 105, which is past the end at 100, so 5 pixels are carried over.
    ASSERT_EQ(dabs.size(), std::size_t(4));
    for (std::size_t i = 0; i < dabs.size(); ++i) {
        EXPECT_NEAR(dabs[i]->location().x, 5 + 25.0 * i, 1e-4);
        EXPECT_EQ(dabs[i]->step(), 25.0f);
    }
    EXPECT_NEAR(long_.remainder, 105 - 100, 1e-4);
    EXPECT_FLOAT_EQ(long_.length, 100);
}

// The step is taken from the size after dynamics, so light pressure puts smaller dabs closer
// together. A floor of one pixel bounds the number of dabs for tiny tips.
TEST_F(KivPaintPathTest, StepsFollowTheDynamicSizeAndNeverGoBelowAPixel) {
    auto brush = TestBrush::brush(100);
    brush->set("dynamicsEnabled", 1);
    brush->set("dynamicsSizeStylus", KivDynamicsModePressure);
    brush->set("dynamicsMinScale", 0);
    KivRandom random(1);
    auto path = straightPath(brush, KivPrPointMake(0, 0, 0.4, 0.5, 1, 0), KivPrPointMake(60, 0, 0.4, 0.5, 1, 0));
    path.stylus = true;
    const auto dabs = path.generateStrokesWithRandomizer(random, false, false);
    ASSERT_FALSE(dabs.empty());
    // Pressure 0.4 times the curve's factor of 1.25 gives a scale of 0.5, and the plain step of
    // 100 × 0.25 = 25 shrinks with it to 12.5.
    EXPECT_FLOAT_EQ(dabs[0]->dynamicScale().x, 0.5);
    EXPECT_FLOAT_EQ(dabs[0]->step(), 12.5);

    auto tiny = TestBrush::brush(2);
    tiny->set("spacing", 0.1f);
    auto pathTiny = straightPath(tiny, KivPrPointMake(0, 0, 1, 0.5, 1, 0), KivPrPointMake(5, 0, 1, 0.5, 1, 0));
    const auto tinyDabs = pathTiny.generateStrokesWithRandomizer(random, false, false);
    // The computed step would be 2 × 0.1 = 0.2 pixels and is raised to 1. Over 5 pixels that gives
    // dabs at 0 to 5 with both ends included, so six; unraised it would be 26.
    EXPECT_EQ(tinyDabs.size(), std::size_t(6));
    EXPECT_EQ(tinyDabs[0]->step(), 1.0f);
}

TEST_F(KivPaintPathTest, LimitsPressureAndCopiesJitterDabs) {
    auto brush = TestBrush::brush(40);
    brush->set("jitterCount", 3);
    KivRandom random(1);
    auto path = straightPath(brush, KivPrPointMake(0, 0, 0, 0, 1, 0), KivPrPointMake(25, 0, 1.5, 2, 1, 0));
    auto dabs = path.generateStrokesWithRandomizer(random, false, false);
    // A tip of 40 steps by 10, so a path of 25 pixels has places at 0, 10 and 20. Three copies at
    // each make nine dabs, with the copies of one place next to each other in the list.
    ASSERT_EQ(dabs.size(), std::size_t(9));
    EXPECT_EQ(dabs[0]->pressure(), 0.001f);
    EXPECT_EQ(dabs[0]->velocity(), 0.001f);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dabs[i]->location(), dabs[0]->location());
        EXPECT_EQ(dabs[i]->pressure(), dabs[0]->pressure());
        EXPECT_EQ(dabs[i]->step(), dabs[0]->step());
    }
    auto end = straightPath(brush, KivPrPointMake(0, 0, 1.5, 0.5, 1, 0), KivPrPointMake(1, 0, 1.5, 0.5, 1, 0));
    // This overrides the brush's jitterCount of 3, so the single place on this one-pixel path
    // yields one dab instead of three.
    end.forceSingleJitterCount = true;
    dabs = end.generateStrokesWithRandomizer(random, false, false);
    ASSERT_EQ(dabs.size(), std::size_t(1));
    EXPECT_EQ(dabs[0]->pressure(), 1.0f);
}

// An airbrush dab goes to the node's middle point and ignores spacing: the pending 4 pixels do not
// hold it back.
TEST_F(KivPaintPathTest, AirbrushPlacesOneDabOfTheChosenTip) {
    auto brush = TestBrush::brush();
    brush->setSecondStamp(KivCircleStamp::stamp());
    KivRandom random(1);
    KivPaintPath path;
    path.addNode(KivPaintNode::bezierNodeWithInPoint(KivPrPointMakeWithPoint(0, 0), KivPrPointMakeWithPoint(7, 9),
                                                     KivPrPointMakeWithPoint(20, 0)));
    path.brush = brush;
    // The value 2 selects the second stamp. Only the remainder kept for that tip is cleared, while
    // the one of the first tip stays at 4.
    path.airbrush = 2;
    path.remainder = 4;
    path.remainder2 = 4;
    const auto dabs = path.generateStrokesWithRandomizer(random, false, false);
    ASSERT_EQ(dabs.size(), std::size_t(1));
    EXPECT_EQ(dabs[0]->location(), CGPointMake(7, 9));
    EXPECT_EQ(dabs[0]->inputStamp(), brush->secondStamp());
    EXPECT_EQ(path.remainder2, 0.0f);
    EXPECT_EQ(path.remainder, 4.0f);
}

// Guards the loop that places dabs against lengths it could not finish. A piece with an infinite
// end gives no dabs, and neither does one of 1e12 pixels, which at a step of one pixel would ask
// for about 1e12 of them.
TEST_F(KivPaintPathTest, PiecesThatAreNotFiniteOrHugePlaceBoundedDabs) {
    auto brush = TestBrush::brush(1);
    KivRandom random(1);
    const double inf = std::numeric_limits<double>::infinity();
    auto bad = straightPath(brush, KivPrPointMake(0, 0, 1, 0.5, 1, 0), KivPrPointMake(inf, 0, 1, 0.5, 1, 0));
    EXPECT_TRUE(bad.generateStrokesWithRandomizer(random, false, false).empty());
    auto huge = straightPath(brush, KivPrPointMake(0, 0, 1, 0.5, 1, 0), KivPrPointMake(1e12, 0, 1, 0.5, 1, 0));
    EXPECT_TRUE(huge.generateStrokesWithRandomizer(random, false, false).empty());
    // The remainder is zero after the refused piece, so the next piece starts with a dab at once
    // and does not inherit a huge distance.
    EXPECT_EQ(huge.remainder, 0.0f);
}

// Dynamics ------------------------------------------------------------------------------------------

TEST_F(KivPaintPathTest, DynamicsOffGivesNeutralValues) {
    auto brush = TestBrush::brush();
    // Modes are chosen here but dynamicsEnabled is not set, which shows that the main switch wins
    // over them. Neutral means 1 for factors and 0 for the colour amount and the angle.
    brush->set("dynamicsSize", KivDynamicsModeVelocity);
    brush->set("dynamicsAngle", KivDynamicsModeStrokeDirection);
    KivPaintStroke dab = dabFor(*brush, 30);
    EXPECT_EQ(dab.dynamicScaleWithBrush(*brush), 1.0f);
    EXPECT_EQ(dab.dynamicFlowWithBrush(*brush, 1), 1.0f);
    EXPECT_EQ(dab.dynamicFlowWithBrush(*brush, 0), 1.0f);
    EXPECT_EQ(dab.dynamicScatterWithBrush(*brush), 1.0f);
    EXPECT_EQ(dab.dynamicPatternOpacityWithBrush(*brush), 1.0f);
    EXPECT_EQ(dab.dynamicColorWithBrush(*brush), 0.0f);
    EXPECT_EQ(dab.dynamicAngleWithBrush(*brush), 0.0f);
    EXPECT_FALSE(dab.rotationPossible());
}

// The scale falls in a straight line from 1 to the minimum over the fade length and then stays
// there. Halfway, at 50 of 100 pixels, it is 1 - 0.5 × (1 - 0.1) = 0.55.
TEST_F(KivPaintPathTest, SizeFadesOverTheStrokeLength) {
    auto brush = TestBrush::brush();
    brush->set("dynamicsEnabled", 1);
    brush->set("dynamicsSizeFade", 100);
    brush->set("dynamicsMinScale", 0.1f);
    EXPECT_FLOAT_EQ(dabFor(*brush, 50).dynamicScaleWithBrush(*brush), 0.55f);
    EXPECT_FLOAT_EQ(dabFor(*brush, 100).dynamicScaleWithBrush(*brush), 0.1f);
    EXPECT_FLOAT_EQ(dabFor(*brush, 400).dynamicScaleWithBrush(*brush), 0.1f);
    EXPECT_FLOAT_EQ(dabFor(*brush, 0).dynamicScaleWithBrush(*brush), 1.0f);
}

TEST_F(KivPaintPathTest, PressureAndTouchRadiusDriveTheCurves) {
    auto brush = TestBrush::brush();
    brush->set("dynamicsEnabled", 1);
    brush->set("dynamicsSizeStylus", KivDynamicsModePressure);
    brush->set("dynamicsFlowStylus", KivDynamicsModePressure);
    brush->set("dynamicsMinScale", 0);
    KivPaintStroke stylus = dabFor(*brush, 10, 1, true);
    // Full pressure enlarges the dab beyond its nominal size, to 1.25, whereas flow under the same
    // pressure mode stops at 1.
    EXPECT_FLOAT_EQ(stylus.dynamicScaleWithBrush(*brush), 1.25f);
    EXPECT_FLOAT_EQ(stylus.dynamicFlowWithBrush(*brush, 1), 1.0f);

    brush->set("dynamicsSize", KivDynamicsModeTouchRadius);
    brush->set("dynamicsStylusTiltEffect", 0.5f);
    brush->set("dynamicsSizeFade", 100);
    brush->set("dynamicsMinScale", 0.1f);
    KivPaintStroke finger = dabFor(*brush, 50, 0.5f, false);
    // For a finger the setting without the Stylus suffix applies, although the stylus mode is
    // still set. Its factor of 1.5 is multiplied by the fade, which is 0.55 at 50 of 100 pixels.
    EXPECT_FLOAT_EQ(finger.dynamicScaleWithBrush(*brush), 1.5f * 0.55f);
}

// The number of random draws is part of the contract, because one extra draw shifts all later
// values of a seeded stroke. Comparing the next number of two generators with the same seed shows
// how many the dab consumed.
TEST_F(KivPaintPathTest, JitterOffDrawsNoRandomNumbersAndTheSecondTipDrawsFive) {
    auto brush = TestBrush::brush();
    brush->setSecondStamp(KivCircleStamp::stamp());
    // These amounts are set while jitterEnabled is not, so they must not cause a draw for the
    // first tip.
    brush->set("scatterX", 2);
    brush->set("jitterSize", 0.5f);
    KivRandom random(9), reference(9);
    KivPaintStroke dab = dabFor(*brush, 10);
    dab.addDynamicsWithBrush(*brush, random, false);
    EXPECT_EQ(random.nextInt(), reference.nextInt());

    KivRandom second(9), secondReference(9);
    KivPaintStroke aux = dabFor(*brush, 10);
    aux.addDynamicsWithBrush(*brush, second, true);
    // The second tip draws its five numbers even with jitter off; skipping five in the reference
    // brings both generators level again.
    for (int i = 0; i < 5; ++i) secondReference.nextInt();
    EXPECT_EQ(second.nextInt(), secondReference.nextInt());
}

TEST_F(KivPaintPathTest, OpacityJitterStaysInItsRange) {
    auto brush = TestBrush::brush();
    brush->set("jitterEnabled", 1);
    brush->set("jitterOpacity", 0.5f);
    brush->set("dynamicsEnabled", 1);
    brush->set("dynamicsOpacityFade", 100);
    brush->set("dynamicsMinOpacity", 0.6f);  // 0.8 at 50 pixels
    // One generator serves all the rounds. Made anew inside the loop, it would give the same
    // jitter 400 times and the range would never be explored.
    KivRandom random(4);
    float low = 1, high = 0;
    for (int i = 0; i < 400; ++i) {
        KivPaintStroke dab = dabFor(*brush, 50);
        dab.addDynamicsWithBrush(*brush, random, false);
        low = std::min(low, dab.maxFlow());
        high = std::max(high, dab.maxFlow());
    }
    // The fade gives 0.8, and the lowest result allowed is half of that, 0.4, with a little room
    // for float rounding. The first two checks hold the limits; the last two make sure the samples
    // really spread close to both ends.
    EXPECT_GE(low, 0.4f - 1e-6f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, 0.45f);
    EXPECT_GT(high, 0.95f);
}

TEST_F(KivPaintPathTest, PreviewDabsAreGreyUnlessColouredPreviewsAreOn) {
    auto brush = TestBrush::brush();
    KivPaintStroke::updateCacheWithBrush(*brush, Color::colorWithRed(1, 0, 0, 1));
    KivRandom random(1);
    KivPaintStroke dab;
    dab.setPreview(true);
    dab.addDynamicsWithBrush(*brush, random, false);
    // Pure red turns into grey at the usual luma weight of red, 0.299, in the red channel and the
    // blue one alike.
    EXPECT_DOUBLE_EQ(dab.pixelDouble()[0], 0.299);
    EXPECT_DOUBLE_EQ(dab.pixelDouble()[2], 0.299);
    brush->set("showColoredPreview", 1);
    KivPaintStroke::updateCacheWithBrush(*brush, Color::colorWithRed(1, 0, 0, 1));
    KivPaintStroke coloured;
    coloured.setPreview(true);
    coloured.addDynamicsWithBrush(*brush, random, false);
    // The extra parentheses around the pixel are needed because the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(coloured.pixelDouble(), (KivPaintStroke::Pixel{1, 0, 0, 1}));
}

TEST_F(KivPaintPathTest, ColourDynamicsAreComputedAtTheFirstDabUnlessEachDabAsks) {
    auto brush = TestBrush::brush(8);
    brush->set("dynamicsEnabled", 1);
    brush->set("dynamicsColorStylus", KivDynamicsModePressure);
    brush->dynamicColor = Color::colorWithWhite(0, 1);
    for (bool eachDab : {false, true}) {
        brush->set("dynamicColorEachStroke", eachDab ? 1 : 0);
        KivRandom random(1);
        auto path = straightPath(brush, KivPrPointMake(0, 0, 0.2, 0.5, 1, 0), KivPrPointMake(40, 0, 0.6, 0.5, 1, 0));
        path.stylus = true;
        const auto dabs = path.generateStrokesWithRandomizer(random, false, false);
        ASSERT_GT(dabs.size(), std::size_t(3));
        // Amount 1 − 1.25 × 0.2 of black mixed into white at the first dab.
        EXPECT_NEAR(dabs[0]->pixelDouble()[0], 0.25, 1e-6);
        // Pressure climbs from 0.2 to 0.6 along the path. Computed for each dab, the colour must
        // therefore differ at the end; computed once, the last dab still has the colour of the
        // first.
        EXPECT_EQ(dabs.back()->pixelDouble() == dabs[0]->pixelDouble(), !eachDab);
    }
}

TEST_F(KivPaintPathTest, JitteredColourIsChosenOncePerStroke) {
    auto brush = TestBrush::brush();
    brush->set("jitterEnabled", 1);
    brush->set("jitterHue", 0.5f);
    brush->set("jitterSaturation", 0.3f);
    KivRandom random(11);
    auto path = straightPath(brush, KivPrPointMake(0, 0, 1, 0.5, 1, 0), KivPrPointMake(60, 0, 1, 0.5, 1, 0));
    path.color = Color::colorWithRed(0.2, 0.5, 0.8, 1);
    const auto dabs = path.generateStrokesWithRandomizer(random, false, false);
    ASSERT_GT(dabs.size(), std::size_t(3));
    // First make sure that jitter changed the colour at all, as the loop below would also pass if
    // each dab simply kept the path's colour.
    EXPECT_NE(dabs[0]->pixelDouble(), (KivPaintStroke::Pixel{0.2, 0.5, 0.8, 1}));
    for (const auto& dab : dabs) EXPECT_EQ(dab->pixelDouble(), dabs[0]->pixelDouble());
}

TEST_F(KivPaintPathTest, EndingsTaperTheStartAndTheFinalSegment) {
    struct Case {
        float initialVelocity, endingStarted, length, fullLength;
        bool start, end;
        float expected, lengthAfter;
    };
    // An initial velocity of 0.5 gives a taper of 50 pixels, so at length 20 the scale is 20 / 50
    // = 0.4. Once the ending has started, the scale runs over the final segment instead: from 60
    // to 100, a dab at 80 gets (100 - 80) / (100 - 60) = 0.5.
    const Case cases[] = {
        {0.5f, 0, 20, 100, true, true, 0.4f, 20},       // first half: 20 of a 50-pixel taper
        {0.5f, 0, 20, 100, false, true, 1, 20},         // no start taper
        {0.5f, 0, 80, 100, true, true, 0.4f, 80},       // second half: 20 pixels before the end
        {0.5f, 0, 80, 0, true, true, 0, 80},            // no known end
        {0.5f, 60, 80, 100, true, true, 0.5f, 80},      // within the final segment
        {0.5f, 60, 120, 100, true, true, 0, 100},       // past the end: held at the end
        {0.5f, 999999, 20, 0, true, false, 0.4f, 20},   // ending not started yet
        {0, 0, 0, 100, true, true, 1, 0},               // a taper of no length leaves the dab alone
    };
    for (const Case& c : cases) {
        KivPaintStroke dab;
        dab.setInitialVelocity(c.initialVelocity);
        dab.setLengthWhenEndingStarted(c.endingStarted);
        dab.setCurrentLength(c.length);
        dab.setFullLength(c.fullLength);
        EXPECT_FLOAT_EQ(dab.endingsScaleStart(c.start, c.end), c.expected) << c.length << " of " << c.fullLength;
        // The call can also change the dab: a length past the end is pulled back to the full
        // length, as when 120 becomes 100. In the other cases it stays as set.
        EXPECT_EQ(dab.currentLength(), c.lengthAfter);
    }
}

TEST_F(KivPaintPathTest, TiltEnlargedDabsGrowAlongTheStylusAzimuth) {
    auto brush = TestBrush::brush();
    KivPaintStroke dab;
    dab.setInputStamp(brush->stamp());
    dab.setLocation(CGPointMake(100, 100));
    dab.setDynamicScale(CGPointMake(2, 2));
    dab.setScatterSize(CGPointMake(20, 20));
    dab.setUsingTiltScale(true);
    dab.prepareOutput();
    // R = 20 across the dab; the doubled dab moves (2 × 20 − 20) / 2 along the azimuth.
    EXPECT_NEAR(CGRectGetMidX(dab.rect()), 100, 1e-9);
    // No azimuth is set on this dab, and the shift then falls on y alone: (40 - 20) / 2 = 10
    // pixels down from 100.
    EXPECT_NEAR(CGRectGetMidY(dab.rect()), 110, 1e-5);
}

// The second tip takes flow and scatter from the aux settings and its colour unchanged from the
// cache. The fade, long over at 100 of 10 pixels, leaves its scale at 1.
TEST_F(KivPaintPathTest, SecondTipDabsTakeTheAuxiliarySettings) {
    auto brush = TestBrush::brush();
    brush->setSecondStamp(KivCircleStamp::stamp());
    brush->set("auxFlow", 0.3f);
    brush->set("auxScatterX", 2);
    brush->set("dynamicsEnabled", 1);
    brush->set("dynamicsSizeFade", 10);
    KivPaintStroke::updateCacheWithBrush(*brush, Color::colorWithRed(0.1, 0.2, 0.3, 1));
    KivRandom random(3), reference(3);
    KivPaintStroke dab;
    dab.setCurrentLength(100);
    dab.addDynamicsWithBrush(*brush, random, true);
    EXPECT_EQ(dab.inputStamp(), brush->secondStamp());
    EXPECT_FLOAT_EQ(dab.dynamicFlow(), 0.3f);
    EXPECT_EQ(dab.dynamicScale(), CGPointMake(1, 1));
    // The reference has to draw in the same order as the dab: angle, both scatter amounts, then
    // the signs. Taking them in another order would pair the wrong numbers and the expected
    // scatter would be off.
    reference.nextInt();  // the angle jitter
    const float fx = reference.nextFloat01();
    reference.nextFloat01();
    const float sx = reference.nextSign();
    // The setting spans both directions, so half of it is the largest offset to either side. With
    // auxScatterX at 2 the result is simply the drawn fraction with its drawn sign.
    EXPECT_DOUBLE_EQ(dab.dynamicScatter().x, double(fx) * double(sx) * 2.0 / 2.0);
    EXPECT_EQ(dab.pixelDouble(), (KivPaintStroke::Pixel{0.1, 0.2, 0.3, 1}));

    // A copy carries the drawing results only.
    dab.setStrokeNumber(7);
    dab.prepareOutput();
    const auto copy = dab.copy();
    EXPECT_EQ(copy->rect(), dab.rect());
    EXPECT_EQ(copy->outputStorage(), dab.outputStorage());
    EXPECT_EQ(copy->strokeNumber(), 7);
    // The copy has the finished rectangle and storage but no input stamp, and it does not count as
    // prepared.
    EXPECT_FALSE(copy->prepared());
    EXPECT_EQ(copy->inputStamp(), nullptr);
    EXPECT_TRUE(copy->description().startsWith(QStringLiteral("Stroke rect: {{")));
}

// Output geometry --------------------------------------------------------------------------------------

TEST_F(KivPaintPathTest, ScatterUsesTheTipsWidthForBothAxes) {
    auto brush = TestBrush::brush();
    KivPaintStroke dab;
    dab.setInputStamp(brush->stamp());
    dab.setLocation(CGPointMake(200, 200));
    dab.setDynamicScale(CGPointMake(1, 1));
    dab.setDynamicScatter(CGPointMake(0, 0.5));
    dab.setScatterSize(CGPointMake(100, 20));
    dab.setDynamicFlow(1);
    dab.setFlow(1);
    dab.prepareOutput();
    EXPECT_DOUBLE_EQ(CGRectGetMidX(dab.rect()), 200);
    // The scatter of 0.5 is measured against the width of 100 even on the y axis, which gives 200
    // + 50 = 250. Measured against the height of 20 it would be 210.
    EXPECT_DOUBLE_EQ(CGRectGetMidY(dab.rect()), 250);
    // Without rotation or flip the plain rectangle is enough, so no corner list is made.
    EXPECT_FALSE(dab.rectPoints());
    EXPECT_EQ(dab.rectAngle(), 0.0f);
    EXPECT_EQ(dab.rect().size, brush->stamp()->storage()->size());
}

TEST_F(KivPaintPathTest, AnglesWrapAndFlipsReorderTheCorners) {
    auto brush = TestBrush::brush();
    KivPaintStroke rotated;
    rotated.setInputStamp(brush->stamp());
    rotated.setDynamicScale(CGPointMake(1, 1));
    rotated.setDynamicAngle(float(std::numbers::pi));
    rotated.setJitterAngle(float(std::numbers::pi / 2));
    rotated.prepareOutput();
    // The two angles add up to 3π/2, which is wrapped by a full turn to -π/2.
    EXPECT_NEAR(rotated.rectAngle(), -std::numbers::pi / 2, 1e-6);
    ASSERT_TRUE(rotated.rectPoints());

    KivPaintStroke flipped;
    flipped.setInputStamp(brush->stamp());
    flipped.setDynamicScale(CGPointMake(1, 1));
    flipped.setDynamicFlipX(true);
    flipped.prepareOutput();
    ASSERT_TRUE(flipped.rectPoints());
    const KivPointList corners = KivPointsFromRect(flipped.rect());
    // Flipping in x leaves the rectangle where it is and swaps the corners in pairs, so the tip is
    // mirrored by the order of its points.
    EXPECT_EQ(*flipped.rectPoints(), (KivPointList{corners[1], corners[0], corners[3], corners[2]}));
}

TEST_F(KivPaintPathTest, HardEdgesSnapToPixelCentres) {
    auto brush = TestBrush::brush();
    KivPaintStroke dab;
    dab.setInputStamp(brush->stamp());
    dab.setDynamicScale(CGPointMake(1, 1));
    dab.setLocation(CGPointMake(10.2, 7.9));
    dab.setHardEdges(true);
    dab.prepareOutput();
    // The centre goes to the middle of the pixel that contains it: 10.2 lies in pixel 10 and
    // becomes 10.5, and 7.9 lies in pixel 7 and becomes 7.5, not 8.5.
    EXPECT_DOUBLE_EQ(CGRectGetMidX(dab.rect()), 10.5);
    EXPECT_DOUBLE_EQ(CGRectGetMidY(dab.rect()), 7.5);
    EXPECT_TRUE(brush->stamp()->hardEdges());
}

TEST_F(KivPaintPathTest, DabsBelowTheSmallestLevelTakeTheRestAsFlow) {
    auto brush = TestBrush::brush(4, 1);
    const auto& stamp = brush->stamp();
    bool smallest = false;
    // Asking for a scale of 0.01 is a way to reach the last mipmap level; the flag confirms it,
    // since the rest of the test means nothing on a larger level.
    const auto level = stamp->storageWithScale(CGPointMake(0.01, 0.01), &smallest);
    ASSERT_TRUE(smallest);
    const float s = level->mipmapScale();
    KivPaintStroke dab;
    dab.setInputStamp(stamp);
    dab.setDynamicScale(CGPointMake(s / 2, s));
    dab.setDynamicFlow(1);
    dab.setFlow(1);
    dab.prepareOutput();
    EXPECT_EQ(dab.outputStorage(), level);
    // At half the level's width and its full height, the dab would cover half the area. It is
    // drawn at the level's full size with flow 1 × 0.5 instead, so it gets fainter rather than
    // smaller.
    EXPECT_FLOAT_EQ(dab.flow(), 0.5f);
    EXPECT_EQ(dab.rect().size, level->size());
}

// Replay ------------------------------------------------------------------------------------------------

const char* kRecording = R"(# anchors-stroke v1
# canvas 512 512
# rate_hz 100
# events 9
0.01 100 100 0.2 0.1 -0.2
0.02 110 104 0.5 0.1 -0.2
0.03 125 110 0.7 0.2 -0.1
0.04 145 118 0.9 0.2 0
0.05 150 120 0 0 0
0.06 300 300 0.4 -0.5 0.3
0.07 310 320 0.6 -0.5 0.3
0.08 318 345 0.8 -0.4 0.3
0.09 320 370 0.5 -0.4 0.2
)";

TEST_F(KivPaintPathTest, ReadsRecordingsAndRefusesBrokenOnes) {
    Error error;
    const auto recording = KivStrokeRecording::recordingWithText(QString::fromLatin1(kRecording), &error);
    ASSERT_TRUE(recording) << error.localizedDescription().toStdString();
    EXPECT_EQ(recording->events().size(), std::size_t(9));
    // The event with pressure 0 at 0.05 closes the first stroke, and the one at 0.06 opens the
    // second far away from it.
    EXPECT_EQ(recording->strokes().size(), std::size_t(2));
    EXPECT_EQ(recording->canvasWidth(), 512);
    // In order: a wrong header, a line with five values instead of six, a value that is not a
    // number, times running backwards, and a declared count of 1 followed by two events.
    for (const char* broken : {"# other v1\n0.1 1 1 1 0 0\n", "# anchors-stroke v1\n0.1 1 1 1 0\n",
                               "# anchors-stroke v1\n0.1 1 nan 1 0 0\n", "# anchors-stroke v1\n0.2 1 1 1 0 0\n0.1 1 1 1 0 0\n",
                               "# anchors-stroke v1\n# events 1\n0.1 1 1 1 0 0\n0.2 1 1 1 0 0\n"}) {
        // A new error object for each text, so that a message left by the previous one cannot
        // satisfy the check.
        Error why;
        EXPECT_FALSE(KivStrokeRecording::recordingWithText(QString::fromLatin1(broken), &why)) << broken;
        EXPECT_TRUE(why.isValid());
    }
    EXPECT_FALSE(KivStrokeRecording::recordingWithContentsOfFile(QStringLiteral("/nonexistent/stroke"), &error));
}

// Every field of a dab, to compare a dab made in a reused object with one made anew.
auto allFields(const KivPaintStroke& d) {
    // make_tuple copies the values, so a tuple taken earlier still shows the old state after the
    // dab changes. A field added to the dab has to be added here too, or the reuse test below will
    // not notice when it is carried over.
    return std::make_tuple(
        std::make_tuple(d.prepared(), d.usingTiltScale(), d.usingTiltScatter(), d.tiltScatter(), d.preparedForDrawing(),
                        d.inputStamp(), d.location(), d.size(), d.pressure(), d.initialVelocity(), d.initialDirection(),
                        d.velocity(), d.azimuth(), d.azimuthRotation(), d.fullLength(), d.currentLength()),
        std::make_tuple(d.lengthWhenEndingStarted(), d.pixelDouble(), d.direction(), d.scatterSize(), d.toolFlow(),
                        d.preview(), d.highQualityResize(), d.dynamicScatter(), d.dynamicScale(), d.dynamicAngle(),
                        d.jitterAngle(), d.dynamicFlow(), d.dynamicFlipX(), d.dynamicFlipY(), d.step(), d.stylus()),
        std::make_tuple(d.touch3d(), d.wetness(), d.paintLoadAmount(), d.rect(), d.rectPoints(), d.rectAngle(),
                        d.rotationPossible(), d.flow(), d.maxFlow(), d.patternEachStrokeOpacity(), d.outputStorage(),
                        d.hardEdges(), d.strokeNumber(), d.processWetness()));
}

// A list kept from sample to sample is filled with dabs equal in every field to
// dabs made anew, whatever the last sample, stroke or drawing left in the
// objects it reuses; a dab another holder still has is not touched.
TEST_F(KivPaintPathTest, DabsMadeInAKeptListCarryNothingFromTheLastSample) {
    auto jittered = TestBrush::brush(30, 0.5f);
    for (const char* key : {"jitterEnabled", "dynamicsEnabled", "jitterFlipX", "jitterFlipY"}) jittered->set(key, 1);
    jittered->set("jitterCount", 3);
    jittered->set("jitterAngle", 1);
    jittered->set("jitterSize", 0.5f);
    jittered->set("scatterX", 2);
    jittered->set("dynamicsSizeStylus", KivDynamicsModePressure);
    auto plain = TestBrush::brush(12, 1.0f);
    const auto stroke = [](const std::shared_ptr<TestBrush>& brush, double length, bool hard) {
        auto path = straightPath(brush, KivPrPointMake(5, 7, 0.3, 0.2, 1.2, 0.4), KivPrPointMake(5 + length, 40, 0.9, 0.8, 0.6, 2));
        path.hardEdges = hard;
        path.stylus = hard;
        path.length = float(length);
        return path;
    };
    const auto tipLeftByDrawing = KivStorage2::initWithSize(CGSizeMake(2, 2), std::nullopt, KivPixelFormat::RGBA8);
    KivPaintPath::Dabs kept;
    {
        // A sample of many jittered dabs, prepared and drawn as a drawable leaves them.
        KivRandom random(3);
        auto first = stroke(jittered, 200, true);
        first.generateStrokesInto(kept, random, false, false);
        ASSERT_GT(kept.size(), std::size_t(12));
        for (const auto& dab : kept) {
            // From here on the dabs are marked with values that a fresh dab would not have, so
            // anything the reuse forgets to reset shows up in the comparison.
            dab->prepareOutput();
            dab->setPreparedForDrawing(true);
            dab->setStrokeNumber(9);
            dab->setWetness(0.7f);
            dab->setProcessWetness(true);
            dab->setOutputStorage(tipLeftByDrawing);
        }
    }
    // This second owner is what must keep the dab from being reused. The generator has to put
    // another object in its slot, which the none_of check below confirms.
    const std::shared_ptr<KivPaintStroke> held = kept[4];
    const auto heldBefore = allFields(*held);
    for (const auto& next : {std::make_pair(plain, 60.0), std::make_pair(jittered, 120.0)}) {
        KivPaintStroke::resetCache();
        KivRandom reusedRandom(8), freshRandom(8);
        auto reusedPath = stroke(next.first, next.second, false);
        auto freshPath = stroke(next.first, next.second, false);
        reusedPath.generateStrokesInto(kept, reusedRandom, false, false);
        // Both runs must start from an empty cache and equal seeds. Otherwise the second would
        // profit from what the first left behind, and a difference would say nothing about reuse.
        KivPaintStroke::resetCache();
        const auto fresh = freshPath.generateStrokesWithRandomizer(freshRandom, false, false);
        ASSERT_EQ(kept.size(), fresh.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // Compared once as generated and again after prepareOutput, because a leftover in the
            // inputs may only come to light in the prepared geometry.
            EXPECT_TRUE(allFields(*kept[i]) == allFields(*fresh[i])) << "dab " << i;
            kept[i]->prepareOutput();
            fresh[i]->prepareOutput();
            EXPECT_TRUE(allFields(*kept[i]) == allFields(*fresh[i])) << "prepared dab " << i;
        }
        EXPECT_EQ(reusedPath.remainder, freshPath.remainder);
        EXPECT_EQ(reusedPath.length, freshPath.length);
        EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [&](const auto& dab) { return dab == held; }));
    }
    EXPECT_TRUE(allFields(*held) == heldBefore) << "a dab still held elsewhere was reused";
    // Comes after the last comparison, since the held dab still refers to this storage.
    tipLeftByDrawing->cleanup();
}

TEST_F(KivPaintPathTest, EachSampleSeesTheSettingsAsTheyAreThen) {
    // One brush through many samples, as a tool keeps it: a setting changed
    // between two samples, or replaced by another property under its key, is
    // what the next sample's dabs step by and copy by.
    auto brush = TestBrush::brush(20);  // spacing 0.25 of 20: a step of 5
    // Puts a new property object under an existing key, so code that kept a pointer to the old
    // object would go on reading the old value. The maximum is raised first to make room for
    // values up to 80.
    const auto replace = [](KivProperties& set, const char* key, float value) {
        const auto property = KivProperty::property();
        property->setMaximumValueQuiet(100);
        set.addProperty(property, QString::fromLatin1(key));
        property->setValue(value);
    };
    const auto tip = [&]() -> KivProperties& { return *brush->stamp()->properties(); };
    struct Case {
        const char* change;
        std::function<void()> apply;
        float step;
        int copies;
    };
    // The changes add up, so the order of the cases matters. The step is diameter × spacing ×
    // squeeze: after the first five it is 40 × 0.5 × 0.5 = 10, and at the end 80 × 0.25 × 1 = 20.
    // The cache is not reset in between, so a stale value would be caught.
    const std::vector<Case> cases = {
        {"none", [] {}, 5, 1},
        {"spacing", [&] { brush->set("spacing", 0.5f); }, 10, 1},
        {"jitter count", [&] { brush->set("jitterCount", 2); }, 10, 2},
        {"tip diameter", [&] { tip().setFloat(40, QStringLiteral("diameter")); }, 20, 2},
        {"tip squeeze", [&] { tip().setFloat(0.5f, QStringLiteral("squeeze")); }, 10, 2},
        {"spacing replaced", [&] { replace(*brush->properties(), "spacing", 0.25f); }, 5, 2},
        {"jitter count replaced", [&] { replace(*brush->properties(), "jitterCount", 4); }, 5, 4},
        {"tip diameter replaced", [&] { replace(tip(), "diameter", 80); }, 10, 4},
        {"tip squeeze replaced", [&] { replace(tip(), "squeeze", 1); }, 20, 4},
    };
    KivPaintPath::Dabs kept;
    for (const Case& each : cases) {
        each.apply();
        KivRandom random(1);
        auto path = straightPath(brush, KivPrPointMake(0, 0, 1, 0.5, 1, 0), KivPrPointMake(100, 0, 1, 0.5, 1, 0));
        path.generateStrokesInto(kept, random, false, false);
        // Dabs sit on both ends of the 100 pixels, hence the extra one: a step of 20 gives 6
        // places, and with 4 copies 24 dabs.
        const std::size_t places = std::size_t(100 / each.step) + 1;
        ASSERT_EQ(kept.size(), places * std::size_t(each.copies)) << each.change;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i]->step(), each.step) << each.change << " dab " << i;
            // Copies of a place are adjacent, so the whole-number division turns a dab's index
            // into its place: with 2 copies, dabs 4 and 5 both belong to place 2.
            EXPECT_NEAR(kept[i]->location().x, each.step * float(i / std::size_t(each.copies)), 1e-4)
                << each.change << " dab " << i;
        }
    }
}

TEST_F(KivPaintPathTest, TheSameSeedsGiveTheSameTrace) {
    auto brush = TestBrush::brush(24, 0.7f);
    brush->setSecondStamp(KivCircleStamp::stamp());
    for (const char* key : {"jitterEnabled", "dynamicsEnabled", "auxStampEnabled", "jitterFlipX"}) brush->set(key, 1);
    brush->set("scatterX", 1);
    brush->set("scatterY", 0.5f);
    brush->set("jitterAngle", 1);
    brush->set("jitterSize", 0.4f);
    brush->set("jitterFlow", 0.3f);
    brush->set("jitterHue", 0.2f);
    brush->set("dynamicColorEachStroke", 1);
    brush->set("dynamicsSizeStylus", KivDynamicsModePressure);
    brush->set("dynamicsAngleStylus", KivDynamicsModeRotation);
    const auto recording = KivStrokeRecording::recordingWithText(QString::fromLatin1(kRecording));
    ASSERT_TRUE(recording);
    // Each run resets the shared cache and builds its own replay, so two runs have only the brush,
    // the recording and the seeds in common.
    const auto trace = [&](uint32_t seed) {
        KivPaintStroke::resetCache();
        KivStrokeReplay replay(brush, seed, seed + 1);
        replay.color = Color::colorWithRed(0.9, 0.3, 0.1, 1);
        KivDabTrace trace;
        replay.replay(*recording, [&](KivStrokeReplay::Dabs& dabs) { trace.record(dabs); });
        return trace;
    };
    const KivDabTrace first = trace(5);
    const KivDabTrace second = trace(5);
    // Two empty traces would be equal as well, so the equality below only counts once there are
    // dabs to compare.
    ASSERT_GT(first.count(), std::size_t(10));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.text(), second.text());
    // Shows that the seeds do reach the dabs; without this check, a replay that ignored them would
    // also pass.
    EXPECT_NE(first, trace(6));
}

}  // namespace
