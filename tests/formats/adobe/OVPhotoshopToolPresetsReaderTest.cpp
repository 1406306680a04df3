/*
 * Reads generated tool preset data through OVPhotoshopToolPresetsReader and checks the single map
 * it returns, which holds the patterns and brush tips under resources and the tools under
 * description. As the reader goes, it passes pixel data to a block that readCase sets beforehand,
 * so each case yields both the map and the pixels in the order they were met. The cases run from
 * files with no sections, through one with several, to a tool count larger than the data.
 */
#include "formats/adobe/OVPhotoshopToolPresetsReader.h"
#include "tests/formats/adobe/AdobeTestFiles.h"

#include <gtest/gtest.h>

namespace {

using adobetest::Handed;

struct Read {
    QVariantMap tools;
    QList<Handed> handed;
};

Read readCase(const char* name) {
    adobetest::setLimits();
    const QByteArray bytes = adobetest::caseBytes(QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << "python3 could not write " << name;
    Read read;
    OVPhotoshopToolPresetsReader reader(OVGenericParser::streamOverData(bytes));
    // Set before tools() is called, because the pixels are handed over during that call; the
    // lambda fills read by reference.
    reader.setTempDataBlock(
        [&read](const QVariantMap& dictionary, const QByteArray& data) { read.handed.append({dictionary, data}); });
    read.tools = reader.tools();
    return read;
}

TEST(OVPhotoshopToolPresetsReader, FilesWithoutSectionsGiveTheBareResult) {
    struct Case {
        const char* name;
        QVariantMap expected;
    };
    // An empty resources list is not the same as no result: without a usable header the map has no
    // keys at all. The maps are compared whole, so a description key would fail here too.
    const QVariantMap noResources{{QStringLiteral("resources"), QVariantList()}};
    const Case cases[] = {{"tpl-signature-only", {}},
                          {"tpl-wrong-signature", {}},
                          {"tpl-header-only", noResources},
                          {"tpl-unknown-past-end", noResources}};
    for (const Case& c : cases) EXPECT_EQ(readCase(c.name).tools, c.expected) << c.name;
}

TEST(OVPhotoshopToolPresetsReader, ReadsResourcesInOrderAndTheToolsOfTheLastSection) {
    const Read read = readCase("tpl-sections");
    const QVariantList resources = read.tools.value(QStringLiteral("resources")).toList();
    ASSERT_EQ(resources.size(), 3);
    EXPECT_EQ(resources[0].toMap().value(QStringLiteral("identifier")), QStringLiteral("pa"));
    EXPECT_FALSE(resources[0].toMap().value(QStringLiteral("forBrush")).toBool());
    // The tip sits between the two patterns, so resources of different kinds share one list in
    // file order.
    EXPECT_EQ(resources[1].toMap().value(QStringLiteral("identifier")), QStringLiteral("tip"));
    EXPECT_EQ(resources[2].toMap().value(QStringLiteral("identifier")), QStringLiteral("pb"));
    const QList<QByteArray> pixels = adobetest::casePixels(QStringLiteral("tpl-sections"));
    ASSERT_EQ(read.handed.size(), pixels.size());
    // The pixels must arrive in the same order as the case lists them, across both kinds of
    // resource.
    for (qsizetype i = 0; i < pixels.size(); ++i) EXPECT_EQ(read.handed[i].data, pixels[i]) << i;

    const QVariantList tools = read.tools.value(QStringLiteral("description")).toList();
    // Exactly two, B and C: tools from an earlier section must not be added to those of the last
    // one.
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].toMap().value(QStringLiteral("name")), QStringLiteral("B") + QChar(u'\0'));
    EXPECT_EQ(tools[1].toMap().value(QStringLiteral("name")), QStringLiteral("C") + QChar(u'\0'));
    const QVariantMap settings = tools[1].toMap().value(QStringLiteral("settings")).toMap();
    EXPECT_EQ(settings.value(QStringLiteral("BlendingMode")), QStringLiteral("9"));
    // A setting with a unit is a nested map, while the blending mode above is plain text.
    EXPECT_EQ(settings.value(QStringLiteral("Opacity")).toMap().value(QStringLiteral("UnitType")).toUInt(), 4U);
}

TEST(OVPhotoshopToolPresetsReader, AHugeToolCountEndsWithTheData) {
    const QVariantList tools = readCase("tpl-huge-tools").tools.value(QStringLiteral("description")).toList();
    // The count in the data is far larger, but only the one tool that is really there may come
    // back.
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools[0].toMap().value(QStringLiteral("name")), QStringLiteral("A"));
}

}  // namespace
