/*
 * Reads brush files made by the Python writer through AbrReader and compares the result with what
 * the writer says should come out. A read gives two things that are checked side by side: the
 * dictionary returned by brushes(), and the pictures passed to the temporary-data block along the
 * way. readCase() gathers both into a Read, which the tests then look into. The last test goes one
 * level lower and checks how many bytes the parser reports for a tip's image data.
 */
#include "formats/adobe/AbrReader.h"
#include "formats/adobe/OVAdobeBrushesParser.h"
#include "tests/formats/adobe/AdobeTestFiles.h"

#include <gtest/gtest.h>

namespace {

using adobetest::Handed;

struct Read {
    QVariantMap brushes;
    QList<Handed> handed;

    // A missing list, or an index past its end, gives an empty value here and no crash, so the
    // tests must check the size where it matters.
    QVariantList samples() const { return brushes.value(QStringLiteral("samples")).toList(); }
    QVariantMap sample(qsizetype i) const { return samples().value(i).toMap(); }
};

// Limits are set before each read, because the reader's acceptance of a picture's sides depends on
// them. When the writer produced nothing the test is marked as failed, but the read still goes on
// with empty data.
Read readCase(const char* name) {
    adobetest::setLimits();
    const QByteArray bytes = adobetest::caseBytes(QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << "python3 could not write " << name;
    Read read;
    AbrReader reader(OVGenericParser::streamOverData(bytes));
    // The block fills `read` by reference, so it has to be set before brushes() starts the
    // reading.
    reader.setTempDataBlock(
        [&read](const QVariantMap& dictionary, const QByteArray& data) { read.handed.append({dictionary, data}); });
    read.brushes = reader.brushes();
    return read;
}

TEST(AbrReader, ReadsTipsAndTheirPixelsInFileOrder) {
    struct Case {
        const char* name;
        // A sample that cannot be read keeps its place as an empty dictionary, so positions still
        // match the file: abr-hostile has six entries, and just the first and the last hold
        // something.
        QList<bool> read;  // per sample: a tip or pattern (true) or an empty dictionary
        bool description;
    };
    const Case cases[] = {
        {"abr-v5", {}, false},
        {"abr-v1", {false, true}, false},
        {"abr-v2", {false, true}, false},
        {"abr-empty-sections", {}, true},
        {"abr-raw-64", {true}, true},
        {"abr-rle", {true}, true},
        {"abr-16bit", {true}, true},
        {"abr-sub2", {true}, true},
        {"abr-pad-1002", {true, true}, true},
        {"abr-patterns", {true, true}, true},
        {"abr-leftover", {true}, true},
        // wrapped bounds, sides beyond the limits, short data, a row that does not decode
        {"abr-hostile", {true, false, false, false, false, true}, true},
        {"abr-sample-past-end", {true, false}, true},
        {"abr-deep-description", {}, true},
    };
    for (const Case& c : cases) {
        const Read read = readCase(c.name);
        // Asserted, not expected, because the loops below index by the expected sizes.
        ASSERT_EQ(read.samples().size(), c.read.size()) << c.name;
        // With no samples the key itself is absent; an empty list would fail here.
        EXPECT_EQ(read.brushes.contains(QStringLiteral("samples")), !c.read.isEmpty()) << c.name;
        EXPECT_EQ(read.brushes.contains(QStringLiteral("description")), c.description) << c.name;
        for (qsizetype i = 0; i < c.read.size(); ++i)
            EXPECT_EQ(!read.sample(i).isEmpty(), c.read[i]) << c.name << " sample " << i;
        const QList<QByteArray> pixels = adobetest::casePixels(QLatin1String(c.name));
        // Pictures are counted on their own and not by sample, against the pixel files the writer
        // left for the case.
        ASSERT_EQ(read.handed.size(), pixels.size()) << c.name;
        for (qsizetype i = 0; i < pixels.size(); ++i) {
            EXPECT_EQ(read.handed[i].data, pixels[i]) << c.name << " picture " << i;
            const QVariantMap& d = read.handed[i].dictionary;
            // The stated row length times the height must be exactly the bytes handed over, for
            // example 64 × 64 = 4096 for abr-raw-64.
            EXPECT_EQ(d.value(QStringLiteral("bytesPerRow")).toULongLong() * d.value(QStringLiteral("height")).toUInt(),
                      uint64_t(pixels[i].size()))
                << c.name;
        }
    }
}

TEST(AbrReader, ASampleDictionaryCarriesItsSidesIdentifierAndOurName) {
    const Read read = readCase("abr-raw-64");
    const QVariantMap tip = read.sample(0);
    EXPECT_EQ(tip.value(QStringLiteral("width")).toUInt(), 64U);
    EXPECT_EQ(tip.value(QStringLiteral("height")).toUInt(), 64U);
    EXPECT_EQ(tip.value(QStringLiteral("bitsPerComponent")).toUInt(), 8U);
    EXPECT_EQ(tip.value(QStringLiteral("bytesPerRow")).toUInt(), 64U);
    EXPECT_EQ(tip.value(QStringLiteral("colorModel")).toUInt(), 1U);
    EXPECT_FALSE(tip.value(QStringLiteral("containsAlpha")).toBool());
    EXPECT_EQ(tip.value(QStringLiteral("identifier")), QStringLiteral("t1"));
    EXPECT_TRUE(tip.value(QStringLiteral("tempName")).toString().startsWith(QStringLiteral("brushData/")));
    EXPECT_FALSE(tip.contains(QStringLiteral("channelsDataPath")));

    // A sample without an identifier lacks the key altogether.
    EXPECT_FALSE(readCase("abr-v2").sample(1).contains(QStringLiteral("identifier")));
    EXPECT_EQ(readCase("abr-16bit").sample(0).value(QStringLiteral("bytesPerRow")).toUInt(), 14U);

    const Read hostile = readCase("abr-hostile");
    // The identifier is passed on just as the file has it, even when it looks like a path. Both
    // samples carry the same one, yet their tempName values must differ, or the data of one would
    // replace the other's.
    EXPECT_EQ(hostile.sample(0).value(QStringLiteral("identifier")), QStringLiteral("../x"));
    EXPECT_EQ(hostile.sample(5).value(QStringLiteral("identifier")), QStringLiteral("../x"));
    EXPECT_NE(hostile.sample(0).value(QStringLiteral("tempName")), hostile.sample(5).value(QStringLiteral("tempName")));

    const Read patterns = readCase("abr-patterns");
    EXPECT_TRUE(patterns.sample(1).value(QStringLiteral("forBrush")).toBool());
    EXPECT_EQ(patterns.sample(1).value(QStringLiteral("identifier")), QStringLiteral("tex"));
}

TEST(AbrReader, TheDescriptionComesWithReadableKeysAndBlendModeNumbers) {
    const QVariantMap description = readCase("abr-empty-sections").brushes.value(QStringLiteral("description")).toMap();
    const QVariantList brushes = description.value(QStringLiteral("Brushes")).toList();
    ASSERT_EQ(brushes.size(), 1);
    const QVariantMap brush = brushes[0].toMap();
    EXPECT_EQ(brush.value(QStringLiteral("Name")), QStringLiteral("One"));
    // This is the link between the two halves of a file: a brush names its tip by the identifier
    // that the tip's sample dictionary carries.
    EXPECT_EQ(brush.value(QStringLiteral("SampledBrush")).toMap().value(QStringLiteral("SampledData")),
              QStringLiteral("t1"));
    // The mapped blend mode is a number written as text, not an integer.
    EXPECT_EQ(brush.value(QStringLiteral("BlendingMode")), QStringLiteral("4"));
}

TEST(OVAdobeBrushesParser, ReportsTheBytesOfATipsImageData) {
    // Compression 0 and 64 × 64 bytes; then a packed tip of 64 rows.
    QByteArray raw(1 + 64 * 64, '\x07');
    // The first byte says how the rest is stored; 0 means the rows follow as they are.
    raw[0] = 0;
    OVAdobeBrushesParser rawParser(OVGenericParser::streamOverData(raw));
    uint64_t taken = 0;
    const auto rows = rawParser.readImageData(64, 64, 8, taken);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 4096);
    // The count includes the compression byte: 1 + 4096.
    EXPECT_EQ(taken, 4097U);

    QByteArray packed(1, '\x01');
    // One two-byte length per row comes before the rows, each saying 2. The explicit size is
    // needed because the first byte is zero and would end a C string.
    for (int y = 0; y < 64; ++y) packed.append("\x00\x02", 2);
    // Read as a signed byte, 0xc1 is -63, and a negative count n repeats the next byte 1 - n
    // times, here 64.
    for (int y = 0; y < 64; ++y) packed.append("\xc1\x05", 2);  // a run of 64 fives
    OVAdobeBrushesParser packedParser(OVGenericParser::streamOverData(packed));
    const auto unpacked = packedParser.readImageData(64, 64, 8, taken);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(*unpacked, QByteArray(4096, '\x05'));
    // `taken` is set afresh by each call and not added to: 1 + 128 + 128 = 257.
    EXPECT_EQ(taken, 1U + 128U + 64U * 2U);
}

}  // namespace
