/*
 * Exercises a colour item that keeps one master space in "space" with its components in "a" to
 * "d", and derives the values of the other spaces from them. The tests build colours from each
 * space, from saved dictionaries and from swatch entries, then read the results back by property
 * key. Edits go through the item's properties, and the tests follow what an edit does to the
 * master space, the announcements, the copies and the cached slider strips. The two picture tests
 * fix the screen scale first and clear it again at their end, as the image sizes depend on it.
 */
#include "engine/properties/KivColorPresetItem.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include "platform/MainScreen.h"
#include "platform/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// EXPECT_EQ compares these floats exactly, so expected values are written as the same quotient the
// item stores, such as 128 / 255.0f and not 0.502f.
float value(const KivColorPresetItem& color, const char* key) {
    return color.properties()->floatForKey(QLatin1String(key));
}

// What would be saved: the master components and the space, without the derived values that the
// properties also answer for.
QVariantMap savedProperties(KivColorPresetItem& color) {
    return color.dictionaryValue().value("properties").toMap();
}

// The item as a group file holds it: through JSON text and back.
QVariantMap throughJSON(const QVariantMap& dictionary) {
    // The loader then gets the values as JSON gives them back, not the QVariant types the test or
    // the item put in.
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson();
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

TEST(KivColorPresetItem, RGBIsStoredInWholeStepsOf255) {
    // 0.5 * 255 is 127.5, which rounds to 128. The other spaces follow from 128 / 255 = 0.50196
    // and are rounded to their own units: 50 % for value, 50 % for black (from 0.498), and 54 for
    // a lightness of about 53.6.
    auto grey = KivColorPresetItem::colorWithRed(0.5, 0.5, 0.5);
    for (const char* key : {"red", "green", "blue", "a", "b", "c"}) EXPECT_EQ(value(*grey, key), 128 / 255.0f) << key;
    EXPECT_EQ(value(*grey, "value"), 0.5f);
    EXPECT_EQ(value(*grey, "black"), 0.5f);
    EXPECT_EQ(value(*grey, "labL"), 54.0f);

    const QVariantMap dictionary = grey->dictionaryValue();
    EXPECT_EQ(dictionary.keys(), (QStringList{"name", "properties"}));  // no "type", no "identifier"
    EXPECT_EQ(dictionary.value("name"), "Color");
    const QVariantMap saved = dictionary.value("properties").toMap();
    // Three components and the space are enough to rebuild the rest; "d" is saved only for a space
    // with four components.
    EXPECT_EQ(saved.keys(), (QStringList{"a", "b", "c", "space"}));
    EXPECT_EQ(saved.value("space").toFloat(), 0.0f);
    EXPECT_EQ(saved.value("a").toFloat(), 128 / 255.0f);
    EXPECT_EQ(grey->description(), "KivColorPresetItem - Color: 0.501961,0.501961,0.501961");
}

TEST(KivColorPresetItem, EverySpaceDerivesTheOthers) {
    // Half a turn of hue is 180 degrees, which is cyan at full saturation and value.
    auto cyan = KivColorPresetItem::initWithHue(0.5, 1, 1);
    struct Expect {
        const char* key;
        float value;
    };
    for (const Expect& e : {Expect{"red", 0}, {"green", 1}, {"blue", 1}, {"cyan", 1}, {"magenta", 0},
                            {"yellow", 0}, {"black", 0}, {"hue", 0.5f}, {"a", 0.5f}})
        EXPECT_EQ(value(*cyan, e.key), e.value) << e.key;
    EXPECT_EQ(savedProperties(*cyan).value("space").toFloat(), 1.0f);

    // Hue is kept in whole degrees.
    EXPECT_EQ(value(*KivColorPresetItem::initWithHue(0.1234, 1, 1), "hue"), 44 / 360.0f);

    // Values given to a space are rounded to its shown units before they become the components.
    auto lab = KivColorPresetItem::initWithLightness(53.2, 80.1, 67.4);  // about sRGB red
    // 53.2, 80.1 and 67.4 lose their fractions here, which moves the colour slightly off pure red;
    // hence the channel checks below allow a few steps.
    EXPECT_EQ(value(*lab, "a"), 53.0f);
    EXPECT_EQ(value(*lab, "b"), 80.0f);
    EXPECT_EQ(value(*lab, "c"), 67.0f);
    EXPECT_GE(value(*lab, "red"), 250 / 255.0f);
    EXPECT_LE(value(*lab, "green"), 3 / 255.0f);
    EXPECT_LE(value(*lab, "blue"), 3 / 255.0f);

    // Red is (1 - 0) * (1 - 0.5) * 255 = 127.5, rounded to 128; full magenta leaves no green.
    auto ink = KivColorPresetItem::initWithCyan(0, 1, 1, 0.5);
    EXPECT_EQ(value(*ink, "red"), 128 / 255.0f);
    EXPECT_EQ(value(*ink, "green"), 0.0f);
    EXPECT_EQ(savedProperties(*ink).keys(), (QStringList{"a", "b", "c", "d", "space"}));
}

TEST(KivColorPresetItem, EditingADerivedValueMovesTheMasterSpace) {
    auto ink = KivColorPresetItem::initWithCyan(0.2, 0.4, 0.6, 0.1);
    EXPECT_TRUE(savedProperties(*ink).contains("d"));
    // Red belongs to RGB, so the item leaves CMYK for space 0: "a" now holds the edited red, and
    // the fourth component must not stay behind in the saved form.
    ink->properties()->setFloat(1.0f, "red");
    const QVariantMap saved = savedProperties(*ink);
    EXPECT_EQ(saved.value("space").toFloat(), 0.0f);
    EXPECT_FALSE(saved.contains("d"));
    EXPECT_EQ(saved.value("a").toFloat(), 1.0f);
    // Red is now the strongest channel at full, so black takes up nothing and no cyan is left.
    EXPECT_EQ(value(*ink, "cyan"), 0.0f);

    auto rgb = KivColorPresetItem::colorWithRed(0.8, 0.4, 0.2);
    auto copy = rgb->copyColor();
    EXPECT_TRUE(rgb->isEqual(*copy));
    // 204, 102, 51 is hue 20 degrees, saturation 75 %, value 80 %.
    rgb->properties()->setFloat(0.5f, "saturation");
    EXPECT_EQ(savedProperties(*rgb).value("space").toFloat(), 1.0f);
    EXPECT_EQ(value(*rgb, "a"), 20 / 360.0f);
    EXPECT_EQ(value(*rgb, "b"), 0.5f);
    EXPECT_EQ(value(*rgb, "c"), 0.8f);
    // At value 80 % the strongest channel is 204, and saturation 50 % puts the weakest at 102. Hue
    // 20 degrees lies a third of the way from red to yellow, so green is 102 + 102 / 3 = 136.
    EXPECT_EQ(value(*rgb, "red"), 204 / 255.0f);
    EXPECT_EQ(value(*rgb, "green"), 136 / 255.0f);
    EXPECT_EQ(value(*rgb, "blue"), 102 / 255.0f);
    EXPECT_FALSE(rgb->isEqualToColor(*copy));

    // Back to the same channels, but in another master space.
    rgb->properties()->setFloat(0.75f, "saturation");
    // Saturation 75 % gives 204, 102 and 51 again. isEqualToColor looks at the colour alone, while
    // isEqual also tells the hue-based master space from the copy's RGB.
    EXPECT_TRUE(rgb->isEqualToColor(*copy));
    EXPECT_FALSE(rgb->isEqual(*copy));
}

TEST(KivColorPresetItem, AnEditIsAnnouncedOnceWithItsKey) {
    auto color = KivColorPresetItem::blackColor();
    QStringList keys;
    // Only the address of this variable matters: it identifies the observer when it is added and
    // removed.
    const int observer = 0;
    NotificationCenter::defaultCenter()->addObserver(
        &observer, "KivPresetItemDidChange", nullptr, [&](const Notification& n) {
            const QVariantMap payload = n.object().toMap();
            // Other items announce under the same name, so the payload's item is compared before
            // its key is kept.
            if (payload.value("presetItem").value<std::shared_ptr<KivPresetItem>>() == color)
                keys << payload.value("key").toString();
        });
    color->properties()->setFloat(0.5f, "green");
    // The block holds references to locals of this test, so it must be removed before they go out
    // of scope.
    NotificationCenter::defaultCenter()->removeObserver(&observer);
    // The refresh writes quietly; only the space switch and the edit itself are told.
    EXPECT_TRUE(keys.contains("green"));
    EXPECT_FALSE(keys.contains("a"));
    EXPECT_FALSE(keys.contains("hue"));
    EXPECT_TRUE(color->propertyChangedFlag());
}

TEST(KivColorPresetItem, LoadsTheMasterSpaceAndRoundsItsComponents) {
    QVariantMap stored{{"name", "Ink"},
                       {"properties", QVariantMap{{"space", 2}, {"a", 0}, {"b", 1}, {"c", 1}, {"d", 0}}}};
    // Space 2 is CMYK: no cyan, full magenta and yellow and no black make pure red.
    auto red = KivColorPresetItem::initWithDictionary(throughJSON(stored));
    EXPECT_EQ(red->name(), "Ink");
    EXPECT_EQ(value(*red, "red"), 1.0f);
    EXPECT_EQ(value(*red, "green"), 0.0f);
    EXPECT_EQ(value(*red, "blue"), 0.0f);

    // Components are re-rounded to the master space's shown units (whole percent).
    stored["properties"] = QVariantMap{{"space", 2}, {"a", 0.123456}, {"b", 1}, {"c", 1}, {"d", 0}};
    auto rounded = KivColorPresetItem::initWithDictionary(stored);
    // 0.123456 is 12.3 %, kept as 12 %; both the component and the cyan value show the rounded
    // number.
    EXPECT_EQ(value(*rounded, "a"), 0.12f);
    EXPECT_EQ(value(*rounded, "cyan"), 0.12f);
    // The derived values come from the components as loaded (rounded to five decimals).
    EXPECT_EQ(value(*rounded, "red"), std::round(float((1 - 0.12346) * 255)) / 255.0f);

    // Written and read back: an equal colour in the same space.
    auto lab = KivColorPresetItem::initWithLightness(40, -20, 30);
    // isEqual also compares names, so naming the colour makes the round trip check that the name
    // survives as well.
    lab->setNameQuiet("Olive");
    auto back = KivColorPresetItem::initWithDictionary(throughJSON(lab->dictionaryValue()));
    EXPECT_TRUE(back->isEqual(*lab));
    EXPECT_TRUE(back->isEqualToColor(*lab));

    // A space without a conversion loads as black; 3.5 already counts as that space.
    for (double space : {4.0, 3.5}) {
        auto none = KivColorPresetItem::initWithDictionary(
            {{"properties", QVariantMap{{"space", space}, {"a", 0.7}, {"b", 0.7}, {"c", 0.7}}}});
        // 3.5 is rounded up to 4, not cut to 3, so both turns of the loop end in the same space,
        // and the stored components of 0.7 give way to 0.
        EXPECT_EQ(none->properties()->integerForKey("space"), 4);
        EXPECT_EQ(value(*none, "red"), 0.0f);
        EXPECT_EQ(value(*none, "black"), 1.0f);
        EXPECT_EQ(value(*none, "a"), 0.0f);
    }
}

TEST(KivColorPresetItem, CopiesAreIndependentAndEqual) {
    auto original = KivColorPresetItem::initWithCyan(0.1, 0.2, 0.3, 0.4);
    original->setNameQuiet("Slate");
    auto copy = original->copyColor();
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->name(), "Slate");
    EXPECT_TRUE(copy->isEqual(*original));
    EXPECT_EQ(copy->dictionaryValue().value("properties"), original->dictionaryValue().value("properties"));
    // Index 3 is the fourth component, which CMYK shows in percent; the copy must have its
    // components set up for the master space, not just hold their numbers.
    EXPECT_EQ(copy->componentPropertiesArray()[3]->conversionFactor(), 100.0f);
    copy->properties()->setFloat(0.9f, "black");
    EXPECT_EQ(value(*original, "black"), 0.4f);

    // A differently named colour is unequal; an unnamed other is compared by value only.
    copy = original->copyColor();
    copy->setNameQuiet("Other");
    EXPECT_FALSE(original->isEqual(*copy));
    copy->setNameQuiet(QString());
    // The name is ignored when the colour passed in has none; the receiver is still called "Slate"
    // here.
    EXPECT_TRUE(original->isEqual(*copy));
}

TEST(KivColorPresetItem, ReadsSwatches) {
    struct Row {
        QVariantMap swatch;
        float red, green, blue;
        QString name;
    };
    // Each row gives a swatch, the channels it must become and its name. Numeric models 0, 1 and 2
    // and the text models read their components from "w" on, except grey, which reads "z". Without
    // a name of its own, a swatch is named after its components on a 0 to 255 scale, so grey 0.2
    // becomes "r=51 g=51 b=51"; from a "$$$/" name only the text after the equals sign is kept.
    const Row rows[] = {
        {{{"colorModel", 0}, {"valueType", "Int16"}, {"w", 65535}, {"x", 0}, {"y", 0}}, 1, 0, 0, "r=255 g=0 b=0"},
        // Adobe swatch CMYK is the paper left: no cyan, full magenta and yellow, no black.
        {{{"colorModel", 2}, {"valueType", "Int16"}, {"w", 65535}, {"x", 0}, {"y", 0}, {"z", 65535}},
         1, 0, 0, "c=0 m=255 y=255 k=0"},
        {{{"colorModel", 1}, {"valueType", "Int8"}, {"w", 0}, {"x", 255}, {"y", 255}, {"name", "Hot"}},
         1, 0, 0, "Hot"},
        // A gradient stop's hue in degrees.
        {{{"colorModel", 1}, {"valueType", "Percent"}, {"w", QVariantMap{{"UnitType", 0}, {"Value", 120}}},
          {"x", 100}, {"y", 100}},
         0, 1, 0, ""},
        {{{"colorModel", "RGB "}, {"valueType", "Float32"}, {"w", 0.0f}, {"x", 0.0f}, {"y", 1.0f},
          {"name", "$$$/Swatch/Blue=Deep Blue"}},
         0, 0, 1, "Deep Blue"},
        {{{"colorModel", "CMYK"}, {"valueType", "Float32"}, {"w", 0.0f}, {"x", 1.0f}, {"y", 1.0f}, {"z", 0.0f}},
         1, 0, 0, "c=0 m=255 y=255 k=0"},
        {{{"colorModel", "Gray"}, {"valueType", "Float32"}, {"z", 0.2f}}, 51 / 255.0f, 51 / 255.0f, 51 / 255.0f,
         "r=51 g=51 b=51"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        auto color = KivColorPresetItem::initWithDictACOorASE(row.swatch);
        ASSERT_TRUE(color);
        EXPECT_EQ(value(*color, "red"), row.red);
        EXPECT_EQ(value(*color, "green"), row.green);
        EXPECT_EQ(value(*color, "blue"), row.blue);
        // An empty name in the table means that the row does not check the name.
        if (!row.name.isEmpty()) {
            EXPECT_EQ(color->name(), row.name);
        }
    }

    // 16-bit L*a*b* numbers are signed hundredths.
    auto lab = KivColorPresetItem::initWithDictACOorASE(
        {{"colorModel", 7}, {"valueType", "Int16"}, {"w", 5000}, {"x", 65536 - 2000}, {"y", 3000}});
    ASSERT_TRUE(lab);
    // 65536 - 2000 is how -2000 looks as an unsigned 16-bit number; read as signed and divided by
    // 100 it gives -20.
    EXPECT_EQ(value(*lab, "a"), 50.0f);
    EXPECT_EQ(value(*lab, "b"), -20.0f);
    EXPECT_EQ(value(*lab, "c"), 30.0f);
    // The made-up name multiplies by 255 here too, although these components are not fractions: 50
    // * 255 is 12750.
    EXPECT_EQ(lab->name(), "l=12750 a=-5100 b=7650");

    // Percent drops the fraction.
    auto percent = KivColorPresetItem::initWithDictACOorASE(
        {{"colorModel", 0}, {"valueType", "Percent"}, {"w", 45.7}, {"x", 0}, {"y", 0}});
    // 45.7 becomes 45 %, and 0.45 * 255 = 114.75 rounds to 115; with the fraction kept it would be
    // 117.
    EXPECT_EQ(value(*percent, "red"), std::round(0.45f * 255) / 255.0f);

    // Grey swatches of Adobe swatch files and unknown models give nothing.
    for (const QVariant& model : {QVariant(8), QVariant(3), QVariant("LAB ")})
        EXPECT_FALSE(KivColorPresetItem::initWithDictACOorASE({{"colorModel", model}, {"valueType", "Int16"}}));
}

TEST(KivColorPresetItem, SliderStripsRunOverEachRange) {
    // Strip sizes are checked in pixels, so the scale must not come from the machine's screen.
    MainScreen::setScaleOverride(1.0);
    auto color = KivColorPresetItem::colorWithRed(0.2, 0.4, 0.6);
    const auto image = [&](const char* key) { return color->properties()->propertyForKey(key)->controlImage(); };
    const QImage hue = image("hue");
    ASSERT_EQ(hue.size(), QSize(12, 1));
    // Twelve pixels share 360 degrees in steps of 30, so pixel 4 is at 120 degrees, pure green.
    EXPECT_EQ(hue.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(hue.pixelColor(4, 0), QColor(0, 255, 0));
    EXPECT_EQ(hue.pixelColor(11, 0), QColor(255, 0, 128));  // 330 degrees: the strip stops short of red

    const QImage red = image("red");
    ASSERT_EQ(red.size(), QSize(10, 1));
    // The edited channel runs from 0 to full across the ten pixels, both ends included, while
    // green and blue stay at the colour's 102 and 153.
    EXPECT_EQ(red.pixelColor(0, 0), QColor(0, 102, 153));
    EXPECT_EQ(red.pixelColor(9, 0), QColor(255, 102, 153));
    const QImage black = image("black");
    EXPECT_EQ(black.pixelColor(9, 0), QColor(0, 0, 0));
    const QImage lightness = image("labL");
    EXPECT_EQ(lightness.size(), QSize(10, 1));
    EXPECT_EQ(lightness.pixelColor(0, 0).red(), 0);
    EXPECT_EQ(image("labA").size(), QSize(10, 1));

    // An edit drops the edited property's strip; asking for it rebuilds every strip.
    color->properties()->setFloat(1.0f, "green");
    // The order of these three requests matters. The red strip is still the cached one with the
    // old green of 102; asking for green, whose strip was dropped, rebuilds them all, and only
    // then does red show the new green of 255.
    EXPECT_EQ(image("red").pixelColor(0, 0), QColor(0, 102, 153));
    EXPECT_EQ(image("green").pixelColor(9, 0), QColor(51, 255, 153));
    EXPECT_EQ(image("red").pixelColor(0, 0), QColor(0, 255, 153));
    MainScreen::setScaleOverride(std::nullopt);
}

TEST(KivColorPresetItem, ThumbnailIsFilledWithTheColour) {
    MainScreen::setScaleOverride(2.0);
    auto color = KivColorPresetItem::redColor();
    const QImage thumbnail = color->thumbnailWithSize(CGSizeMake(10, 5));
    // 10 by 5 points at scale 2 make 20 by 10 pixels; the last pixel is read next to show that the
    // fill reaches the far corner.
    EXPECT_EQ(thumbnail.size(), QSize(20, 10));
    EXPECT_EQ(thumbnail.pixelColor(19, 9), QColor(255, 0, 0));
    MainScreen::setScaleOverride(std::nullopt);
}

}  // namespace
