// The filters' values as property sets: each value's range, default, unit and
// shown decimals; what a typed value becomes; the order the panel shows them
// in; and what a filter remembers from the last one applied by the edit.
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterable.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/graph/KivOperation2.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "tests/engine/adjustments/FilteredLayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kW = 300;
constexpr int kH = 200;
constexpr float kPi = 3.1415927f;
constexpr float kDegree = kPi / 180;

class KivFilterPropertiesTest : public FilteredLayerTest<kW, kH> {
protected:
    void SetUp() override {
        FilteredLayerTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        std::vector<uint8_t> bytes;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) bytes.insert(bytes.end(), {uint8_t(x), uint8_t(y), 90, 255});
        loadBytes(bytes);
    }
    void TearDown() override {
        KivFilterEdit::shared().reset();
        FilteredLayerTest::TearDown();
    }

    // The filter the edit starts with its panel, as the Filters menu does.
    std::shared_ptr<KivFilterable> start(const QString& className) {
        EXPECT_TRUE(KivFilterEdit::shared().startFilter(image, className, false)) << className.toStdString();
        return KivFilterEdit::shared().activeFilterable();
    }
};

struct ValueCase {
    const char* filter;
    const char* key;
    const char* title;
    float minimum, maximum, defaultValue, conversionFactor;
    KivUnit unit;
    int decimals;
    // A value typed in the stored scale and what it is kept as.
    float typed, kept;
};

// The declared values of the filters, as the panels show them: document
// pixels, per cent of a fraction, degrees of an angle in radians.
const std::vector<ValueCase> kValueCases = {
    {"KivGaussianBlurFilter", "radius", "Radius", 0.1f, 500, 20, 1, KivUnitPixel, 1, 20.46f, 20.5f},
    {"KivGaussianBlurFilter", "edgeMode", "Edge Mode", 1, 4, 2, 1, KivUnitNone, 0, 3.4f, 3},
    {"KivBoxBlurFilter", "radius", "Radius", 0.1f, 500, 20, 1, KivUnitPixel, 1, 0.01f, 0.1f},
    {"KivSurfaceBlurFilter", "radius", "Radius", 0.1f, 50, 15, 1, KivUnitPixel, 0, 7.6f, 8},
    {"KivSurfaceBlurFilter", "threshold", "Threshold", 2, 255, 50, 1, KivUnitNone, 0, 300, 255},
    {"KivMotionBlurFilter", "radius", "Radius", 0.1f, 500, 40, 1, KivUnitPixel, 1, 12.34f, 12.3f},
    {"KivMotionBlurFilter", "angle", "Angle", -kPi, kPi, 0, 57.29578f, KivUnitDegree, 2, -4, -kPi},
    {"KivRadialBlurFilter", "angle", "Angle", 0.0174533f, 0.7853982f, 0.0872665f, 57.29578f, KivUnitDegree, 2, 0, 0.0174533f},
    {"KivRadialBlurFilter", "centerX", "Center X", 0, kW, kW / 2, 1, KivUnitPixel, 1, 400, kW},
    {"KivZoomBlurFilter", "centerY", "Center Y", -kH, 2 * kH, kH / 2, 1, KivUnitPixel, 1, -50.26f, -50.3f},
    {"KivSharpenFilter", "strength", "Strength", 1, 100, 50, 1, KivUnitNone, 0, 33.5f, 34},
    {"KivUnsharpMaskFilter", "radius", "Radius", 0.1f, 500, 2, 1, KivUnitPixel, 1, 600, 500},
    {"KivUnsharpMaskFilter", "amount", "Amount", 0.01f, 5, 1, 100, KivUnitPercent, 0, 1.234f, 1.23f},
    {"KivUnsharpMaskFilter", "threshold", "Threshold", 0, 255, 0, 1, KivUnitNone, 0, 12.4f, 12},
    {"KivHighPassFilter", "amount", "Amount", 0.01f, 2, 1, 100, KivUnitPercent, 0, 0, 0.01f},
    {"KivEdgeDetectFilter", "blurRadius", "Blur Radius", 0, 50, 0, 1, KivUnitPixel, 1, 2.25f, 2.3f},
    {"KivEdgeDetectFilter", "amount", "Amount", 0.1f, 5, 1, 100, KivUnitPercent, 0, 0.05f, 0.1f},
    {"KivEdgeDetectFilter", "threshold", "Threshold", 0, 100, 0, 1, KivUnitNone, 0, 101, 100},
    {"KivEdgeDetectFilter", "black", "black", 0, 1, 0, 1, KivUnitNone, 0, 1, 1},
    {"KivEmbossFilter", "angle", "Angle", -kPi, kPi, kPi / 2, 57.29578f, KivUnitDegree, 0, 10.4f * kDegree, 10 * kDegree},
    {"KivBumpmapFilter", "height", "Height", 1, 100, 4, 1, KivUnitPixel, 0, 0, 1},
    {"KivEmbossFilter", "amount", "Amount", 0, 3, 1, 100, KivUnitPercent, 0, 2.5f, 2.5f},
    {"KivTwirlFilter", "angle", "Angle", -4 * kPi, 4 * kPi, kPi, 57.29578f, KivUnitDegree, 0, 100, 4 * kPi},
    {"KivTwirlFilter", "scale", "Scale", 0.1f, 2, 1, 100, KivUnitPercent, 0, 0.557f, 0.56f},
    {"KivTwirlFilter", "proportional", "proportional", 0, 1, 1, 1, KivUnitNone, 0, 0, 0},
    {"KivPinchFilter", "amount", "Amount", -1, 1, 0.5f, 100, KivUnitPercent, 0, -2, -1},
    {"KivCircleWavesFilter", "count", "Count", 1, 100, 10, 1, KivUnitNone, 0, 4.6f, 5},
    {"KivAddNoiseFilter", "amount", "Amount", 0, 2, 0.2f, 100, KivUnitPercent, 0, 0.333f, 0.33f},
    {"KivDiffuseFilter", "amount", "Amount", 0, 500, 10, 1, KivUnitPixel, 0, 2.5f, 3},
    {"KivPixelizeFilter", "size", "Size", 1, 300, 20, 1, KivUnitPixel, 0, 0, 1},
    {"KivPixelizeFilter", "ratio", "Aspect Ratio", -1, 1, 0, 100, KivUnitPercent, 0, -0.5f, -0.5f},
    {"KivPolarCoordinatesFilter", "coordinateChange", "Mode", 1, 2, 1, 1, KivUnitNone, 0, 2, 2},
    {"KivOffsetFilter", "edgeMode", "Edge Mode", 1, 4, 3, 1, KivUnitNone, 0, 0, 1},
    {"KivStripesFilter", "angle", "Angle", -kPi / 2, kPi / 2, 0, 57.29578f, KivUnitDegree, 0, 2, kPi / 2},
    {"KivCheckerboardFilter", "checkerboardOpacity2", "Opacity 2", 0, 1, 1, 100, KivUnitPercent, 0, 0.25f, 0.25f},
    {"KivVignetteFilter", "radius", "Radius", 0, 3, 1.5f, 100, KivUnitPercent, 0, 3.5f, 3},
    {"KivVignetteFilter", "centerX", "Center X", 0, kW, kW / 2, 1, KivUnitPixel, 1, -1, 0},
    {"KivPatternizeFilter", "spacingX", "Spacing X", -0.5f, 2, 0, 100, KivUnitPercent, 0, -0.6f, -0.5f},
};

TEST_F(KivFilterPropertiesTest, EveryValueHasItsRangeDefaultAndUnit) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.key);
        const auto filter = start(QString::fromUtf8(c.filter));
        ASSERT_TRUE(filter);
        const auto values = filter->properties();
        ASSERT_TRUE(values);
        const auto p = values->propertyForKey(QString::fromUtf8(c.key));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->title(), QString::fromUtf8(c.title));
        EXPECT_FLOAT_EQ(p->minimumValue(), c.minimum);
        EXPECT_FLOAT_EQ(p->maximumValue(), c.maximum);
        EXPECT_FLOAT_EQ(p->defaultValue(), c.defaultValue);
        EXPECT_FLOAT_EQ(p->value(), c.defaultValue);
        EXPECT_FLOAT_EQ(p->conversionFactor(), c.conversionFactor);
        EXPECT_EQ(p->displayUnit(), c.unit);
        EXPECT_EQ(p->decimalPlacesForUnit(p->displayUnit()), c.decimals);
        EXPECT_TRUE(p->save());
        values->setFloat(c.typed, QString::fromUtf8(c.key));
        EXPECT_NEAR(p->value(), c.kept, 1e-5);
        KivFilterEdit::shared().endFilter();
    }
}

// The panel's rows follow the order the values are added in; the keyboard's
// unit is there for every filter but is neither a row nor saved.
TEST_F(KivFilterPropertiesTest, ValuesComeInTheirOrderWithTheKeyboardUnitApart) {
    const std::vector<std::pair<const char*, std::vector<QString>>> orders = {
        {"KivGaussianBlurFilter", {"radius", "edgeMode"}},
        {"KivSurfaceBlurFilter", {"radius", "threshold", "edgeMode"}},
        {"KivRadialBlurFilter", {"angle", "edgeMode", "centerX", "centerY"}},
        {"KivEdgeDetectFilter", {"blurRadius", "amount", "threshold", "edgeMode", "color", "black"}},
        {"KivEmbossFilter", {"angle", "height", "amount", "color", "edgeMode"}},
        {"KivTwirlFilter", {"angle", "proportional", "scale", "edgeMode", "centerX", "centerY"}},
        {"KivCircleWavesFilter", {"angle", "count", "proportional", "scale", "edgeMode", "centerX", "centerY"}},
        {"KivPatternizeFilter",
         {"sourceOriginX", "sourceOriginY", "sourceSizeWidth", "sourceSizeHeight", "spacingX", "spacingY", "lineOffset",
          "topLeftAlign"}},
    };
    for (const auto& [className, keys] : orders) {
        SCOPED_TRACE(className);
        const auto filter = start(QString::fromUtf8(className));
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->propertyKeys(), keys);
        const auto unit = filter->properties()->propertyForKey(QStringLiteral("iosKeyboardUnit"));
        ASSERT_TRUE(unit);
        EXPECT_FALSE(unit->save());
        EXPECT_EQ(unit->maximumValue(), 7);
        EXPECT_EQ(unit->dataObj(), std::shared_ptr<void>(KivPresetManager::sharedInstance()->unitsContainer()));
        EXPECT_FALSE(filter->properties()->dictionaryValue().contains(QStringLiteral("iosKeyboardUnit")));
        EXPECT_EQ(filter->properties()->propertyForKey(QStringLiteral("edgeMode")) != nullptr,
                  std::find(keys.begin(), keys.end(), QStringLiteral("edgeMode")) != keys.end());
        KivFilterEdit::shared().endFilter();
    }
}

// The filter's own setters keep to the same range and grid as the panel; a
// value that is no number leaves the value as it was.
TEST_F(KivFilterPropertiesTest, SettersKeepTheGridAndIgnoreNoNumber) {
    const auto filter = std::dynamic_pointer_cast<KivGaussianBlurFilter>(start(QStringLiteral("KivGaussianBlurFilter")));
    ASSERT_TRUE(filter);
    filter->setRadius(12.34);
    EXPECT_FLOAT_EQ(float(filter->radius()), 12.3f);
    filter->setRadius(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ(float(filter->radius()), 12.3f);
    filter->setRadius(std::numeric_limits<double>::infinity());
    EXPECT_FLOAT_EQ(float(filter->radius()), 12.3f);
    filter->setRadius(1e9);
    EXPECT_FLOAT_EQ(float(filter->radius()), 500.0f);
}

struct RememberCase {
    const char* filter;
    const char* key;
    float applied;
    float cancelled;
    // Values that start afresh at each opening, with where they start.
    std::vector<std::pair<const char*, float>> fresh;
};

// What a filter starts with: the values of the last one of its class applied
// through the edit (not of one cancelled), except the handles placed from the
// image, which start at its centre or from the layer again.
TEST_F(KivFilterPropertiesTest, ANewFilterStartsWithTheValuesLastApplied) {
    const std::vector<RememberCase> cases = {
        {"KivSharpenFilter", "strength", 80, 20, {}},
        {"KivHighPassFilter", "radius", 3.5f, 9, {}},
        {"KivEdgeDetectFilter", "black", 1, 0, {}},
        {"KivStripesFilter", "thickness", 33, 5, {}},
        {"KivVignetteFilter", "hardness", 0.6f, 0.1f, {{"centerX", kW / 2.0f}, {"centerY", kH / 2.0f}}},
    };
    for (const RememberCase& c : cases) {
        SCOPED_TRACE(c.filter);
        const QString className = QString::fromUtf8(c.filter);
        const QString key = QString::fromUtf8(c.key);
        auto filter = start(className);
        ASSERT_TRUE(filter);
        filter->properties()->setFloat(c.applied, key);
        for (const auto& [freshKey, startsAt] : c.fresh) filter->properties()->setFloat(startsAt + 7, freshKey);
        KivFilterEdit::shared().applyThenEndFilter();
        ASSERT_FALSE(KivFilterEdit::shared().isFiltering());

        filter = start(className);
        ASSERT_TRUE(filter);
        EXPECT_FLOAT_EQ(filter->properties()->floatForKey(key), c.applied);
        for (const auto& [freshKey, startsAt] : c.fresh)
            EXPECT_FLOAT_EQ(filter->properties()->floatForKey(freshKey), startsAt) << freshKey;
        filter->properties()->setFloat(c.cancelled, key);
        KivFilterEdit::shared().endFilter();

        filter = start(className);
        ASSERT_TRUE(filter);
        EXPECT_FLOAT_EQ(filter->properties()->floatForKey(key), c.applied);
        KivFilterEdit::shared().endFilter();
    }
}

// A value changed through the set reaches the operation and the live preview:
// the filter's getter and what it pushes agree at once.
TEST_F(KivFilterPropertiesTest, AChangedValueReachesTheFilterAtOnce) {
    const auto filter = start(QStringLiteral("KivSharpenFilter"));
    ASSERT_TRUE(filter);
    filter->properties()->setFloat(1, QStringLiteral("edgeMode"));
    EXPECT_EQ(filter->filterOperation()->edgeMode(), 1);
}

}  // namespace
