// What the readers give is what the colour and gradient libraries' imports take.
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "formats/adobe/OVAdobeColorsParser.h"
#include "formats/adobe/OVAdobeSwatchExchangeParser.h"
#include "formats/adobe/OVGradientReader.h"
#include "tests/formats/adobe/AdobeTestFiles.h"

#include <gtest/gtest.h>

namespace {

// Library colours keep 8 bits a channel.
constexpr double Tolerance = 1.0 / 255;

// The ASSERT leaves this helper when the item is null, before its colour is read; what names the
// failing colour in the messages.
void expectColour(const std::shared_ptr<KivColorPresetItem>& item, double red, double green, double blue,
                  const char* what) {
    ASSERT_TRUE(item) << what;
    const Color colour = item->color();
    EXPECT_NEAR(colour.red(), red, Tolerance) << what;
    EXPECT_NEAR(colour.green(), green, Tolerance) << what;
    EXPECT_NEAR(colour.blue(), blue, Tolerance) << what;
}

// Passes one swatch map through the library's import. An index past the end passes an empty map.
std::shared_ptr<KivColorPresetItem> swatch(const QVariantList& swatches, qsizetype i) {
    return KivColorPresetItem::initWithDictACOorASE(swatches.value(i).toMap());
}

TEST(ReadPresetsReachTheLibraries, SwatchesBecomeColours) {
    const QVariantList aco = OVAdobeColorsParser(adobetest::caseBytes(QStringLiteral("aco-v1-v2"))).colorSwatches();
    ASSERT_EQ(aco.size(), 4);
    // 32768 / 65535 is just above 0.5 and falls between the 8-bit steps 127 / 255 and 128 / 255.
    // Either is within the tolerance, so the rounding direction does not matter.
    expectColour(swatch(aco, 0), 1.0, 32768 / 65535.0, 0.0, "ACO RGB");
    EXPECT_EQ(swatch(aco, 0)->name(), QStringLiteral("Orange"));
    EXPECT_TRUE(swatch(aco, 1)) << "ACO CMYK";
    EXPECT_TRUE(swatch(aco, 3)) << "ACO Lab";

    const QVariantList ase =
        OVAdobeSwatchExchangeParser(adobetest::caseBytes(QStringLiteral("ase-lab-unknown"))).colorSwatches();
    ASSERT_EQ(ase.size(), 4);
    expectColour(swatch(ase, 0), 0.25, 0.5, 0.75, "ASE first RGB");
    // The last swatch follows the Lab and the unknown one, so its values also show that the order
    // survived the reading.
    expectColour(swatch(ase, 3), 1.0, 0.0, 0.5, "ASE last RGB");
}

TEST(ReadPresetsReachTheLibraries, GradientsBecomeGradients) {
    const auto v3 = OVGradientReader(OVGenericParser::streamOverData(adobetest::caseBytes(QStringLiteral("grd-v3"))))
                        .gradients();
    ASSERT_TRUE(v3 && !v3->isEmpty());
    const auto stripes = KivGradientPresetItem::initWithDictGRD(v3->first().toMap());
    ASSERT_TRUE(stripes);
    EXPECT_EQ(stripes->name(), QStringLiteral("Stripes"));
    ASSERT_EQ(stripes->colorStops().size(), 2u);
    // The reader gives this stop the bytes 255, 127 and 1, and the library must divide them by
    // 255.
    expectColour(stripes->colorStops()[0]->colorItem(), 1.0, 127 / 255.0, 1 / 255.0, "version 3 stop");
    // The stored offset 4096 becomes position 1.0.
    EXPECT_NEAR(stripes->colorStops()[1]->position(), 1.0, Tolerance);
    ASSERT_EQ(stripes->opacityStops().size(), 3u);
    // The reader's 50 percent becomes 0.5.
    EXPECT_NEAR(stripes->opacityStops()[1]->opacity(), 0.5, Tolerance);

    const auto v5 = OVGradientReader(OVGenericParser::streamOverData(adobetest::caseBytes(QStringLiteral("grd-v5"))))
                        .gradients();
    ASSERT_TRUE(v5 && !v5->isEmpty());
    // The RGB stops of the solid gradient.
    QVariantMap solid = v5->first().toMap();
    QVariantList rgb;
    // The colorModel alone is not enough: the stop at 3072 also has 0 there but carries no
    // components. Asking for w as well leaves only the stop at offset 0.
    for (const QVariant& stop : solid.value(QStringLiteral("colorStops")).toList())
        if (stop.toMap().value(QStringLiteral("colorModel")).toInt() == 0 && stop.toMap().contains(QStringLiteral("w")))
            rgb.append(stop);
    // insert() replaces the list under the existing key; the rest of the gradient, including its
    // opacity stops, stays as it was read.
    solid.insert(QStringLiteral("colorStops"), rgb);
    const auto colours = KivGradientPresetItem::initWithDictGRD(solid);
    ASSERT_TRUE(colours);
    ASSERT_EQ(colours->colorStops().size(), 1u);
    expectColour(colours->colorStops()[0]->colorItem(), 1.0, 128 / 255.0, 0.0, "version 5 stop");
    ASSERT_EQ(colours->opacityStops().size(), 2u);
    // The reader's 49 percent, kept as a fraction.
    EXPECT_NEAR(colours->opacityStops()[1]->opacity(), 0.49, Tolerance);
}

TEST(ReadPresetsReachTheLibraries, GradientStopsBeyondTheirRangesStopAtTheirEnds) {
    const auto read = OVGradientReader(OVGenericParser::streamOverData(
                                           adobetest::caseBytes(QStringLiteral("grd-v3-out-of-range"))))
                          .gradients();
    // The reader still returns the gradient; what is tested below is how the import limits the
    // values.
    ASSERT_TRUE(read && read->size() == 1);
    const auto far = KivGradientPresetItem::initWithDictGRD(read->first().toMap());
    ASSERT_TRUE(far);
    ASSERT_EQ(far->colorStops().size(), 3u);
    ASSERT_EQ(far->opacityStops().size(), 2u);
    // The stops within range are as stored: the first colour stop and the first opacity stop's place.
    EXPECT_EQ(far->colorStops()[0]->position(), 0.0f);
    // Compared exactly, since a stop already within range must not be moved by the limiting.
    EXPECT_EQ(far->colorStops()[0]->midPoint(), 0.5f);
    EXPECT_EQ(far->opacityStops()[0]->position(), 0.0f);
    for (const auto& stop : far->colorStops()) {
        EXPECT_GE(stop->position(), 0.0f);
        EXPECT_LE(stop->position(), 1.0f);
    }
    // Starts at 1 because the first stop is within range. The other two must end at exactly 1.0:
    // with 4096 as full length, an offset of 266240 would otherwise give position 65.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(far->colorStops()[i]->position(), 1.0f) << i;
        EXPECT_EQ(far->colorStops()[i]->midPoint(), 1.0f) << i;
    }
    EXPECT_EQ(far->opacityStops()[0]->opacity(), 1.0);
    EXPECT_EQ(far->opacityStops()[1]->position(), 1.0f);
    EXPECT_EQ(far->opacityStops()[1]->midPoint(), 1.0f);
    // Limiting the place and midpoint of this stop must leave its opacity, which is within range,
    // untouched.
    EXPECT_NEAR(far->opacityStops()[1]->opacity(), 0.5, Tolerance);
    // A stop moved to the end keeps its own colour, here pure blue.
    expectColour(far->colorStops()[1]->colorItem(), 0.0, 0.0, 1.0, "the stop at 266240");
}

}  // namespace
