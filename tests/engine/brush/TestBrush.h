/*
 * Gives dab tests a brush whose tips and settings are fully under the test's control. The
 * factories create the object and give it a main tip, while buildProperties registers the keys,
 * with range and default, in the property set that brushProperties hands out. A test then changes
 * single keys through set, adds a second tip if it wants one, and passes the object wherever a
 * brush interface is read. Tip settings such as diameter live in the stamp's own property set,
 * apart from the brush's keys.
 */
#pragma once

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <numbers>
#include <utility>

// A brush made in the test: the keys the dab code reads, with the brush's
// defaults, a round main tip and an optional second tip.
class TestBrush : public KivPresetItem, public KivBrushInterface {
public:
    // Size and hardness are written to the tip's properties, not to the brush's, so set() cannot
    // change them later. With brush(40) the tip gets diameter 40 and keeps hardness 0.8.
    static std::shared_ptr<TestBrush> brush(float diameter = 20, float hardness = 0.8f) {
        auto brush = make<TestBrush>();
        brush->stamp_ = KivCircleStamp::stamp();
        brush->stamp_->properties()->setFloat(diameter, QStringLiteral("diameter"));
        brush->stamp_->properties()->setFloat(hardness, QStringLiteral("hardness"));
        return brush;
    }

    // The brush with another main tip, sized and shaped as that tip is.
    static std::shared_ptr<TestBrush> brushWithStamp(std::shared_ptr<KivStamp> stamp) {
        // The tip is stored as given, with no diameter or hardness written over it.
        auto brush = make<TestBrush>();
        brush->stamp_ = std::move(stamp);
        return brush;
    }

    qint64 type() const override { return 1; }
    std::shared_ptr<KivStamp> stamp() const override { return stamp_; }
    // Null until setSecondStamp is called. Giving a tip does not touch the auxStampEnabled key,
    // which starts at 0 and has to be set separately.
    std::shared_ptr<KivStamp> secondStamp() const override { return secondStamp_; }
    std::shared_ptr<KivProperties> brushProperties() const override { return properties(); }
    Color dynamicPaintColor() const override { return dynamicColor; }

    void setSecondStamp(std::shared_ptr<KivStamp> stamp) { secondStamp_ = std::move(stamp); }
    // Switches are stored as floats too, so a test turns one on with 1 and off with 0.
    void set(const char* key, float value) { properties()->setFloat(value, QString::fromLatin1(key)); }

    // Public so that a test can assign it directly; dynamicPaintColor returns whatever it holds at
    // that moment.
    Color dynamicColor = Color::colorWithWhite(1.0, 1.0);

protected:
    TestBrush() = default;
    // The constructor is protected, so the base needs friendship to create the object on behalf of
    // make.
    friend class KivPresetItem;

    // The base builds its part first, then the keys below are added to the same property set.
    void buildProperties() override {
        KivPresetItem::buildProperties();
        const float pi = std::numbers::pi_v<float>;
        add("spacing", 0, 10, 0.25f);
        add("auxSpacing", 0, 10, 0.25f);
        add("jitterCount", 1, 10, 1);
        add("auxJitterCount", 1, 10, 1);
        for (const char* key : {"jitterEnabled", "dynamicsEnabled", "jitterFlipX", "jitterFlipY", "showColoredPreview",
                                "auxStampEnabled", "dynamicColorEachStroke"})
            add(key, 0, 1, 0);
        for (const char* key : {"jitterAngle", "auxJitterAngle"}) add(key, 0, pi, 0);
        for (const char* key : {"scatterX", "scatterY", "auxScatterX", "auxScatterY"}) add(key, 0, 10, 0);
        for (const char* key : {"jitterSize", "jitterSqueeze", "jitterFlow", "jitterOpacity", "jitterHue",
                                "jitterSaturation", "jitterLightness", "jitterWithColor", "dynamicsMinScatter"})
            add(key, 0, 1, 0);
        // The range of these keys starts at 1, so their resting value is 1 and not 0 as for the
        // switches and jitter amounts.
        for (const char* key : {"dynamicsSize", "dynamicsFlow", "dynamicsOpacity", "dynamicsScatter",
                                "dynamicsPatternOpacity", "dynamicsColor", "dynamicsSizeStylus", "dynamicsFlowStylus",
                                "dynamicsOpacityStylus", "dynamicsScatterStylus", "dynamicsPatternOpacityStylus",
                                "dynamicsColorStylus", "dynamicsAngle", "dynamicsAngleStylus"})
            add(key, 1, 13, 1);
        for (const char* key : {"dynamicsSizeFade", "dynamicsFlowFade", "dynamicsOpacityFade"}) add(key, 0, 10000, 0);
        // These four minimums start at 0.1, unlike dynamicsMinScatter above, which starts at 0.
        add("dynamicsMinScale", 0, 1, 0.1f);
        add("dynamicsMinFlow", 0, 1, 0.1f);
        add("dynamicsMinOpacity", 0, 1, 0.1f);
        add("dynamicsMinPatternOpacity", 0, 1, 0.1f);
        add("dynamicsStylusTiltEffect", 0, 20, 0);
        add("auxFlow", 0, 1, 1);
        add("patternBlending", 1, 30, 4);
        add("patternOpacity", 0, 1, 1);
    }

private:
    // The bounds go in before the default, so that the default is set on a property that already
    // has its range: spacing gets 0 to 10 and then 0.25. The property joins the set last, once it
    // is complete.
    void add(const char* key, float min, float max, float value) {
        const auto property = KivProperty::property();
        property->setMinimumValue(min);
        property->setMaximumValueQuiet(max);
        property->setConversionFactor(1);
        property->setOtherUnitsDecimalPlaces(6);
        property->setPxUnitDecimalPlaces(6);
        property->setDefaultValue(value);
        properties()->addProperty(property, QString::fromLatin1(key));
    }

    std::shared_ptr<KivStamp> stamp_;
    std::shared_ptr<KivStamp> secondStamp_;
};
