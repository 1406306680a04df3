/*
 * Checks that the colours, gradients and patterns held by a layer's effects survive saving and
 * reopening, and that layers and copied sets do not share them. Most tests attach a layer to the
 * image, set up its effects, call saveAndReopen and compare the layer read back with the one still
 * in memory. Contents are compared as JSON text and drawn results as pixels, while comparing
 * pointers shows that the objects are separate. The reopened document stays in the fixture, which
 * cleans it up before the base fixture is torn down. The colour test runs on the same fixture once
 * for each row of a table of effects.
 */
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivGradientOverlayEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivPatternOverlayEffect.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterValue.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "platform/Error.h"
#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// A layer's effects holding colours, gradients and patterns of the libraries,
// in a document written to its package and opened again.
class KivGradientOverlayDocumentTest : public DocumentGraphTest {
protected:
    KivGradientOverlayDocumentTest() : DocumentGraphTest(CGSizeMake(32, 24)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        // Both classes are registered before a test reads anything back, because the tests expect
        // stored items to return as exactly these classes.
        KivGradientPresetItem::registerClass();
        KivPatternPresetItem::registerClass();
        folder = QDir(testsupport::makeTemporaryDirectory());
    }
    void TearDown() override {
        // The member is null in a test that never reopens the document, hence the check.
        if (reopened) reopened->cleanup();
        reopened.reset();
        DocumentGraphTest::TearDown();
    }

    // QVariantMap keeps its keys sorted, so equal contents give equal text whatever the order of
    // insertion. A float and a double of the same value also read alike, and a failed comparison
    // prints something legible.
    static std::string json(const QVariantMap& dictionary) {
        return QJsonDocument::fromVariant(dictionary).toJson(QJsonDocument::Compact).toStdString();
    }
    // Returns null when the layer's effects are not a KivEffectSet, so callers assert the result
    // before they use it.
    static std::shared_ptr<KivEffect> effectOf(const KivMerger& layer, const QString& key) {
        const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer.effects());
        return set ? set->effectForKey(key) : nullptr;
    }
    // Casting a null pointer gives null again, so a missing set, a missing effect and an effect of
    // another class all reach the caller as the same null, and one assertion there covers them.
    static std::shared_ptr<KivGradientOverlayEffect> overlayOf(const KivMerger& layer) {
        return std::dynamic_pointer_cast<KivGradientOverlayEffect>(effectOf(layer, QStringLiteral("gradientOverlay")));
    }
    static std::shared_ptr<KivPatternOverlayEffect> patternOverlayOf(const KivMerger& layer) {
        return std::dynamic_pointer_cast<KivPatternOverlayEffect>(effectOf(layer, QStringLiteral("patternOverlay")));
    }
    std::shared_ptr<KivLayer3> grey() const {
        return KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.5, 0.5, 1));
    }
    // Written to a package and read back the way the document browser opens it.
    std::shared_ptr<KivImage3> saveAndReopen() {
        // The package name is fixed; tests are kept apart by the directory obtained in SetUp.
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Gradient.morvessan")));
        Error writeError;
        // The ASSERT macros cannot be used in a function that returns a value, so failures are
        // recorded with EXPECT and the code runs on. Callers must therefore check the returned
        // document for null.
        EXPECT_TRUE(image->writeToURL(url, &writeError)) << writeError.localizedDescription().toStdString();
        // Passing the dictionary through JSON text leaves only what a file could carry. A value
        // that lived on merely as an object in memory would be lost here and show up in the
        // comparisons.
        const QVariantMap stored =
            QJsonDocument::fromJson(QJsonDocument::fromVariant(image->dictionaryValue()).toJson()).toVariant().toMap();
        Error readError;
        // The fixture keeps one reopened document, the one TearDown cleans up, so a test calls
        // this at most once.
        reopened = KivImage3::initWithDictionary(stored, url, &readError);
        EXPECT_FALSE(readError);
        return reopened;
    }

    QDir folder;
    std::shared_ptr<KivImage3> reopened;
};

// The overlay's gradient comes back as a gradient of the library with the same
// stops, drawing the same colour strip, and the whole effects entry is kept.
TEST_F(KivGradientOverlayDocumentTest, TheOverlaysGradientComesBackFromTheSavedDocument) {
    const auto layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.5, 0.5, 1));
    image->rootLayers()->attachMerger(layer, 0);
    const auto overlay = overlayOf(*layer);
    ASSERT_TRUE(overlay);
    // Red to blue differs from the black to white that a new overlay starts with, so an overlay
    // that fell back to its default on reading would not pass.
    const auto gradient = KivGradientPresetItem::initWithColor1(
        KivColorPresetItem::colorWithColor(Color::colorWithRed(1, 0, 0, 1)),
        KivColorPresetItem::colorWithColor(Color::colorWithRed(0, 0.25, 1, 1)));
    overlay->setGradientItem(gradient);
    overlay->properties()->setFloat(0.5f, "scale");
    // The default angle is a quarter turn, so 0 is a value that has to be stored to come back.
    overlay->properties()->setFloat(0, "angle");
    overlay->setEffectEnabled(true);

    const auto read = saveAndReopen();
    ASSERT_TRUE(read && read->rootLayers() && read->rootLayers()->numberOfMergers() == 1);
    const auto back = read->rootLayers()->mergerAtIndex(0);
    // Comparing the whole entry also covers the layer's other effects, which this test never
    // touches.
    EXPECT_EQ(json(back->effects()->dictionaryValue()), json(layer->effects()->dictionaryValue()));
    const auto backOverlay = overlayOf(*back);
    ASSERT_TRUE(backOverlay);
    EXPECT_TRUE(backOverlay->isEffectEnabled());
    const auto backGradient = std::dynamic_pointer_cast<KivGradientPresetItem>(backOverlay->gradientItem());
    ASSERT_TRUE(backGradient) << "the stored gradient is read as a gradient of the library";
    // The pointers must differ while the contents agree: the gradient was really read from the
    // stored data, not handed over from memory.
    EXPECT_NE(backGradient, gradient);
    EXPECT_EQ(json(backGradient->dictionaryValue()), json(gradient->dictionaryValue()));
    const auto strip = gradient->storage();
    const auto backStrip = backGradient->storage();
    ASSERT_TRUE(strip && backStrip);
    // The strip is worked out from the stops and the smooth switch, so equal pixels show that the
    // gradient read back also evaluates alike.
    EXPECT_EQ(pixelsOf(*backStrip), pixelsOf(*strip));

    // A copy of the set keeps a gradient of its own.
    const auto copied = std::dynamic_pointer_cast<KivEffectSet>(back->effects()->copyEffects());
    ASSERT_TRUE(copied);
    const auto copiedOverlay =
        std::dynamic_pointer_cast<KivGradientOverlayEffect>(copied->effectForKey(QStringLiteral("gradientOverlay")));
    ASSERT_TRUE(copiedOverlay && copiedOverlay->gradientItem());
    EXPECT_NE(copiedOverlay->gradientItem(), backOverlay->gradientItem());
    // The copied set is attached to no layer, so neither document would clean it up.
    copied->cleanup();
}

// A gradient overlay switched on for the first time has a gradient to draw:
// black to white, its own.
TEST_F(KivGradientOverlayDocumentTest, ANewOverlayStartsWithBlackToWhite) {
    const auto first = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.5, 0.5, 1));
    const auto second = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.5, 0.5, 1));
    image->rootLayers()->attachMerger(first, 0);
    image->rootLayers()->attachMerger(second, 1);
    const auto overlay = overlayOf(*first);
    ASSERT_TRUE(overlay);
    // Neither overlay is switched on in this test: the gradient is there as soon as it is asked
    // for. A pattern overlay differs, as its pattern stays null until the effect is first enabled.
    const auto gradient = std::dynamic_pointer_cast<KivGradientPresetItem>(overlay->gradientItem());
    ASSERT_TRUE(gradient);
    EXPECT_EQ(json(gradient->dictionaryValue()), json(KivGradientPresetItem::defaultGradient()->dictionaryValue()));
    const auto other = overlayOf(*second);
    ASSERT_TRUE(other);
    // Equal contents are not enough, since editing one layer's gradient would change the other
    // layer if both held the same object.
    EXPECT_NE(other->gradientItem(), overlay->gradientItem());
}

// A pattern overlay switched on for the first time draws the pattern library's
// default pattern, its own, and keeps it through a saved document; an overlay
// never switched on holds no pattern, so a document's layers load none.
TEST_F(KivGradientOverlayDocumentTest, APatternOverlayIsGivenTheDefaultPatternWhenFirstSwitchedOn) {
    const auto first = grey();
    const auto second = grey();
    image->rootLayers()->attachMerger(first, 0);
    image->rootLayers()->attachMerger(second, 1);
    const auto overlay = patternOverlayOf(*first);
    ASSERT_TRUE(overlay && patternOverlayOf(*second));
    // This has to be checked before the effect is enabled, because enabling it is what supplies
    // the pattern.
    EXPECT_FALSE(overlay->patternItem());
    overlay->setEffectEnabled(true);
    const auto pattern = std::dynamic_pointer_cast<KivPatternPresetItem>(overlay->patternItem());
    ASSERT_TRUE(pattern);
    const auto library = KivPatternPresetItem::defaultPattern();
    EXPECT_EQ(json(pattern->dictionaryValue()), json(library->dictionaryValue()));
    EXPECT_FALSE(patternOverlayOf(*second)->patternItem());

    const auto read = saveAndReopen();
    ASSERT_TRUE(read && read->rootLayers() && read->rootLayers()->numberOfMergers() == 2);
    const auto back = patternOverlayOf(*read->rootLayers()->mergerAtIndex(0));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEffectEnabled());
    const auto backPattern = std::dynamic_pointer_cast<KivPatternPresetItem>(back->patternItem());
    ASSERT_TRUE(backPattern) << "the stored pattern is read as a pattern of the library";
    EXPECT_NE(backPattern, pattern);
    // Both tiles are requested with the same scale and flags, as their pixels could not be
    // compared otherwise.
    const auto tile = pattern->storageForScale(1.0, false, false, true);
    const auto backTile = backPattern->storageForScale(1.0, false, false, true);
    ASSERT_TRUE(tile && backTile);
    EXPECT_EQ(pixelsOf(*backTile), pixelsOf(*tile));
    // Index 1 is still the second layer, so this also shows that saving and reading do not supply
    // a pattern to an overlay that was never enabled.
    const auto other = patternOverlayOf(*read->rootLayers()->mergerAtIndex(1));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->patternItem());
}

// Every effect that draws in a colour keeps it as a colour item: saved and
// reopened with its colour space and components, copied as an item of its own,
// and redrawn when the item itself is edited.
struct ColourRow {
    // The key finds the effect in its set and also ends the test's name, so it must be unique in
    // the table and consist of letters, digits or underscores.
    const char* key;
    bool second;  // the bevel's shadow colour too
};

// As a fixture type of its own, it repeats only the parameterised test for each row, not the plain
// tests of its base class.
class KivEffectColourDocumentTest : public KivGradientOverlayDocumentTest,
                                    public ::testing::WithParamInterface<ColourRow> {};

TEST_P(KivEffectColourDocumentTest, TheColourItemsComeBackFromTheSavedDocumentAndCopiesAreTheirOwn) {
    const QString key = QString::fromLatin1(GetParam().key);
    const bool second = GetParam().second;
    const auto layer = grey();
    image->rootLayers()->attachMerger(layer, 0);
    const auto effect = effectOf(*layer, key);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(effect->needsColor());
    // This is checked both ways: a row marked false fails if its effect turns out to want a second
    // colour.
    EXPECT_EQ(effect->needsColor2(), second);
    // Kept in HSV and CMYK, which plain red, green and blue would not keep.
    const auto colour = KivColorPresetItem::initWithHue(0.6, 0.5, 0.75);
    const auto colour2 = KivColorPresetItem::initWithCyan(0.1, 0.2, 0.3, 0.4);
    effect->setColorItem(colour);
    if (second) effect->setColorItem2(colour2);
    effect->setEffectEnabled(true);

    // An edit of the item itself reaches what the effect draws.
    effect->updateParametersIfNecessary();
    colour->properties()->setFloat(0.25f, QStringLiteral("value"));
    effect->updateParametersIfNecessary();
    ASSERT_TRUE(effect->finalizeNode()->operation());
    const Color drawn = effect->finalizeNode()->operation()->parameter(QStringLiteral("inputColor")).colorValue();
    EXPECT_EQ(drawn, colour->color());
    // In HSV the largest of red, green and blue equals the value. Hue 0.6, saturation 0.5 and
    // value 0.25 give about 0.125, 0.175 and 0.25, so the maximum follows the edit from 0.75 down
    // to 0.25. The tolerance is half an 8-bit level.
    EXPECT_NEAR(std::max({drawn.red(), drawn.green(), drawn.blue()}), 0.25, 0.5 / 255);

    const auto read = saveAndReopen();
    ASSERT_TRUE(read && read->rootLayers() && read->rootLayers()->numberOfMergers() == 1);
    const auto backLayer = read->rootLayers()->mergerAtIndex(0);
    EXPECT_EQ(json(backLayer->effects()->dictionaryValue()), json(layer->effects()->dictionaryValue()));
    const auto back = effectOf(*backLayer, key);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEffectEnabled());
    const auto backColour = back->colorItem();
    ASSERT_TRUE(backColour);
    EXPECT_NE(backColour, colour);
    EXPECT_EQ(json(backColour->dictionaryValue()), json(colour->dictionaryValue()));
    // The space is checked by itself, since a colour converted to red, green and blue could look
    // the same and still have lost its hue and saturation.
    EXPECT_EQ(backColour->properties()->integerForKey(QStringLiteral("space")), KivColorPresetItem::HSV);
    EXPECT_EQ(back->color(), colour->color());
    if (second) {
        ASSERT_TRUE(back->colorItem2());
        EXPECT_EQ(json(back->colorItem2()->dictionaryValue()), json(colour2->dictionaryValue()));
        EXPECT_EQ(back->color2(), colour2->color());
    }

    // A copy of the set holds items of its own: editing them leaves the source alone.
    const auto copied = std::dynamic_pointer_cast<KivEffectSet>(backLayer->effects()->copyEffects());
    ASSERT_TRUE(copied);
    const auto copiedEffect = copied->effectForKey(key);
    ASSERT_TRUE(copiedEffect && copiedEffect->colorItem());
    EXPECT_NE(copiedEffect->colorItem(), backColour);
    EXPECT_EQ(copiedEffect->color(), back->color());
    // Held by value, so that it cannot follow the edit below.
    const Color before = back->color();
    // The item is kept in HSV, yet setting its red component has to work and give a red of exactly
    // 1.
    copiedEffect->colorItem()->properties()->setFloat(1.0f, QStringLiteral("red"));
    EXPECT_EQ(back->color(), before);
    EXPECT_EQ(copiedEffect->color().red(), 1.0);
    if (second) {
        ASSERT_TRUE(copiedEffect->colorItem2());
        EXPECT_NE(copiedEffect->colorItem2(), back->colorItem2());
    }
    copied->cleanup();
}

// The bevel is the one row with a second colour. The last argument names each test after its key;
// without it they would be numbered by their place in the table.
INSTANTIATE_TEST_SUITE_P(Effects, KivEffectColourDocumentTest,
                         ::testing::Values(ColourRow{"dropShadow", false}, ColourRow{"innerShadow", false},
                                           ColourRow{"outerGlow", false}, ColourRow{"innerGlow", false},
                                           ColourRow{"colorOverlay", false}, ColourRow{"stroke", false},
                                           ColourRow{"bevelEmboss", true}),
                         [](const ::testing::TestParamInfo<ColourRow>& info) { return std::string(info.param.key); });

// The effects' default angles (a quarter turn for the shadows and the
// gradient, 30° for the bevel) come back from a saved document unchanged.
TEST_F(KivGradientOverlayDocumentTest, DefaultAnglesComeBackUnchanged) {
    const auto layer = grey();
    image->rootLayers()->attachMerger(layer, 0);
    const QStringList keys{"dropShadow", "innerShadow", "gradientOverlay", "bevelEmboss"};
    // Runs parallel to keys, so a key added there needs its angle here at the same index.
    const float degrees[] = {90, 90, 90, 30};
    for (const QString& key : keys) effectOf(*layer, key)->setEffectEnabled(true);
    const auto read = saveAndReopen();
    ASSERT_TRUE(read && read->rootLayers() && read->rootLayers()->numberOfMergers() == 1);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        const auto made = effectOf(*layer, keys[i]);
        const auto back = effectOf(*read->rootLayers()->mergerAtIndex(0), keys[i]);
        ASSERT_TRUE(made && back);
        const float angle = made->properties()->floatForKey(QStringLiteral("angle"));
        // Exact equality is possible because every float fits in a JSON double without loss.
        EXPECT_EQ(back->properties()->floatForKey(QStringLiteral("angle")), angle);
        // Angles are held in radians as floats: 90° is about 1.5708 and 30° about 0.5236. The
        // float nearest to a quarter turn is off by about 4e-8, which the tolerance covers.
        EXPECT_NEAR(double(angle), degrees[i] * M_PI / 180, 2e-7);
    }
}

}  // namespace
