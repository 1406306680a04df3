#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivPaintStrokeCache.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<KivProperties> setWith(const std::vector<std::pair<QString, float>>& values) {
    auto set = KivProperties::properties();
    for (const auto& [key, value] : values) {
        auto property = KivProperty::property();
        property->setMinimumValue(-10);
        property->setMaximumValueQuiet(10);
        set->addProperty(property, key);
        property->setValueQuiet(value);
    }
    return set;
}

// The settings are found in one walk through the set: keys that sort between,
// before and after the cached ones must not hide them, and a missing key reads
// 0 whatever the cache held before.
TEST(KivPaintStrokeCacheTest, ReadsPresentKeysAsTheirKindAndMissingKeysAsZero) {
    namespace K = KivBrushKey;
    const auto set = setWith({{QStringLiteral("a"), 5}, {K::auxFlow, 0.25f}, {QStringLiteral("dynamicsB"), 5},
                              {K::dynamicsColor, -1.5f}, {K::dynamicsSize, 2.7f}, {K::jitterAngle, 0.75f},
                              {K::jitterFlipX, 0.5f}, {QStringLiteral("jitterZ"), 5}, {K::dynamicColorEachStroke, 0},
                              {K::patternBlending, 3.9f}, {QStringLiteral("zzz"), 5}});
    KivPaintStrokeCache cache;
    cache.scatterY = 9;
    cache.showColoredPreview = true;
    cache.readBrushProperties(*set);

    EXPECT_FLOAT_EQ(cache.auxFlow, 0.25f);
    EXPECT_FLOAT_EQ(cache.jitterAngle, 0.75f);
    EXPECT_EQ(cache.dynamicsSize, 2);
    EXPECT_EQ(cache.dynamicsColor, -1);
    EXPECT_EQ(cache.patternBlending, 3);
    EXPECT_TRUE(cache.jitterFlipX);
    EXPECT_FALSE(cache.dynamicColorEachStroke);
    EXPECT_EQ(cache.dynamicsSizeStylus, 0);
    EXPECT_FLOAT_EQ(cache.scatterY, 0.0f);
    EXPECT_FALSE(cache.showColoredPreview);
    EXPECT_FLOAT_EQ(cache.auxScatterX, 0.0f);
}

// Reading the same set again finds what changed since: a value set on the
// property itself, a property put in place of another under its key, a key
// added that was missing, and a set of its own that is not the one read before.
TEST(KivPaintStrokeCacheTest, ReadingTheSameSetAgainSeesItsChanges) {
    namespace K = KivBrushKey;
    const auto set = setWith({{K::auxFlow, 0.25f}, {K::jitterAngle, 0.75f}});
    KivPaintStrokeCache cache;
    cache.readBrushProperties(*set);
    ASSERT_FLOAT_EQ(cache.auxFlow, 0.25f);

    set->propertyForKey(K::auxFlow)->setValueQuiet(0.5f);
    cache.readBrushProperties(*set);
    EXPECT_FLOAT_EQ(cache.auxFlow, 0.5f);

    auto replacement = KivProperty::property();
    replacement->setMaximumValueQuiet(10);
    set->addProperty(replacement, K::jitterAngle);
    replacement->setValueQuiet(2.0f);
    auto added = KivProperty::property();
    added->setMaximumValueQuiet(10);
    set->addProperty(added, K::scatterX);
    added->setValueQuiet(3.0f);
    cache.readBrushProperties(*set);
    EXPECT_FLOAT_EQ(cache.jitterAngle, 2.0f);
    EXPECT_FLOAT_EQ(cache.scatterX, 3.0f);
    EXPECT_FLOAT_EQ(cache.auxFlow, 0.5f);

    const auto other = setWith({{K::auxFlow, 0.125f}});
    cache.readBrushProperties(*other);
    EXPECT_FLOAT_EQ(cache.auxFlow, 0.125f);
    EXPECT_FLOAT_EQ(cache.jitterAngle, 0.0f);
}

}  // namespace
