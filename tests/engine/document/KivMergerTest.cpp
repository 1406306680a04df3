/*
 * Checks mergers, the nodes of the layer tree, against a fake image, without rendering anything.
 * Raster layers, groups and two small test kinds are created from an image, a saved dictionary or
 * a PSD record, then asked for their properties, their written form and their kind. The test
 * drawable serves as the counterpart to layers: it has no effects, so it lacks the layer
 * properties and throws when asked whether it is enabled. Later tests cover nesting in groups,
 * rectangle arithmetic and the content buffer, and the clamp test changes the shared storage
 * manager and has to reset it.
 */
#include "DocumentFixtures.h"

#include "engine/document/KivBasicEffects.h"
#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivFeaturable.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivMergerClass.h"
#include "engine/document/KivMergerError.h"
#include "engine/document/KivProcessorMerger.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivUnimplementedMethodError.h"

#include <cmath>

using documentfixtures::FakeImage;
using documentfixtures::TestAdjustment;

namespace {

// A drawable kind that has no effects and no registered type name. It supplies instantiate(),
// which returns a fresh object of its own class.
class TestDrawable : public KivDrawableMerger {
protected:
    MergerPtr instantiate() const override { return std::make_shared<TestDrawable>(); }
};

// Adds no overrides, so asking it for controllerName() reaches the inherited version, which
// throws.
class TestFeature : public KivFeaturable {};

// GoogleTest builds a new fixture object for each test, so no test sees mergers or properties left
// on the image by another. The 4000 x 3000 size reappears in the expected description text and in
// the clamp window numbers.
class KivMergerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeImage> image = std::make_shared<FakeImage>(CGSizeMake(4000, 3000));
};

TEST_F(KivMergerTest, NewLayerHasTheFiveLayerPropertiesWithTheirDefaults) {
    const auto layer = KivLayer3::initWithImage(image);
    const auto& p = *layer->properties();
    EXPECT_FLOAT_EQ(p.floatForKey("opacity"), 1);
    EXPECT_TRUE(p.boolForKey("enabled"));
    EXPECT_FALSE(p.boolForKey("selected"));
    // The value 1 means neither mask nor clipping mask; 2 and 3 select those, as the masking test
    // shows.
    EXPECT_EQ(p.integerForKey("masking"), 1);
    EXPECT_TRUE(p.boolForKey("effectsEnabled"));
    EXPECT_FALSE(p.boolForKey("lockPosition"));
    EXPECT_FALSE(p.boolForKey("lockTransparency"));
    EXPECT_EQ(layer->blending(), 1);
    // A layer built from an image counts as changed until it is written, unlike one restored from
    // a dictionary.
    EXPECT_TRUE(layer->changedSinceLastWrite());
    EXPECT_TRUE(layer->thumbnailIsInvalid());
    EXPECT_FALSE(layer->identifier().isEmpty());
    // The second layer is a temporary built from the same image, so identifiers must differ
    // between layers and not just between documents.
    EXPECT_NE(layer->identifier(), KivLayer3::initWithImage(image)->identifier());

    // Kinds without effects have none of them.
    const auto drawable = KivMerger::makeWithImage<TestDrawable>(image);
    EXPECT_FALSE(drawable->properties()->hasPropertyForKey("opacity"));
    EXPECT_TRUE(drawable->properties()->hasPropertyForKey("lockPosition"));
    EXPECT_EQ(drawable->effects(), nullptr);
}

// The fallback name comes from the type name, so a merger without a type has nothing to fall back
// on: both keys are left out of its dictionary instead of being written empty.
TEST_F(KivMergerTest, NilNameIsWrittenAsTheTypeNameAndUntypedNodesStayUnnamed) {
    const auto layer = KivLayer3::initWithImage(image);
    const QVariantMap layerDictionary = layer->dictionaryValue();
    EXPECT_EQ(layerDictionary.value("name").toString(), "layer");
    EXPECT_EQ(layerDictionary.value("type").toString(), "layer");
    EXPECT_EQ(layerDictionary.value("identifier").toString(), layer->identifier());
    EXPECT_TRUE(layerDictionary.contains("effects"));
    EXPECT_EQ(KivLayersGroup::initWithImage(image)->dictionaryValue().value("name").toString(), "group");

    const auto drawable = KivMerger::makeWithImage<TestDrawable>(image);
    const QVariantMap drawableDictionary = drawable->dictionaryValue();
    EXPECT_FALSE(drawableDictionary.contains("name"));
    EXPECT_FALSE(drawableDictionary.contains("type"));
    EXPECT_FALSE(drawableDictionary.contains("effects"));
    EXPECT_FALSE(drawable->hasName());
}

TEST_F(KivMergerTest, TypeNamesMapToClassesAndBack) {
    // The lookups below depend on this registration, which ties the test class to the hyphenated
    // name.
    KivMergerClass::registerClass<TestAdjustment>("hue-saturation");
    // Both spellings lead to the same class, but writing the merger back yields the hyphenated
    // one, so a dictionary read with the short form changes its type string when saved.
    for (const QString name : {"hue-saturation", "huesaturation"}) {
        const auto mergerClass = KivMergerClass::classFromType(name);
        ASSERT_TRUE(mergerClass) << name.toStdString();
        const auto merger = mergerClass->makeWithDictionary({{"name", "Tint"}}, image);
        ASSERT_NE(std::dynamic_pointer_cast<TestAdjustment>(merger), nullptr);
        EXPECT_EQ(merger->dictionaryValue().value("type").toString(), "hue-saturation");
    }
    // Neither name yields a class, so callers have to test the result before making a merger from
    // it.
    EXPECT_FALSE(KivMergerClass::classFromType("root"));
    EXPECT_FALSE(KivMergerClass::classFromType("sparkles"));
    EXPECT_TRUE(KivMergerClass::classFromType("layer"));
    // The exact class only: a subclass of a raster layer has no type name.
    class SpecialLayer : public KivLayer3 {};
    EXPECT_FALSE(KivMerger::makeWithImage<SpecialLayer>(image)->type());
}

TEST_F(KivMergerTest, DictionaryRestoresIdentityValuesAndEffects) {
    const auto layer = KivLayer3::initWithImage(image);
    layer->setNameQuiet("Sky");
    layer->properties()->setFloat(0.4f, "opacity");
    layer->properties()->setInteger(3, "masking");
    layer->effects()->fillEffect()->properties()->setInteger(4, "blending");
    QVariantMap dictionary = layer->dictionaryValue();
    // The insert replaces the whole properties part. It leaves out "enabled", which must then keep
    // its default of true, and adds a key no property has, which must be ignored.
    dictionary.insert("properties", QVariantMap{{"opacity", 0.4}, {"masking", 3}, {"unknown", 7}});

    const auto restored = KivLayer3::initWithDictionary(dictionary, image);
    EXPECT_EQ(restored->identifier(), layer->identifier());
    EXPECT_EQ(restored->name(), "Sky");
    // Restoring sets values on the new layer, yet it must not count as changed, or a document
    // would look modified right after loading.
    EXPECT_FALSE(restored->changedSinceLastWrite());
    // The opacity passes through a float, so it is compared within a small margin and not for
    // equality with the double 0.4.
    EXPECT_NEAR(restored->properties()->floatForKey("opacity"), 0.4, 1e-6);
    EXPECT_TRUE(restored->isClippingMask());
    EXPECT_TRUE(restored->isEnabled());
    EXPECT_EQ(restored->blending(), 4);

    // Without an effects part the layer reads as normal.
    dictionary.remove("effects");
    EXPECT_EQ(KivLayer3::initWithDictionary(dictionary, image)->blending(), 1);
}

TEST_F(KivMergerTest, MaskingReadsAsMaskClippingMaskOrNeither) {
    struct Case {
        int masking;
        bool mask;
        bool clippingMask;
    };
    const auto layer = KivLayer3::initWithImage(image);
    // The closing case repeats 1 after 3 on the same layer, which shows that going back to the
    // plain value clears the clipping state.
    for (const Case& c : {Case{1, false, false}, Case{2, true, false}, Case{3, false, true}, Case{1, false, false}}) {
        layer->properties()->setInteger(c.masking, "masking");
        EXPECT_EQ(layer->isMask(), c.mask) << c.masking;
        EXPECT_EQ(layer->isClippingMask(), c.clippingMask) << c.masking;
        EXPECT_EQ(layer->isMaskOrClippingMask(), c.mask || c.clippingMask) << c.masking;
    }

    // A kind without effects is neither.
    const auto drawable = KivMerger::makeWithImage<TestDrawable>(image);
    EXPECT_FALSE(drawable->isMaskOrClippingMask());
}

TEST_F(KivMergerTest, PSDDictionaryLocksFromLockAllAndMapsTheLayerRecord) {
    // lockTransparency is false while lockAll is true, so the transparency lock checked below can
    // only come from lockAll. That flag does not reach the position lock, which stays off when its
    // own key is absent.
    const QVariantMap record{{"name", "Ink"},   {"opacity", 128},       {"visible", 0},   {"lockTransparency", false},
                             {"lockAll", true}, {"clippingMask", true}, {"active", true}, {"blending", 9}};
    const auto layer = KivLayer3::initWithPSDDictionary(record, 5, image);
    EXPECT_EQ(layer->name(), "Ink");
    EXPECT_TRUE(layer->isTransparencyLocked());
    EXPECT_FALSE(layer->isPositionLocked()) << "no lockPosition key in the record";
    // An opacity byte of 128 becomes 128 / 255, about 0.502, so the margin has to exceed 0.002.
    EXPECT_NEAR(layer->properties()->floatForKey("opacity"), 0.5, 0.006);
    EXPECT_FALSE(layer->isEnabled());
    EXPECT_TRUE(layer->isClippingMask());
    EXPECT_TRUE(layer->isSelected());
    EXPECT_EQ(layer->blending(), 9);
    // An imported layer has not been written in this document's own form yet, so it starts as
    // changed, like a new one.
    EXPECT_TRUE(layer->changedSinceLastWrite());

    const auto group = KivMerger::makeWithPSDDictionary<KivLayersGroup>(record, 5, image);
    // The same record with lockAll set leaves the group unlocked, because a group cannot lock
    // transparency at all.
    EXPECT_FALSE(group->canLockTransparency());
    EXPECT_FALSE(group->isTransparencyLocked());
    // An empty record leaves the default opacity of 1; a missing key is not read as 0.
    EXPECT_EQ(KivLayer3::initWithPSDDictionary({}, 5, image)->properties()->floatForKey("opacity"), 1);
}

TEST_F(KivMergerTest, CopyIsIndependentOfItsSource) {
    const auto layer = KivLayer3::initWithImage(image);
    layer->setNameQuiet("Paper");
    layer->properties()->setFloat(0.3f, "opacity");
    layer->effects()->fillEffect()->properties()->setInteger(4, "blending");

    // The copy takes over the name, the property values and the effects, but gets an identifier of
    // its own, so the two can be told apart in one document.
    const auto copy = layer->copy();
    ASSERT_NE(std::dynamic_pointer_cast<KivLayer3>(copy), nullptr);
    EXPECT_NE(copy->identifier(), layer->identifier());
    EXPECT_EQ(copy->name(), "Paper");
    EXPECT_NEAR(copy->properties()->floatForKey("opacity"), 0.3, 1e-6);
    EXPECT_EQ(copy->blending(), 4);
    // The effects must point back to the copy. Had they kept the source as their merger, edits to
    // the copy's effects would concern the wrong layer.
    EXPECT_EQ(copy->effects()->merger(), copy);
    EXPECT_EQ(copy->groupMerger(), nullptr);

    // Both an ordinary property and one held by the fill effect are changed, since the effects are
    // separate objects that could still be shared after a shallow copy.
    copy->properties()->setFloat(0.9f, "opacity");
    copy->effects()->fillEffect()->properties()->setInteger(9, "blending");
    EXPECT_NEAR(layer->properties()->floatForKey("opacity"), 0.3, 1e-6);
    EXPECT_EQ(layer->blending(), 4);
}

TEST_F(KivMergerTest, KindTestsAndKindValues) {
    const auto layer = KivLayer3::initWithImage(image);
    const auto group = KivLayersGroup::initWithImage(image);
    const auto drawable = KivMerger::makeWithImage<TestDrawable>(image);
    EXPECT_TRUE(layer->isLayerType() && layer->isLoadContentType() && layer->isContentType());
    EXPECT_FALSE(layer->isGroupMergerType() || layer->isDrawableContentType());
    EXPECT_TRUE(group->isGroupMergerType() && group->isLayersGroupType() && !group->isRootLayersType());
    EXPECT_TRUE(drawable->isDrawableContentType() && drawable->isDrawableOrAuxDrawableContentType());
    EXPECT_EQ(layer->transformMethod(), 2);
    EXPECT_EQ(group->transformMethod(), 1);
    EXPECT_TRUE(layer->usePropertiesUndo() && group->usePropertiesUndo());
    EXPECT_TRUE(layer->movable());
    // Locking the position is enough to make the layer immovable; no other property changes
    // between the two checks.
    layer->properties()->setBool(true, "lockPosition");
    EXPECT_FALSE(layer->movable());
    layer->setNameQuiet("Ink");
    // Only the start of the text is fixed: the name, the kind and a rectangle covering the whole
    // 4000 x 3000 image. What follows "oper:" is left open.
    EXPECT_TRUE(layer->description().startsWith("Ink Layer rect: {{0, 0}, {4000, 3000}} oper:"))
        << layer->description().toStdString();
}

// The exceptions are caught by hand because their texts are checked too. FAIL() ends the test when
// nothing is thrown, and an exception of another type passes the catch and is reported by
// GoogleTest as a failure.
TEST_F(KivMergerTest, KindsWithoutEffectsRaiseWhenAskedToBeLayers) {
    const auto drawable = KivMerger::makeWithImage<TestDrawable>(image);
    try {
        (void)drawable->isEnabled();
        FAIL() << "no exception";
    } catch (const KivMergerError& error) {
        EXPECT_EQ(error.name(), "This object cannob be enabled/disabled");
    }
    try {
        (void)drawable->isReallyVisible();
        FAIL() << "no exception";
    } catch (const KivMergerError& error) {
        // isReallyVisible() has a message of its own, which is not identical to the one from
        // isEnabled(); both are compared in full, so a change to either text breaks this test.
        EXPECT_EQ(error.name(), "This object cannot be enabled/disabled");
    }
    try {
        (void)KivMerger::makeWithImage<TestFeature>(image)->controllerName();
        FAIL() << "no exception";
    } catch (const KivUnimplementedMethodError& error) {
        // Only the prefix is compared, so the text after "in " may vary.
        EXPECT_TRUE(error.reason().startsWith("controllerName: in ")) << error.reason().toStdString();
    }
    const auto feature = KivMerger::makeWithImage<TestFeature>(image);
    EXPECT_EQ(feature->properties()->allProperties().size(), 1u);
    // This looks at the written dictionary, while the line above counts the registered properties.
    EXPECT_FALSE(feature->properties()->dictionaryValue().contains("iosKeyboardUnit"));
}

TEST_F(KivMergerTest, ReallyVisibleAsksEveryEnclosingGroup) {
    const auto outer = KivLayersGroup::initWithImage(image);
    const auto inner = KivLayersGroup::initWithImage(image);
    const auto layer = KivLayer3::initWithImage(image);
    outer->attachMerger(inner, 0);
    inner->attachMerger(layer, 0);
    EXPECT_TRUE(layer->isReallyVisible());
    // The level counts the enclosing groups, inner and outer, giving 2. The outer group is
    // attached to nothing, so it is the topmost one.
    EXPECT_EQ(layer->childLevel(), 2);
    EXPECT_EQ(layer->topGroupMerger(), outer);
    outer->properties()->setBool(false, "enabled");
    // Disabling the outer group leaves the layer's own flag alone; only the visibility, which
    // takes the enclosing groups into account, turns false.
    EXPECT_TRUE(layer->isEnabled());
    EXPECT_FALSE(layer->isReallyVisible());
}

TEST_F(KivMergerTest, RectanglesResizeAndTransform) {
    // The origin scales with the size: going from 100 x 200 to 50 x 100 is a factor of 0.5 on each
    // axis, so (10, 20) becomes (5, 10).
    EXPECT_TRUE(CGRectEqualToRect(KivMerger::resizedRectForRect(CGRectMake(10, 20, 100, 200), CGSizeMake(50, 100)),
                                  CGRectMake(5, 10, 50, 100)));
    // A quarter turn swaps the sides, 100 x 50 becoming 50 x 100. The matrix holds just 0, 1 and
    // -1, so the sizes can be compared exactly; the origin is not checked.
    const KivPerspectiveTransform quarterTurn{0, 1, 0, -1, 0, 0, 0, 0, 1};
    const CGRect turned = KivMerger::transformedRect(CGRectMake(0, 0, 100, 50), quarterTurn);
    EXPECT_EQ(turned.size.width, 50);
    EXPECT_EQ(turned.size.height, 100);
}

TEST_F(KivMergerTest, ClampWindowFollowsTheLayerWhereItSticksOutOnOneSide) {
    // The window side is this maximum, centred on the image: (4000 - 16384) / 2 = -6192 and (3000
    // - 16384) / 2 = -6692. Its right edge is therefore at 10192. The second case begins 808 to
    // the left of the window but ends at -4000, inside it, while the third runs from -8000 to
    // 12000 and overshoots both edges.
    KivStorageManager::sharedInstance().setMaxImageSize(16384);
    const auto layer = KivLayer3::initWithImage(image);
    struct Case {
        CGRect rect;
        CGRect expected;
    };
    const Case cases[] = {
        // Inside the centred window (-6192, -6692, 16384, 16384): unchanged.
        {CGRectMake(-6000, -6000, 500, 500), CGRectMake(-6000, -6000, 500, 500)},
        // Sticking out on the left only: the window moves left, the layer stays
        // whole.
        {CGRectMake(-7000, 0, 3000, 100), CGRectMake(-7000, 0, 3000, 100)},
        // Wider than the window and centred on the image: cut to the centred
        // window.
        {CGRectMake(-8000, 0, 20000, 100), CGRectMake(-6192, 0, 16384, 100)},
    };
    for (const Case& c : cases) {
        const CGRect clamped = layer->clampedRectForRect(c.rect);
        EXPECT_TRUE(CGRectEqualToRect(clamped, c.expected))
            << clamped.origin.x << "," << clamped.origin.y << " " << clamped.size.width << "x" << clamped.size.height;
    }
    // An image larger than the window is its own window.
    const auto big = std::make_shared<FakeImage>(CGSizeMake(20000, 100));
    const auto wide = KivLayer3::initWithImage(big);
    // At 20000 wide the image exceeds the maximum of 16384, so the rectangle loses the 100 that
    // stick out on each side and keeps the full image width.
    EXPECT_TRUE(
        CGRectEqualToRect(wide->clampedRectForRect(CGRectMake(-100, 0, 20200, 100)), CGRectMake(0, 0, 20000, 100)));
    // The maximum was set on the shared instance, so it would carry over into later tests without
    // this reset. The checks above are EXPECTs, which let the test run on to here even when they
    // fail.
    KivStorageManager::resetSharedInstance();
}

TEST_F(KivMergerTest, ContentBufferIsOneLevelNamedAfterTheLayer) {
    const auto layer = KivLayer3::initWithImage(image);
    layer->setNameQuiet("Sketch");
    // The rectangle starts left of the image at x = -10, and the buffer has to keep it as given
    // instead of cutting it to the image.
    const auto buffer = layer->createContentMipmapBufferWithRect(CGRectMake(-10, 0, 600, 400), CGPointMake(-10, 0), 5);
    EXPECT_TRUE(CGRectEqualToRect(buffer->rectInDocumentSpace(), CGRectMake(-10, 0, 600, 400)));
    EXPECT_EQ(buffer->format(), 5);
    EXPECT_EQ(buffer->name(), "Sketch Content Mipmap Buffer");
    // Levels count from 1 here: the first exists and the second must be null, so the buffer holds
    // no reduced versions of the content.
    EXPECT_NE(buffer->bufferInLevel(1), nullptr);
    EXPECT_EQ(buffer->bufferInLevel(2), nullptr);
    buffer->cleanup();
}

}  // namespace
