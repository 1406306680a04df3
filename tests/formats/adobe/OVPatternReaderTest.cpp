/*
 * Reads generated pattern data through OVPatternReader and compares the dictionaries and pixels
 * with those the case writer made. Pixels leave the reader in one of two ways: to a block set with
 * setTempDataBlock, which the helpers use to collect them in memory, or, with no block, to files
 * in the storage manager's temporary folder. The tests cover the layout of the rows, the byte
 * count of a record, recovery after damaged records, and file names that do not depend on the
 * identifiers in the data.
 */
#include "engine/storage/KivStorageManager.h"
#include "formats/adobe/OVPatternParser.h"
#include "formats/adobe/OVPatternReader.h"
#include "tests/formats/adobe/AdobeTestFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using adobetest::Handed;

// The result of one read: the dictionaries the reader returned, and the pixels it passed to the
// block together with their dictionaries.
struct Read {
    QVariantList patterns;
    QList<Handed> handed;
};

Read readPatterns(const QByteArray& bytes) {
    adobetest::setLimits();
    Read read;
    OVPatternReader reader(OVGenericParser::streamOverData(bytes));
    // The block must be set before patterns() is called, and it writes into read by reference, so
    // read is declared ahead of the reader and outlives it.
    reader.setTempDataBlock(
        [&read](const QVariantMap& dictionary, const QByteArray& data) { read.handed.append({dictionary, data}); });
    read.patterns = reader.patterns();
    return read;
}

Read readCase(const char* name) {
    const QByteArray bytes = adobetest::caseBytes(QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << "python3 could not write " << name;
    return readPatterns(bytes);
}

// Gives an empty map for an index past the end, the same as for a record that was dropped.
QVariantMap pattern(const Read& read, qsizetype i) { return read.patterns.value(i).toMap(); }

TEST(OVPatternReader, ReadsPatternsOfEveryKeptFormAsTheWriterMadeThem) {
    struct Case {
        const char* name;
        uint32_t colorModel, width, height, bitsPerComponent, bytesPerRow;
        bool alpha;
    };
    // bytesPerRow is width times channels times bytes per component: 33 pixels of RGBA take 33 * 4
    // = 132 bytes, and 6 grey pixels of 16 bits take 6 * 2 = 12.
    const Case cases[] = {
        {"pat-grey", 1, 4, 3, 8, 4, false},          {"pat-grey-rle", 1, 40, 9, 8, 40, false},
        {"pat-rgb", 3, 5, 4, 8, 15, false},          {"pat-rgba-rle", 3, 33, 6, 8, 132, true},
        {"pat-grey16", 1, 6, 2, 16, 12, false},
    };
    for (const Case& c : cases) {
        const Read read = readCase(c.name);
        ASSERT_EQ(read.patterns.size(), 1) << c.name;
        const QVariantMap p = pattern(read, 0);
        EXPECT_EQ(p.value(QStringLiteral("colorModel")).toUInt(), c.colorModel) << c.name;
        EXPECT_EQ(p.value(QStringLiteral("width")).toUInt(), c.width) << c.name;
        EXPECT_EQ(p.value(QStringLiteral("height")).toUInt(), c.height) << c.name;
        EXPECT_EQ(p.value(QStringLiteral("bitsPerComponent")).toUInt(), c.bitsPerComponent) << c.name;
        EXPECT_EQ(p.value(QStringLiteral("bytesPerRow")).toUInt(), c.bytesPerRow) << c.name;
        EXPECT_EQ(p.value(QStringLiteral("containsAlpha")).toBool(), c.alpha) << c.name;
        EXPECT_FALSE(p.value(QStringLiteral("forBrush")).toBool());
        EXPECT_EQ(p.value(QStringLiteral("name")), QStringLiteral("Pat"));
        EXPECT_TRUE(p.value(QStringLiteral("tempName")).toString().startsWith(QStringLiteral("PatternData/")));
        // The path is set only when the pixels are saved to a file; here the block took them.
        EXPECT_FALSE(p.contains(QStringLiteral("channelsDataPath")));
        ASSERT_EQ(read.handed.size(), 1) << c.name;
        EXPECT_EQ(read.handed[0].dictionary, p);
        // The pixels are unpacked, also for the rle cases: pat-grey-rle must give 40 * 9 = 360
        // bytes.
        EXPECT_EQ(read.handed[0].data.size(), qsizetype(c.bytesPerRow * c.height)) << c.name;
        EXPECT_EQ(read.handed[0].data, adobetest::casePixels(QLatin1String(c.name)).value(0)) << c.name;
    }
}

TEST(OVPatternReader, CountsTheBytesOfARecord) {
    const QByteArray bytes = adobetest::caseBytes(QStringLiteral("pat-grey"));
    // Ten bytes of file header come before the first record, and the record parser starts after
    // them.
    auto stream = OVGenericParser::streamOverData(bytes.mid(10));
    OVPatternParser parser(stream);
    // An empty block, so that the pixels are not written to files.
    parser.setTempDataBlock([](const QVariantMap&, const QByteArray&) {});
    ASSERT_FALSE(parser.serializedPattern().isEmpty());
    // version, mode, sides, name "Pat", identifier "g1", skipped, count, flag,
    // block (its length field and 23 + 12 bytes), the 23 unwritten flags, skipped, alpha flag
    const uint64_t expected = 4 + 4 + 4 + (4 + 6) + (1 + 2) + 24 + 4 + 4 + (4 + 23 + 12) + 23 * 4 + 4 + 4;
    // The sum is 196. Its 12 pixel bytes are the 4 by 3 grey pattern at one byte a pixel.
    EXPECT_EQ(parser.readBytes(), expected);
    // The file holds a single record, so the count must also reach exactly to the end of the data.
    EXPECT_EQ(parser.readBytes(), uint64_t(bytes.size() - 10));
}

TEST(OVPatternReader, DamagedRecordsAreDroppedAloneWhereTheirLengthsAllow) {
    struct Case {
        const char* name;
        QList<bool> read;  // per record: a pattern (true) or an empty dictionary
    };
    // A damaged record keeps its place as an empty dictionary, so {false, true} means that the
    // reader still found the record after it. pat-huge-count gives only the one record its data
    // holds.
    const Case cases[] = {
        {"pat-empty", {}},
        {"pat-indexed", {false}},  // a colour table with no length: nothing after it can be found
        {"pat-huge-count", {true}},
        {"pat-huge-sides", {false, true}},
        {"pat-short-data", {false, true}},
        {"pat-length-past-end", {false}},
    };
    for (const Case& c : cases) {
        const Read read = readCase(c.name);
        ASSERT_EQ(read.patterns.size(), c.read.size()) << c.name;
        for (qsizetype i = 0; i < c.read.size(); ++i)
            EXPECT_EQ(!pattern(read, i).isEmpty(), c.read[i]) << c.name << " record " << i;
        const QList<QByteArray> pixels = adobetest::casePixels(QLatin1String(c.name));
        // Pixels are handed over only for the patterns the case lists, so a dropped record must
        // not add an entry.
        ASSERT_EQ(read.handed.size(), pixels.size()) << c.name;
        for (qsizetype i = 0; i < pixels.size(); ++i) EXPECT_EQ(read.handed[i].data, pixels[i]) << c.name;
    }
}

TEST(OVPatternReader, IdentifiersNeverNameFilesAndDuplicatesKeepTheirPixels) {
    const QByteArray bytes = adobetest::caseBytes(QStringLiteral("pat-hostile-names"));
    const QList<QByteArray> pixels = adobetest::casePixels(QStringLiteral("pat-hostile-names"));
    ASSERT_EQ(pixels.size(), 3);

    const Read read = readPatterns(bytes);
    ASSERT_EQ(read.patterns.size(), 3);
    EXPECT_EQ(pattern(read, 0).value(QStringLiteral("identifier")), QStringLiteral("../x"));
    EXPECT_EQ(pattern(read, 1).value(QStringLiteral("identifier")), QStringLiteral("../x"));
    // Both patterns carry the identifier ../x, so names built from it alone would collide.
    EXPECT_NE(pattern(read, 0).value(QStringLiteral("tempName")), pattern(read, 1).value(QStringLiteral("tempName")));
    for (qsizetype i = 0; i < 3; ++i) EXPECT_EQ(read.handed[i].data, pixels[i]);

    // Without a block the pixels go to files of our own naming inside the temporary folder.
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // The storage manager is shared by the whole process, so its folder is noted here and put back
    // below.
    const QString previous = manager.temporaryDirectory();
    const QDir root(testsupport::makeTemporaryDirectory());
    // The temporary folder lies one level below root, so a file written to ../x from there would
    // show up in root.
    ASSERT_TRUE(root.mkpath(QStringLiteral("temp")));
    manager.setTemporaryDirectory(root.filePath(QStringLiteral("temp")));
    OVPatternReader reader(OVGenericParser::streamOverData(bytes));
    const QVariantList saved = reader.patterns();
    // Restored before the next ASSERT, since a failing one returns at once and would leave later
    // tests with this folder.
    manager.setTemporaryDirectory(previous);
    ASSERT_EQ(saved.size(), 3);
    QStringList paths;
    for (qsizetype i = 0; i < 3; ++i) {
        const QString path = saved[i].toMap().value(QStringLiteral("channelsDataPath")).toString();
        // Canonical paths resolve .. and symbolic links on both sides, and a file that does not
        // exist gives an empty path, which fails. The final slash keeps a sibling folder whose
        // name merely begins with PatternData from matching.
        EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(
            QDir(root.filePath(QStringLiteral("temp/PatternData"))).canonicalPath() + QLatin1Char('/')))
            << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), pixels[i]);
        paths.append(path);
    }
    // Removing duplicates must leave all three paths, so no pattern may overwrite the file of
    // another.
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 3);
    // Nothing but the temporary folder may have appeared beside it.
    EXPECT_EQ(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("temp")});
}

}  // namespace
