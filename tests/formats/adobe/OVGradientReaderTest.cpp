/*
 * Checks the gradient maps read from GRD data of versions 3 and 5, and which inputs give no result
 * at all. Most tests go through readCase, which wraps generated bytes in a stream and asks
 * OVGradientReader for its gradients; one drives OVGradientVersion5Parser directly so that a
 * colour book can be attached, and the last reads real files by URL. The returned optional
 * matters: nothing means the data could not be read as gradients, while an empty list means it was
 * read and held none.
 */
#include "formats/adobe/OVGradientReader.h"
#include "formats/adobe/OVGradientVersion5Parser.h"
#include "tests/formats/adobe/AdobeTestFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

std::optional<QVariantList> readCase(const char* name) {
    const QByteArray bytes = adobetest::caseBytes(QLatin1String(name));
    // Only grd-empty may have no bytes; for the other cases, empty data means that the case could
    // not be made.
    EXPECT_TRUE(bytes.size() > 0 || QLatin1String(name) == QLatin1String("grd-empty")) << name;
    OVGradientReader reader(OVGenericParser::streamOverData(bytes));
    return reader.gradients();
}

// An index past the end gives an empty map, so a short list shows up as failed comparisons and not
// as a crash.
QVariantMap at(const QVariantList& list, qsizetype i) { return list.value(i).toMap(); }

QVariantList listOf(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toList(); }

// The form in which a version 5 component that has a unit is expected, for example 180.0 with unit
// type 0.
QVariantMap unit(double value, uint type) {
    return {{QStringLiteral("Value"), value}, {QStringLiteral("UnitType"), type}};
}

TEST(OVGradientReader, Version3StopsAreScaledToBytesAndPercents) {
    const auto gradients = readCase("grd-v3");
    // The optional has to hold a list before it is dereferenced below.
    ASSERT_TRUE(gradients);
    ASSERT_EQ(gradients->size(), 3);
    const QVariantMap first = at(*gradients, 0);
    EXPECT_EQ(first.value(QStringLiteral("name")), QStringLiteral("Stripes"));
    EXPECT_EQ(first.value(QStringLiteral("version")).toInt(), 3);
    // Version 3 maps leave these two keys out altogether, whereas the version 5 maps below carry
    // both.
    EXPECT_FALSE(first.contains(QStringLiteral("type")));
    EXPECT_FALSE(first.contains(QStringLiteral("smoothness")));

    const QVariantList colours = listOf(first, "colorStops");
    ASSERT_EQ(colours.size(), 2);
    const QVariantMap c0 = colours[0].toMap();
    EXPECT_EQ(c0.value(QStringLiteral("w")).toInt(), 255);
    EXPECT_EQ(c0.value(QStringLiteral("x")).toInt(), 127);
    EXPECT_EQ(c0.value(QStringLiteral("y")).toInt(), 1);
    EXPECT_EQ(c0.value(QStringLiteral("z")).toInt(), 0);
    EXPECT_EQ(c0.value(QStringLiteral("midPoint")).toInt(), 50);
    const QVariantMap c1 = colours[1].toMap();
    // 4096 is the far end of the gradient: the library tests expect position 1.0 for this same
    // stop.
    EXPECT_EQ(c1.value(QStringLiteral("offset")).toInt(), 4096);
    EXPECT_EQ(c1.value(QStringLiteral("colorModel")).toInt(), 2);
    EXPECT_EQ(c1.value(QStringLiteral("colorType")).toInt(), 1);
    EXPECT_EQ(c1.value(QStringLiteral("z")).toInt(), 2);

    QList<int> opacities;
    for (const QVariant& stop : listOf(first, "transparencyStops"))
        opacities.append(stop.toMap().value(QStringLiteral("opacity")).toInt());
    // Opacities come back as whole percents, in the order of the stops.
    EXPECT_EQ(opacities, (QList<int>{100, 50, 49}));

    // C3 BC is the UTF-8 form of one letter, while a lone E9 is not valid UTF-8. The first name
    // must therefore be decoded as UTF-8 and the second as Latin-1.
    EXPECT_EQ(at(*gradients, 1).value(QStringLiteral("name")), QString::fromUtf8("Gr\xc3\xbcn"));
    EXPECT_EQ(at(*gradients, 2).value(QStringLiteral("name")).toString(), QString::fromLatin1("Caf\xe9"))
        << at(*gradients, 2).value(QStringLiteral("name")).toString().toStdString();
}

TEST(OVGradientReader, Version5SolidStopsCarryTheComponentsOfTheirModel) {
    const auto gradients = readCase("grd-v5");
    ASSERT_TRUE(gradients);
    // The item of an unknown form is left out.
    ASSERT_EQ(gradients->size(), 3);
    const QVariantMap solid = at(*gradients, 0);
    // A version 5 name keeps its terminating zero; the version 3 names above have none.
    EXPECT_EQ(solid.value(QStringLiteral("name")), QStringLiteral("Colours") + QChar(u'\0'));
    EXPECT_EQ(solid.value(QStringLiteral("version")).toInt(), 5);
    EXPECT_EQ(solid.value(QStringLiteral("type")).toInt(), 0);
    EXPECT_EQ(solid.value(QStringLiteral("smoothness")).toInt(), 4096);

    // What one colour stop should hold. The components are whatever the map has besides offset,
    // colorModel, colorType and midPoint.
    struct Expected {
        int offset, colorModel, colorType;
        QVariantMap components;
    };
    // In order of offset. The model 1 stop keeps its w as a value with a unit while its x and y
    // are plain numbers, and the stop of colorType 1 has no components although its colorModel is
    // 0, like the RGB stop.
    const Expected expected[] = {
        {0, 0, 0, {{"w", 255.0}, {"x", 128.0}, {"y", 0.0}}},
        {1024, 2, 0, {{"w", 10.0}, {"x", 20.0}, {"y", 30.0}, {"z", 40.0}}},
        {2048, 8, 0, {{"w", 75.0}}},
        {2560, 1, 0, {{"w", unit(180.0, 0)}, {"x", 50.0}, {"y", 100.0}}},
        {3072, 0, 1, {}},
        // The book colour and the unknown colour class are left out.
        {4096, 7, 0, {{"w", 50.0}, {"x", -20.0}, {"y", 30.0}}},
    };
    const QVariantList stops = listOf(solid, "colorStops");
    // This must stop the test on a mismatch, since the loop uses the same index for the stops and
    // for the expected array.
    ASSERT_EQ(stops.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < stops.size(); ++i) {
        // A copy, because take() removes each shared key as it is checked. What remains must equal
        // the components exactly, so an unexpected key fails as well.
        QVariantMap stop = stops[i].toMap();
        EXPECT_EQ(stop.take(QStringLiteral("offset")).toInt(), expected[i].offset) << i;
        EXPECT_EQ(stop.take(QStringLiteral("colorModel")).toInt(), expected[i].colorModel) << i;
        EXPECT_EQ(stop.take(QStringLiteral("colorType")).toInt(), expected[i].colorType) << i;
        // Only the second stop, at offset 1024, has a midpoint other than 50.
        EXPECT_EQ(stop.take(QStringLiteral("midPoint")).toInt(), i == 1 ? 40 : 50) << i;
        EXPECT_EQ(stop, expected[i].components) << i;
    }
    const QVariantList opacities = listOf(solid, "transparencyStops");
    ASSERT_EQ(opacities.size(), 2);
    EXPECT_EQ(opacities[0].toMap().value(QStringLiteral("opacity")).toInt(), 100);
    EXPECT_EQ(opacities[1].toMap().value(QStringLiteral("opacity")).toInt(), 49);
    EXPECT_EQ(opacities[1].toMap().value(QStringLiteral("midPoint")).toInt(), 30);

    // A gradient without a name or stops still gives every key.
    const QVariantMap nameless = at(*gradients, 2);
    EXPECT_EQ(nameless.value(QStringLiteral("name")), QString());
    EXPECT_TRUE(listOf(nameless, "colorStops").isEmpty());
    EXPECT_TRUE(nameless.contains(QStringLiteral("transparencyStops")));
}

TEST(OVGradientReader, Version5NoiseGradientsKeepTheirParameters) {
    const auto gradients = readCase("grd-v5");
    ASSERT_TRUE(gradients);
    ASSERT_GE(gradients->size(), 2);
    // The noise gradient lies between the solid one and the nameless one.
    const QVariantMap noise = at(*gradients, 1);
    EXPECT_EQ(noise.value(QStringLiteral("type")).toInt(), 1);
    EXPECT_EQ(noise.value(QStringLiteral("version")).toInt(), 5);
    EXPECT_EQ(noise.value(QStringLiteral("smoothness")).toInt(), 2048);
    EXPECT_EQ(noise.value(QStringLiteral("randomSeed")).toInt(), 1234);
    EXPECT_EQ(noise.value(QStringLiteral("colorModel")).toInt(), 7);
    EXPECT_TRUE(noise.value(QStringLiteral("shouldAddTransparency")).toBool());
    EXPECT_FALSE(noise.value(QStringLiteral("isVectorColor")).toBool());
    EXPECT_EQ(listOf(noise, "minimumValues"), (QVariantList{0, 10, 20, 0}));
    EXPECT_EQ(listOf(noise, "maximumValues"), (QVariantList{100, 90, 80, 100}));
    // A noise gradient is described by its ranges and seed, so it must not offer a list of colour
    // stops.
    EXPECT_FALSE(noise.contains(QStringLiteral("colorStops")));
}

TEST(OVGradientReader, VersionsAndCountsDecideWhatComesBack) {
    struct Case {
        const char* name;
        std::optional<QStringList> names;  // nothing: the file is not one that can be read
    };
    const Case cases[] = {
        {"grd-empty", QStringList{}},
        {"grd-v4", std::nullopt},
        {"grd-v3-huge-count", QStringList{QStringLiteral("One")}},
        // The second gradient claims more stops than the file holds.
        {"grd-v3-huge-stops", QStringList{QStringLiteral("Whole")}},
        // The descriptor reader keeps no list that the data cuts short.
        {"grd-v5-huge-list", QStringList{}},
    };
    for (const Case& c : cases) {
        const auto gradients = readCase(c.name);
        // Both sides must agree on whether there is a result. After that, a gradient list that
        // exists also means that c.names can be dereferenced.
        ASSERT_EQ(gradients.has_value(), c.names.has_value()) << c.name;
        if (!gradients) continue;
        QStringList names;
        for (const QVariant& g : *gradients) names.append(g.toMap().value(QStringLiteral("name")).toString());
        EXPECT_EQ(names, *c.names) << c.name;
    }
    // The signature and a single further byte: the version is cut short, so the answer is nothing
    // and not an empty list. The explicit length keeps the final zero in the data.
    EXPECT_FALSE(OVGradientReader(OVGenericParser::streamOverData(QByteArray("8BGR\0", 5))).gradients());
}

// A colour book that knows one colour, to show book colours are looked up by key and book.
class OneColourBook : public OVColorBookMappingProtocol {
public:
    // Answers any request with the same four components, so a test can tell a colour from the book
    // by its values.
    std::optional<QVariantMap> colorDescriptorForColorBookKey(const QString& key,
                                                              const QString& bookIdentifier) override {
        // Book first, then key: book 3000 and key PMS 12 are recorded as 3000/PMS 12.
        asked.append(bookIdentifier + QLatin1Char('/') + key);
        return QVariantMap{{QStringLiteral("colorModel"), 2}, {QStringLiteral("w"), 1}, {QStringLiteral("x"), 2},
                           {QStringLiteral("y"), 3}, {QStringLiteral("z"), 4}};
    }
    QStringList asked;
};

TEST(OVGradientReader, BookColoursTakeTheColourTheirBookGives) {
    const QByteArray bytes = adobetest::caseBytes(QStringLiteral("grd-v5"));
    // The first six bytes, four of signature and two of version, are skipped, because this parser
    // is given only what follows them.
    auto stream = OVGenericParser::streamOverData(bytes.mid(6));
    OVGradientVersion5Parser parser(stream);
    // The test keeps its own share of the book so that it can read the recorded requests after
    // parsing.
    auto book = std::make_shared<OneColourBook>();
    parser.setColorBookAdapter(book);
    const auto gradients = parser.gradients();
    ASSERT_TRUE(gradients);
    // The list is compared whole, so exactly one lookup may take place.
    EXPECT_EQ(book->asked, QStringList{QStringLiteral("3000/PMS 12")});
    const QVariantList stops = listOf(at(*gradients, 0), "colorStops");
    // The six stops expected without a book, and the book colour that is now resolved. At offset
    // 3500 it falls between 3072 and 4096, which puts it at index 5.
    ASSERT_EQ(stops.size(), 7);
    const QVariantMap fromBook = stops[5].toMap();
    EXPECT_EQ(fromBook.value(QStringLiteral("offset")).toInt(), 3500);
    EXPECT_EQ(fromBook.value(QStringLiteral("colorModel")).toInt(), 2);
    // The components come from the book's answer, while the offset checked above is the stop's
    // own.
    EXPECT_EQ(fromBook.value(QStringLiteral("z")).toInt(), 4);
}

}  // namespace

// The gradient libraries' GRD import reads a file by its address.
TEST(OVGradientReader, ReadsAGRDFileByItsAddress) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    const QString path = dir.filePath(QStringLiteral("Ramps.grd"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // write() returns -1 on failure and 0 for empty data; either one stops the test here.
    ASSERT_GT(file.write(adobetest::caseBytes(QStringLiteral("grd-v3"))), 0);
    // Closing flushes the buffered bytes, so that the reader finds the whole file on disk.
    file.close();
    EXPECT_EQ(OVGradientReader::readGRDFile(QUrl::fromLocalFile(path)).size(), 3);
    // readGRDFile gives a plain list, so a missing file and an address that is not local both end
    // as an empty one.
    EXPECT_TRUE(OVGradientReader::readGRDFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Gone.grd")))).isEmpty());
    EXPECT_TRUE(OVGradientReader::readGRDFile(QUrl(QStringLiteral("https://example.org/a.grd"))).isEmpty());
}
