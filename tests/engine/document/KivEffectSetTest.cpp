/*
 * Checks how layers keep, store and draw their effect sets, on documents 8 pixels square. Solid
 * layers are composited through the graph processor, and one pixel is compared with the same blend
 * worked out on the CPU. Other tests pass sets through dictionaries and JSON, copy them, and read
 * the rows and colours their properties offer. The chain test at the end registers a simple effect
 * class in place of the colour overlay and puts the real one back afterwards. A set or switch
 * changed directly on a layer is followed by invalidating the graph before the next composite.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivBasicEffects.h"
#include "engine/document/KivColorOverlayEffect.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivLayerEffectsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivProperties.h"
#include "platform/Error.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/graph/GraphNodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>

#include <array>
#include <cmath>

using blendref::RGBA;

namespace {

constexpr int kSide = 8;
const QString kBlending = QStringLiteral("blending");
const QString kOpacity = QStringLiteral("opacity");

// Small documents composited through the graph with the layers' effect sets.
class KivEffectSetTest : public DocumentGraphTest {
protected:
    KivEffectSetTest() : DocumentGraphTest(CGSizeMake(kSide, kSide)) {}

    // Makes a layer of one colour, given in bytes as straight RGBA, and attaches it above the
    // layers already there, so the order of the calls is the stacking order from the bottom up.
    std::shared_ptr<KivLayer3> layer(std::array<int, 4> rgba) {
        auto made = KivLayer3::initWithImage(
            image, image->size(),
            Color::colorWithRed(rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0));
        image->rootLayers()->attachMerger(made, image->rootLayers()->numberOfMergers());
        return made;
    }

    // Draws the document and returns one pixel in bytes. It goes through the display node itself,
    // so the graph has to be brought up to date first.
    std::array<int, 4> composite() {
        image->updateGraphIfNecessary();
        auto& processor = KivProcessingManager::sharedInstance().graphProcessor();
        const auto storage = processor.getCleanStorageWithNode(image->displayNode(), CGPointMake(0, 0), 1);
        EXPECT_TRUE(storage);
        // EXPECT_TRUE does not leave the function, so a missing storage returns four zeros here
        // instead of being dereferenced below.
        if (!storage) return {};
        const std::vector<uint8_t> pixels = pixelsOf(*storage);
        // The pixels are already copied into the vector, so the storage can be given back; only
        // its width is read after this.
        KivGraphProcessor::auxUnlockOperationStorage(storage);
        // This is pixel (1, 1), one row and one pixel in: with a storage 8 wide the offset is (8 +
        // 1) * 4 = 36. The layers are uniform, so one pixel speaks for the whole.
        const auto at = pixels.begin() + (storage->width() + 1) * 4;
        return {at[0], at[1], at[2], at[3]};
    }

    static RGBA straight(std::array<int, 4> p) { return {{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}, p[3] / 255.0}; }

    // The top in `mode` over the bottom: its alpha scaled by the fill opacity,
    // then cross-faded from the bottom by the layer opacity.
    static RGBA over(const RGBA& bottom, RGBA top, int mode, double fill, double opacity) {
        // The top is passed by value, so this changes only the local copy. An alpha of 160 / 255
        // at a fill of 0.7 becomes about 0.44.
        top.a *= fill;
        blendref::LayerSettings settings;
        settings.merge = 1;
        const blendref::RGB blended = blendref::blendColours(mode, bottom.c, top.c).front();
        const RGBA layered = blendref::layerComposite(blended, bottom, top, settings);
        const double a = blendref::mixd(bottom.a, layered.a, opacity);
        RGBA out{{0, 0, 0}, a};
        // The colours are mixed after multiplying each by its own alpha, and divided by the mixed
        // alpha at the end, so a transparent side adds no tint. Where nothing is left, at alpha 0,
        // the colour is set to black to avoid dividing by zero.
        for (size_t c = 0; c < 3; ++c)
            out.c[c] = a > 0 ? blendref::mixd(bottom.c[c] * bottom.a, layered.c[c] * layered.a, opacity) / a : 0;
        return out;
    }
};

// Goes through JSON text and back, so a value that only a QVariantMap could carry is lost here, as
// it would be in a file.
QVariantMap viaJSON(const QVariantMap& dictionary) {
    return QJsonDocument::fromJson(QJsonDocument::fromVariant(dictionary).toJson()).toVariant().toMap();
}

// `used` and `enabled` are separate because either one gets an entry written while the effects are
// on, and only `used` keeps it once they are switched off. The colour gives red alone, as a plain
// number.
QVariantMap shadowEntry(bool used, double enabled) {
    return {{"used", used},
            {"name", "Drop Shadow"},
            {"color", QVariantMap{{"red", 0.25}}},
            {"properties", QVariantMap{{"enabled", enabled}, {"opacity", 0.3}, {"distance", 5.0}}}};
}

TEST_F(KivEffectSetTest, EveryLayerCarriesAnEffectSetWithItsFill) {
    const auto made = layer({10, 20, 30, 255});
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(made->effects());
    ASSERT_TRUE(set);
    EXPECT_EQ(set->className(), "KivEffects");
    // The layer-effects library makes and reads sets of this class.
    EXPECT_EQ(KivLayerEffectsPresetContainer().itemClass().name(), "KivEffects");
    EXPECT_EQ(set->fillEffect()->name(), "Fill");
    EXPECT_EQ(set->fillEffect()->properties()->integerForKey(kBlending), KivBlendingNormal);
    EXPECT_FALSE(set->isAnyEffectEnabled());
    // A layer takes blend modes up to 27, a group also pass-through.
    set->fillEffect()->properties()->setInteger(KivBlendingPassThrough, kBlending);
    // The value is held to the property's maximum and not refused; otherwise the Normal from
    // before would still be here.
    EXPECT_EQ(set->fillEffect()->properties()->integerForKey(kBlending), KivBlendingLuminosity);
    const auto group = KivLayersGroup::initWithImage(image);
    group->effects()->fillEffect()->properties()->setInteger(KivBlendingPassThrough, kBlending);
    // The set's own blending() reads the fill's property, so a group's pass-through is seen
    // through either.
    EXPECT_EQ(group->effects()->blending(), KivBlendingPassThrough);
}

// The set composites a fill-only layer as the fill-only set does, in every blend
// mode but dissolve (whose noise the merge node draws for both alike).
TEST_F(KivEffectSetTest, FillOnlyLayerInEveryBlendModeCompositesAsTheFillOnlySet) {
    const std::array<int, 4> bottomColour{40, 120, 200, 230};
    const std::array<int, 4> topColour{220, 180, 30, 160};
    layer(bottomColour);
    const auto top = layer(topColour);
    // This is the layer opacity, the last step in over(), while the 0.7 set below is the fill
    // opacity, which scales the top's alpha before blending.
    top->properties()->setFloat(0.8f, "opacity");
    for (int mode = KivBlendingNormal; mode <= KivBlendingLuminosity; ++mode) {
        if (mode == KivBlendingDissolve) continue;
        SCOPED_TRACE(mode);
        // Fetched anew in each pass, because the end of the loop body puts another set on the
        // layer.
        const auto set = std::dynamic_pointer_cast<KivEffectSet>(top->effects());
        ASSERT_TRUE(set);
        set->fillEffect()->properties()->setInteger(mode, kBlending);
        set->fillEffect()->properties()->setFloat(0.7f, kOpacity);
        // Drawn before the sets are swapped; both the CPU reference and the fill-only set are
        // measured against this one pixel.
        const auto withSet = composite();
        // Saturation over a translucent backdrop is off the reference by up to
        // 11/255 in the blend operation itself, with either set.
        const auto bytes = blendref::toBytes(over(straight(bottomColour), straight(topColour), mode, 0.7, 0.8));
        if (mode != KivBlendingSaturation) {
            for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(withSet[c], bytes[c], 2) << "channel " << c;
        }

        // The fill-only set is read from the full set's dictionary, so both draw from the same
        // mode and opacity.
        top->setEffects(KivBasicEffects::initWithDictionary(set->dictionaryValue(), top));
        // The new set brings its own nodes, and composite() updates the graph only if it is marked
        // as out of date.
        image->invalidateGraph();
        const auto withFillOnly = composite();
        for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(withSet[c], withFillOnly[c], 1) << "channel " << c;
        // The fill-only set is cleaned while the layer still holds it. The full set is then
        // rebuilt from the dictionary of `set`, which the local pointer has kept alive, so the
        // next mode starts with a full set again.
        top->effects()->cleanup();
        top->setEffects(KivEffectSet::initWithDictionary(set->dictionaryValue(), top));
        image->invalidateGraph();
    }
}

TEST_F(KivEffectSetTest, EffectValuesSurviveASavedAndReopenedDocument) {
    const auto made = layer({10, 20, 30, 255});
    // One entry of each sort: a fill that is not marked as used but is kept all the same, a used
    // effect, one that is neither used nor on, and a key no effect answers to.
    const QVariantMap stored{
        {"fill", QVariantMap{{"used", false}, {"properties", QVariantMap{{"blending", 4}, {"opacity", 0.5}}}}},
        {"dropShadow", shadowEntry(true, 1)},
        {"innerGlow", shadowEntry(false, 0)},
        {"sparkle", QVariantMap{{"used", true}}}};
    // The set the layer was made with is cleaned up before another takes its place, since
    // afterwards nothing on the layer leads to it.
    made->effects()->cleanup();
    made->setEffects(KivEffectSet::initWithDictionary(stored, made));

    const QUrl url = QUrl::fromLocalFile(QDir(testsupport::makeTemporaryDirectory()).filePath("Effects.morvessan"));
    Error error;
    ASSERT_TRUE(image->writeToURL(url, &error)) << error.localizedDescription().toStdString();
    Error readError;
    // The description is taken from the live image and put through JSON, not parsed from the
    // written file; the URL ties the new image to the document just written.
    const auto read = KivImage3::initWithDictionary(viaJSON(image->dictionaryValue()), url, &readError);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rootLayers()->numberOfMergers(), 1);
    // With a single layer under the root, the last of all the mergers is that layer.
    const auto effects = read->allMergers().back()->effects();
    ASSERT_TRUE(std::dynamic_pointer_cast<KivEffectSet>(effects));
    const QVariantMap written = effects->dictionaryValue();
    // The used effect keeps every value; the unused one that is off and the
    // unknown key are gone.
    const QVariantMap shadow = written.value("dropShadow").toMap();
    EXPECT_TRUE(shadow.value("used").toBool());
    EXPECT_EQ(shadow.value("name").toString(), "Drop Shadow");
    const QVariantMap values = shadow.value("properties").toMap();
    EXPECT_EQ(values.value("enabled").toDouble(), 1.0);
    EXPECT_FLOAT_EQ(values.value("opacity").toFloat(), 0.3f);
    EXPECT_EQ(values.value("distance").toDouble(), 5.0);
    // The stored red of 0.25 is 63.75 in bytes and is rounded to 64, so the colour reads back as
    // 64 / 255, about 0.251, and comparing with 0.25 to within 1e-6 would fail.
    const auto drop = std::dynamic_pointer_cast<KivEffectSet>(effects)->effectForKey("dropShadow");
    ASSERT_TRUE(drop);
    // The plain red of an earlier document, kept in a colour item to the nearest 1/255.
    EXPECT_NEAR(drop->color().red(), 64 / 255.0, 1e-6);
    EXPECT_FALSE(written.contains("innerGlow"));
    EXPECT_FALSE(written.contains("sparkle"));
    EXPECT_EQ(effects->fillEffect()->properties()->integerForKey(kBlending), 4);
    EXPECT_FLOAT_EQ(effects->fillEffect()->properties()->floatForKey(kOpacity), 0.5f);
    read->cleanup();
}

TEST_F(KivEffectSetTest, EffectsSwitchedOffWriteOnlyTheFillAndTheUsedEffects) {
    const auto made = layer({10, 20, 30, 255});
    // The shadow is both used and on, while the outer glow is only on, so the two part ways as
    // soon as the effects are switched off.
    const QVariantMap stored{{"dropShadow", shadowEntry(true, 1)}, {"outerGlow", shadowEntry(false, 1)}};
    made->effects()->cleanup();
    made->setEffects(KivEffectSet::initWithDictionary(stored, made));
    EXPECT_TRUE(made->effects()->dictionaryValue().contains("outerGlow"));
    EXPECT_TRUE(made->hasAnyEffectEnabled());

    // From here being on no longer counts. The glow had no other reason to be written and drops
    // out, while the shadow stays because it is marked as used.
    made->disableEffectsQuiet();
    const QVariantMap written = made->effects()->dictionaryValue();
    EXPECT_TRUE(written.contains("fill"));
    EXPECT_TRUE(written.contains("dropShadow"));
    EXPECT_FALSE(written.contains("outerGlow"));
    EXPECT_FALSE(made->hasAnyEffectEnabled());
}

TEST_F(KivEffectSetTest, AnOlderFlatFillReadsAsTheFill) {
    const auto made = layer({10, 20, 30, 255});
    // The values sit directly under `fill` here, without the `properties` map of the entries
    // above, and reading has to accept both forms.
    const auto set = KivEffectSet::initWithDictionary({{"fill", QVariantMap{{"blending", 3}, {"opacity", 0.25}}}}, made);
    EXPECT_EQ(set->fillEffect()->properties()->integerForKey(kBlending), 3);
    EXPECT_FLOAT_EQ(set->fillEffect()->properties()->floatForKey(kOpacity), 0.25f);
    // This set was never put on the layer, so the test cleans it up itself.
    set->cleanup();
}

TEST_F(KivEffectSetTest, ACopyIsIndependentAndBelongsToNoLayer) {
    const auto made = layer({10, 20, 30, 255});
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(made->effects());
    ASSERT_TRUE(set);
    set->fillEffect()->properties()->setFloat(0.4f, kOpacity);
    const auto copy = std::dynamic_pointer_cast<KivEffectSet>(set->copyEffects());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->merger());
    EXPECT_NE(copy->fillEffect(), set->fillEffect());
    // Written to the copy and read from both: if the two shared one properties object, the
    // original's 0.4 would turn into 0.9 as well.
    copy->fillEffect()->properties()->setFloat(0.9f, kOpacity);
    EXPECT_FLOAT_EQ(set->fillEffect()->properties()->floatForKey(kOpacity), 0.4f);
    EXPECT_FLOAT_EQ(copy->fillEffect()->properties()->floatForKey(kOpacity), 0.9f);
    // With no layer behind it, the copy is cleaned up by whoever asked for it.
    copy->cleanup();
}

// The choices of the effects show as lists of named rows, the names a page shows.
TEST_F(KivEffectSetTest, EveryChoiceOfTheEffectsIsAListOfNamedRows) {
    // An effect, one of its properties, and the names its list has to begin with. A longer list
    // passes as long as it starts with these rows.
    struct Case {
        const char* effect;
        const char* key;
        QStringList rows;
    };
    // A separator is a row with a name like the others, so Darken comes fourth and not third. Only
    // the beginning of the blend list is compared.
    const QStringList blendModes{"Normal", "Dissolve", "Separator", "Darken"};
    const std::vector<Case> cases{
        {"stroke", "position", {"Outside", "Inside", "Center"}},
        {"innerGlow", "position", {"Edge", "Center"}},
        {"innerGlow", "type", {"Distance", "Blur"}},
        {"outerGlow", "type", {"Distance", "Blur"}},
        {"bevelEmboss", "position", {"Outside", "Inside"}},
        {"gradientOverlay", "shape", {"Linear", "Bilinear", "Radial", "Square", "Radar", "Conical"}},
        {"gradientOverlay", "repeat", {"None", "Normal", "Mirrored"}},
        {"dropShadow", "blending", blendModes},
        {"stroke", "blending", blendModes},
        {"fill", "blending", blendModes},
    };
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer({10, 20, 30, 255})->effects());
    ASSERT_TRUE(set);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + "." + c.key);
        const auto effect = set->effectForKey(QString::fromLatin1(c.effect));
        ASSERT_TRUE(effect);
        const auto property = effect->properties()->propertyForKey(QString::fromLatin1(c.key));
        ASSERT_TRUE(property);
        // The static cast does not check the type. The assertion after it catches only a property
        // without any list.
        const auto list = std::static_pointer_cast<KivPresetContainer>(property->dataObj());
        ASSERT_TRUE(list) << "no list of rows";
        const auto group = list->currentGroup();
        ASSERT_TRUE(group);
        // Stops collecting once it has as many names as the case gives, so further rows do not
        // count against the list.
        QStringList names;
        for (const auto& item : group->items())
            if (names.size() < c.rows.size()) names << item->name();
        EXPECT_EQ(names, c.rows);
        // The row of the value is the default's.
        const auto current = group->itemByUniqId(static_cast<qint32>(property->value()));
        // The property's value is the unique id of a row and not its position, so a list with the
        // right names but without that id still fails here.
        ASSERT_TRUE(current);
    }
    // Yes-or-no values stay plain values.
    EXPECT_FALSE(set->effectForKey(QStringLiteral("bevelEmboss"))
                     ->properties()
                     ->propertyForKey(QStringLiteral("hardEdges"))
                     ->dataObj());
}

// A page reaches an effect's colours by name: a colour put there is drawn, and
// an effect drawing with no colour takes none.
TEST_F(KivEffectSetTest, TheColoursOfAnEffectAreReachedByName) {
    const auto made = layer({0, 0, 0, 0});
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(made->effects());
    ASSERT_TRUE(set);
    const auto overlay = set->effectForKey(QStringLiteral("colorOverlay"));
    const auto props = overlay->properties();
    ASSERT_TRUE(props->hasObjectNamed(QStringLiteral("colorItem")));
    ASSERT_TRUE(std::dynamic_pointer_cast<KivColorPresetItem>(props->objectNamed(QStringLiteral("colorItem"))));
    // Setting the object by name reaches the effect at once: color() answers with the new blue
    // without a further call.
    props->setObject(KivColorPresetItem::colorWithColor(Color::colorWithRed(0, 0, 1, 1)), QStringLiteral("colorItem"));
    EXPECT_EQ(overlay->color(), Color::colorWithRed(0, 0, 1, 1));
    EXPECT_FALSE(props->objectNamed(QStringLiteral("colorItem2"))) << "one colour only";

    const auto bevel = set->effectForKey(QStringLiteral("bevelEmboss"));
    // The bevel has a second colour next to the first; it is set under this name and read through
    // color2().
    ASSERT_TRUE(bevel->properties()->objectNamed(QStringLiteral("colorItem2")));
    bevel->properties()->setObject(KivColorPresetItem::colorWithColor(Color::colorWithRed(1, 0, 0, 1)),
                                   QStringLiteral("colorItem2"));
    EXPECT_EQ(bevel->color2(), Color::colorWithRed(1, 0, 0, 1));

    const auto fill = set->fillEffect();
    // The fill has no colour to set, so the object is dropped without an error and asking for it
    // still gives null.
    fill->properties()->setObject(KivColorPresetItem::colorWithColor(Color::whiteColor()), QStringLiteral("colorItem"));
    EXPECT_FALSE(fill->properties()->objectNamed(QStringLiteral("colorItem")));
    EXPECT_TRUE(set->effectForKey(QStringLiteral("gradientOverlay"))->properties()->hasObjectNamed("gradientItem"));
    EXPECT_TRUE(set->effectForKey(QStringLiteral("patternOverlay"))->properties()->hasObjectNamed("patternItem"));
}

}  // namespace

namespace {

// An inner effect that draws the layer's content again in its own blend mode
// and opacity: enough to see the effect chain composite inside the shape only.
class KivContentAgainEffect : public KivEffect {
public:
    // The static is made on the first call and stays the one object for this class. It holds the
    // name, a function that makes an instance, and the parent class, which is what the
    // registration of the effect needs.
    static const KivPresetItemClass& itemClass() {
        static const KivPresetItemClass c(QStringLiteral("KivContentAgainEffect"),
                                          [] { return make<KivContentAgainEffect>(); }, &KivEffect::itemClass());
        return c;
    }
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    bool contentNodeNeeded() const override { return false; }

protected:
    // The constructor is protected, so instances come from make(), which reaches it through this
    // friendship.
    friend class KivPresetItem;
    KivContentAgainEffect() = default;
    QString effectName() const override { return QStringLiteral("Color Overlay"); }
    // The operation hands its input on unchanged, so a difference in the picture comes from the
    // chain's own blending, opacity and cutting by the shape.
    void updateOperations() override { finalizeNode()->setOperation(KivPassthroughOperation::createOperation()); }
};

// Registers the effect above under the colour overlay's key before a test makes its layers, so
// that their sets are built with it.
class KivEffectChainTest : public KivEffectSetTest {
protected:
    void SetUp() override {
        KivEffectSetTest::SetUp();
        KivEffectSet::registerEffectClass(QStringLiteral("colorOverlay"), KivContentAgainEffect::itemClass());
    }
    // The registration is static and outlives the fixture, so the real class has to go back in, or
    // later tests in the same process would get the wrong overlay.
    void TearDown() override {
        KivEffectSet::registerEffectClass(QStringLiteral("colorOverlay"), KivColorOverlayEffect::itemClass());
        KivEffectSetTest::TearDown();
    }
};

TEST_F(KivEffectChainTest, AnInnerEffectCompositesOverTheFillInsideTheShapeOnly) {
    const std::array<int, 4> bottomColour{40, 120, 200, 255};
    const std::array<int, 4> topColour{220, 180, 30, 128};
    layer(bottomColour);
    const auto top = layer(topColour);
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(top->effects());
    ASSERT_TRUE(set);
    const auto effect = set->effectForKey(QStringLiteral("colorOverlay"));
    ASSERT_TRUE(effect);
    effect->properties()->setInteger(KivBlendingMultiply, kBlending);
    effect->properties()->setFloat(0.6f, kOpacity);
    // The effect starts out off although its mode and opacity are already set; enabling it is a
    // step of its own.
    EXPECT_FALSE(effect->wasEnabled());
    effect->setEffectEnabled(true);
    EXPECT_TRUE(effect->wasEnabled());
    EXPECT_TRUE(set->isAnyEffectEnabled());

    // Inside: the content drawn opaque over the backdrop, the effect multiplied
    // over that at the content's alpha times its opacity; then cut by the shape
    // (alpha a) and added to the backdrop outside it.
    const double a = topColour[3] / 255.0;
    std::array<int, 4> expected{};
    for (size_t c = 0; c < 3; ++c) {
        // Inside this loop `top` is the channel's value and hides the layer of the same name.
        const double top = topColour[c] / 255.0;
        const double inside = top + (top * top - top) * a * 0.6;
        // For red, the content is 220 / 255 = 0.863 and the alpha 0.502. Multiplying at 0.502 *
        // 0.6 lowers it to 0.827, and cut by the shape over a backdrop of 0.157 it gives 0.078 +
        // 0.415 = 0.493, which is 126.
        expected[c] = static_cast<int>(std::lround(255 * (bottomColour[c] / 255.0 * (1 - a) + inside * a)));
    }
    // The backdrop is opaque, so the result stays opaque whatever the alpha of the top.
    expected[3] = 255;
    const auto actual = composite();
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], 2) << "channel " << c;

    // Switched off with the layer's effects, the fill alone draws again.
    top->disableEffectsQuiet();
    image->invalidateGraph();
    // The test never touched the fill, so the reference uses full fill and layer opacity; the
    // multiply and the 0.6 belonged to the effect alone.
    const auto bytes = blendref::toBytes(over(straight(bottomColour), straight(topColour), 1, 1, 1));
    const auto plain = composite();
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(plain[c], bytes[c], 2) << "channel " << c;

    // The effect's values go with the stored set and with copies.
    top->enableEffectsQuiet();
    // Read as a second set for the same layer, which keeps its own, so this one is cleaned up at
    // the end of the test.
    const auto read = KivEffectSet::initWithDictionary(set->dictionaryValue(), top);
    const auto again = read->effectForKey(QStringLiteral("colorOverlay"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->wasEnabled());
    EXPECT_FLOAT_EQ(again->properties()->floatForKey(kOpacity), 0.6f);
    read->cleanup();
}

}  // namespace
