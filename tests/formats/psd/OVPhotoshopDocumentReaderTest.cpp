/*
 * Reads generated PSD files and checks the document, its serialized dictionary, the error and the
 * pixel blocks that come out. Each file is written by name, opened by a reader and run through
 * readReader, which gathers all four into one Read. The dictionary and the layers carry temporary
 * names instead of pixels; Read::named turns such a name into the block handed over under it. The
 * tests go from well-formed files through masks, compression and names to damaged ones, and end
 * with each generated case and with one file cut at every length.
 */
#include "formats/psd/OVChannelInterleaver.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "tests/formats/psd/PSDTestFiles.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace {

using psdtest::Handed;

// One reading in full: the layers as a flat list in document, the same layers nested by group in
// dictionary, and the blocks in the order they were handed over.
struct Read {
    std::shared_ptr<OVPhotoshopDocument> document;
    QVariantMap dictionary;
    Error error;
    QList<Handed> handed;

    // What was handed under the name, or nothing.
    const Handed* named(const QVariant& tempName) const {
        // The result points into this Read's own list, so it is good only while the Read lives and
        // the list is unchanged. When a name occurs twice, the first block wins.
        for (const Handed& h : handed)
            if (h.dictionary.value(QStringLiteral("tempName")) == tempName) return &h;
        return nullptr;
    }
};

// The block has to be set before document() is called, or the pixels handed over while reading
// would be missed; the error is taken last, after both results. The block refers to the local
// Read, so the reader must not be run again once this has returned.
Read readReader(OVPhotoshopDocumentReader& reader) {
    Read read;
    reader.setTempDataBlock(
        [&read](const QVariantMap& dictionary, const QByteArray& data) { read.handed.append({dictionary, data}); });
    read.document = reader.document();
    read.dictionary = reader.serializedDocument();
    read.error = reader.error();
    return read;
}

Read readCase(const QString& name) {
    const QString path = psdtest::writeCase(name);
    // Not an ASSERT, which cannot be used in a function that returns a value; the reader then runs
    // on the empty path and the caller's own check fails.
    EXPECT_FALSE(path.isEmpty()) << "python3 could not write " << name.toStdString();
    OVPhotoshopDocumentReader reader(path);
    return readReader(reader);
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(uint8_t(v)));
    return out;
}

class OVPhotoshopDocumentReaderTest : public ::testing::Test {
protected:
    // Sets the limits before every test, so that none depends on what an earlier one left behind.
    void SetUp() override { psdtest::setGenerousLimits(); }
};

TEST_F(OVPhotoshopDocumentReaderTest, ALayeredFileNestsItsGroupAndHandsEveryLayerOnInterleaved) {
    const Read read = readCase(QStringLiteral("layered"));
    ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
    // The nested list runs from the top of the stack down, so the group comes before Red; the flat
    // list in document runs from the bottom up.
    const QVariantList top = read.dictionary.value(QStringLiteral("layers")).toList();
    ASSERT_EQ(top.size(), 2);
    const QVariantMap group = top[0].toMap();
    const QVariantMap red = top[1].toMap();
    EXPECT_EQ(group.value(QStringLiteral("name")), QStringLiteral("Group"));
    // Section type 1 is an open group.
    EXPECT_EQ(group.value(QStringLiteral("type")).toInt(), 1);
    EXPECT_EQ(group.value(QStringLiteral("blending")).toInt(), 28);  // "pass" from the section block
    const QVariantList children = group.value(QStringLiteral("layers")).toList();
    ASSERT_EQ(children.size(), 2);  // the layer, then the group's end record
    const QVariantMap blue = children[0].toMap();
    EXPECT_EQ(blue.value(QStringLiteral("name")), QStringLiteral("Blue"));
    // The byte as stored, 0 to 255; the importer is what turns it into a fraction.
    EXPECT_EQ(blue.value(QStringLiteral("opacity")).toInt(), 128);
    EXPECT_TRUE(blue.value(QStringLiteral("active")).toBool());  // resource 1069 names it
    EXPECT_FALSE(red.value(QStringLiteral("active")).toBool());
    // Type 3 is the end record that closes the group.
    EXPECT_EQ(children[1].toMap().value(QStringLiteral("type")).toInt(), 3);
    EXPECT_EQ(red.value(QStringLiteral("blending")).toInt(), 1);

    // Channels stored −1, 0, 1, 2 arrive as R, G, B, A for every pixel.
    const Handed* bluePixels = read.named(blue.value(QStringLiteral("tempName")));
    ASSERT_NE(bluePixels, nullptr);
    // 16 opaque pixels: the layer's opacity of 128 is a value of its own and is not worked into
    // them.
    EXPECT_EQ(bluePixels->data, bytes({0, 0, 255, 255}).repeated(16));
    EXPECT_EQ(bluePixels->dictionary.value(QStringLiteral("numberOfChannels")).toInt(), 4);
    // 3 is RGB in the PSD format.
    EXPECT_EQ(bluePixels->dictionary.value(QStringLiteral("psdColorMode")).toInt(), 3);
    // The merged image, interleaved: the blue square half over red.
    const Handed* merged = read.named(read.dictionary.value(QStringLiteral("tempName")));
    ASSERT_NE(merged, nullptr);
    // 8 × 6 pixels of three bytes, as this merged image has no transparency channel.
    ASSERT_EQ(merged->data.size(), 8 * 6 * 3);
    // Column 3 of row 2 starts at byte (2 × 8 + 3) × 3 = 57. Blue at 128 of 255 over red leaves
    // 255 − 128 = 127 of the red.
    EXPECT_EQ(merged->data.mid((2 * 8 + 3) * 3, 3), bytes({127, 0, 128}));
    EXPECT_EQ(merged->data.mid(0, 3), bytes({255, 0, 0}));
}

TEST_F(OVPhotoshopDocumentReaderTest, TheLayerCountWordSaysWhetherTheMergedImageHasTransparency) {
    // The count is signed, and a negative one marks the merged image's first extra channel as its
    // transparency. Both files must still give three layers.
    for (const auto& [name, alpha] : {std::pair{"alpha-count", true}, std::pair{"plain-count", false}}) {
        SCOPED_TRACE(name);
        const Read read = readCase(QString::fromLatin1(name));
        ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
        EXPECT_EQ(read.document->layers.size(), 3u);
        EXPECT_EQ(read.document->containsAlpha, alpha);
        EXPECT_EQ(read.document->resolution, 72);
        // Resource 1069 selects the records with identifiers 10 and 12 (after a one-character name).
        std::vector<bool> selected;
        for (const OVLayer& layer : read.document->layers) selected.push_back(layer.selected);
        // The name of one character makes the record's length odd, so a slip in stepping over it
        // would lose the identifiers after it.
        EXPECT_EQ(selected, (std::vector<bool>{true, false, true}));
    }
}

TEST_F(OVPhotoshopDocumentReaderTest, FilesWithoutLayerRecordsHandOnTheirMergedImage) {
    const Read flattened = readCase(QStringLiteral("flattened"));
    ASSERT_TRUE(flattened.document);
    EXPECT_TRUE(flattened.dictionary.value(QStringLiteral("layers")).toList().isEmpty());
    const Handed* merged = flattened.named(flattened.dictionary.value(QStringLiteral("tempName")));
    ASSERT_NE(merged, nullptr);
    // Stored channel by channel as 1 2, 3 4, 5 6 and handed over pixel by pixel.
    EXPECT_EQ(merged->data, bytes({1, 3, 5, 2, 4, 6}));
    // A section whose layer information is empty is passed over to the merged image.
    const Read empty = readCase(QStringLiteral("empty-layer-info"));
    ASSERT_TRUE(empty.document) << empty.error.localizedDescription().toStdString();
    EXPECT_TRUE(empty.document->layers.empty());
    // Colour mode data is skipped by its length.
    const Read colours = readCase(QStringLiteral("rgb-colour-data"));
    ASSERT_TRUE(colours.document);
    // Without layers the merged image is the last block handed over.
    EXPECT_EQ(colours.handed.last().data, bytes({7, 8, 9}));
}

TEST_F(OVPhotoshopDocumentReaderTest, AMergedImageTallerThanABandHasEveryRowInItsPlace) {
    constexpr int width = 37, height = 100;
    // Keeps the test to its purpose: if bands grew to 34 rows or more, the picture would no longer
    // need more than three of them, and this stops the build.
    static_assert(height > 3 * OVChannelInterleaver::RowsPerBand);
    const Read read = readCase(QStringLiteral("tall-bands"));
    ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
    const Handed* merged = read.named(read.dictionary.value(QStringLiteral("tempName")));
    ASSERT_NE(merged, nullptr);
    QByteArray expected;
    // Each value follows from its place: column 1, row 2, channel 1 is 7 + 6 + 50 = 63. Rows
    // differ by 3 for each step, which comes round modulo 256 only after 256 rows, so no two of
    // the 100 are alike and a misplaced row shows.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) expected.append(char((x * 7 + y * 3 + c * 50) & 0xff));
    EXPECT_EQ(merged->data, expected);
}

TEST_F(OVPhotoshopDocumentReaderTest, MaskRecordsOfAnySizeGiveTheUserMaskAndNeverColour) {
    for (const char* name : {"mask-20", "mask-36", "mask-56"}) {
        SCOPED_TRACE(name);
        const Read read = readCase(QString::fromLatin1(name));
        ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
        // value(0) on an empty list gives an empty map, so a missing layer ends in a failed check
        // and not in a read out of range.
        const QVariantMap layer = read.dictionary.value(QStringLiteral("layers")).toList().value(0).toMap();
        const Handed* pixels = read.named(layer.value(QStringLiteral("tempName")));
        ASSERT_NE(pixels, nullptr);
        // Four pixels with the layer's own alpha of 255: the mask is not multiplied in and comes
        // as a block of its own.
        EXPECT_EQ(pixels->data, bytes({10, 20, 30, 255}).repeated(4));  // channel −3 left out
        const QVariantMap mask = layer.value(QStringLiteral("mask")).toMap();
        const Handed* maskPixels = read.named(mask.value(QStringLiteral("tempName")));
        ASSERT_NE(maskPixels, nullptr);
        EXPECT_TRUE(maskPixels->dictionary.value(QStringLiteral("isMask")).toBool());
        // One byte a pixel, unchanged. The importer's test meets the same four values as the
        // transparency of the composite.
        EXPECT_EQ(maskPixels->data, bytes({0, 64, 128, 255}));
    }
    // A record too short for a rectangle is no mask.
    const Read shortRecord = readCase(QStringLiteral("mask-4"));
    ASSERT_TRUE(shortRecord.document);
    // A rectangle takes four 32-bit numbers, 16 bytes, and this record has 4.
    EXPECT_FALSE(shortRecord.document->layers.at(0).mask.has_value());
}

TEST_F(OVPhotoshopDocumentReaderTest, ZipChannelsAreDecodedWithAndWithoutPrediction) {
    QByteArray expected;
    // Channel c holds the values from 60c up in steps of 10, so pixel 2 of channel 1 is (6 + 2) ×
    // 10 = 80. The layer has three channels, and no alpha is added. Both compressions must give
    // the same bytes, though with prediction the file stores differences between neighbours.
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) expected.append(char(uint8_t((c * 6 + i) * 10)));
    for (const char* name : {"zip", "zip-prediction"}) {
        SCOPED_TRACE(name);
        const Read read = readCase(QString::fromLatin1(name));
        ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
        const QVariantMap layer = read.dictionary.value(QStringLiteral("layers")).toList().value(0).toMap();
        const Handed* pixels = read.named(layer.value(QStringLiteral("tempName")));
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->data, expected);
    }
}

TEST_F(OVPhotoshopDocumentReaderTest, ANameThatIsNotUTF8IsTakenFromItsUnicodeBlock) {
    const Read read = readCase(QStringLiteral("latin1-name"));
    ASSERT_TRUE(read.document);
    // In Latin-1 the é is the single byte 0xE9, which cannot end a text in UTF-8.
    EXPECT_EQ(read.document->layers.at(0).name, QStringLiteral("Café"));
}

TEST_F(OVPhotoshopDocumentReaderTest, TheUnicodeNameIsTakenOverTheShortOne) {
    // Short fields of Mac Roman cut at 31 bytes, the whole names in "luni".
    const Read read = readCase(QStringLiteral("unicode-names"));
    ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
    QStringList names;
    for (const OVLayer& layer : read.document->layers) names << layer.name;
    // The first name has 41 characters, too many for the short field. The second lies beyond
    // U+FFFF and takes two UTF-16 units, so units must not be taken for characters. The third
    // literal is split after \x89, because the b and a that follow are hexadecimal digits and
    // would be read as part of the escape.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Duck in foreground, rainbow in background"),
                                  QString::fromUtf8("\xf0\x9f\x91\xbd"),
                                  QString::fromUtf8("\xc3\x89" "bauche \xe2\x9c\x93")}));
}

// Damaged channel rows open: what is there is read, the rest is zeros, and the
// layer or the merged image says it was damaged.
TEST_F(OVPhotoshopDocumentReaderTest, DamagedRowsAreFilledAndTheirLayerSaysSo) {
    const Read read = readCase(QStringLiteral("damaged-rle"));
    ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
    ASSERT_EQ(read.document->layers.size(), 3u);
    // Only the red channel is compared, as it is the one that was damaged.
    struct Expected {
        const char* name;
        bool damaged;
        QByteArray red;  // channel 0, the damaged one, as read
    };
    // Each layer is 4 × 2 pixels, two rows of four bytes. Cut is marked as damaged although its
    // second row came out full: the count that overran the data is enough.
    const Expected expected[] = {
        {"Runs", true, bytes({0x11, 0x11, 0x11, 0x11, 1, 2, 3, 4})},  // a run and a literal longer than the row
        {"Cut", true, bytes({1, 2, 3, 4, 9, 9, 9, 9})},               // the second row's count runs past the bytes
        {"Fine", false, QByteArray(8, char(120))},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const OVLayer& layer = read.document->layers[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(layer.name, QLatin1String(expected[i].name));
        EXPECT_EQ(layer.damaged, expected[i].damaged);
        const Handed* pixels = read.named(layer.tempName);
        ASSERT_NE(pixels, nullptr);
        QByteArray red;
        // Byte 4p is the red of pixel p in RGBA order.
        for (qsizetype p = 0; p < 8; ++p) red.append(pixels->data.at(4 * p));
        EXPECT_EQ(red, expected[i].red);
    }
    // A merged image one byte short: its last row is filled.
    const Read flattened = readCase(QStringLiteral("short-merged"));
    ASSERT_TRUE(flattened.document) << flattened.error.localizedDescription().toStdString();
    // Damage to the merged image is recorded on the document, as it belongs to no layer; the whole
    // file read next shows that the mark is not always set.
    EXPECT_TRUE(flattened.document->mergedImageDamaged);
    EXPECT_FALSE(readCase(QStringLiteral("flattened")).document->mergedImageDamaged);
}

TEST_F(OVPhotoshopDocumentReaderTest, BackwardsRectanglesAreEmptyAndMasksWithoutPixelsTheirDefaultColour) {
    // The fill layer's rectangle is 0 × −1: an empty layer; the rest of the file is read.
    const Read fill = readCase(QStringLiteral("backwards-fill"));
    ASSERT_TRUE(fill.document) << fill.error.localizedDescription().toStdString();
    ASSERT_EQ(fill.document->layers.size(), 2u);
    // Both sides become 0, not just the negative one, so nothing later works with a negative size.
    EXPECT_EQ(fill.document->layers[1].bounds().size, CGSizeZero);
    EXPECT_EQ(fill.document->layers[1].unreadFeatures, QStringList{QStringLiteral("a fill")});
    ASSERT_NE(fill.named(fill.document->layers[0].tempName), nullptr);
    // The layer below the empty one still gets its two pixels, so the reader kept its place in the
    // channel data.
    EXPECT_EQ(fill.named(fill.document->layers[0].tempName)->data, bytes({0, 200, 0, 255}).repeated(2));
    const Read backwards = readCase(QStringLiteral("backwards-layer"));
    ASSERT_TRUE(backwards.document) << backwards.error.localizedDescription().toStdString();
    EXPECT_EQ(backwards.document->layers.at(0).bounds().size, CGSizeZero);

    struct Case {
        const char* name;
        bool hasMask;
        CGRect bounds;
        QByteArray pixels;
    };
    // A black mask without pixels has to stay, since it hides the layer; its bounds are zero and
    // its block is empty. The white-default mask is widened from its one pixel to the layer's 4 ×
    // 2, with 255 filled in around the 0.
    const Case cases[] = {
        {"empty-mask-white", false, {}, {}},  // white everywhere masks nothing
        {"empty-mask-black", true, CGRectZero, {}},
        {"backwards-mask-black", true, CGRectZero, {}},
        // White outside its one black pixel: it covers the layer with its default colour.
        {"white-default-mask", true, CGRectMake(0, 0, 4, 2), bytes({255, 0, 255, 255, 255, 255, 255, 255})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readCase(QString::fromLatin1(c.name));
        ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
        const OVLayer& layer = read.document->layers.at(0);
        ASSERT_EQ(layer.mask.has_value(), c.hasMask);
        // Without a mask the optional is empty, and the lines below would look into it.
        if (!c.hasMask) continue;
        EXPECT_EQ(layer.mask->bounds(), c.bounds);
        const Handed* pixels = read.named(layer.mask->tempName);
        // Even a mask without pixels is handed over, as a block of no bytes, so its name must be
        // found.
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->data, c.pixels);
    }
}

TEST_F(OVPhotoshopDocumentReaderTest, BlocksThatChangeTheLookAndAreNotReadAreNamed) {
    const Read read = readCase(QStringLiteral("unread-features"));
    ASSERT_TRUE(read.document) << read.error.localizedDescription().toStdString();
    // One line for each layer, from the bottom up. Plain has nothing after its colon, which shows
    // that ordinary layers are not reported.
    QStringList features;
    for (const OVLayer& layer : read.document->layers)
        features << layer.name + QStringLiteral(": ") + layer.unreadFeatures.join(QStringLiteral(", "));
    EXPECT_EQ(features, (QStringList{"Plain: ", "Shadow: layer effects", "Tint: a fill", "Levels: an adjustment",
                                     "Outline: a vector mask, layer effects", "Faded: fill opacity"}));
}

// Hostile and unusual files: each gives a clean refusal with its reason, or a document.
TEST_F(OVPhotoshopDocumentReaderTest, HostileFilesAreRefusedCleanlyOrRead) {
    // Lists the refusals alone: a case not named here has to give a document. A new generated file
    // that should be refused needs its entry, with UnsupportedFile for what is well formed but not
    // handled and DamagedFile for contents that contradict themselves.
    const std::map<QString, qint64> expected = {
        {"depth-16", OVPhotoshopDocumentReader::UnsupportedFile},
        {"depth-32", OVPhotoshopDocumentReader::UnsupportedFile},
        {"lab-mode", OVPhotoshopDocumentReader::UnsupportedFile},
        {"indexed-palette", OVPhotoshopDocumentReader::UnsupportedFile},
        {"too-wide", OVPhotoshopDocumentReader::UnsupportedFile},
        {"huge-layer", OVPhotoshopDocumentReader::DamagedFile},
        {"count-beyond-end", OVPhotoshopDocumentReader::DamagedFile},
        {"channel-length-beyond-end", OVPhotoshopDocumentReader::DamagedFile},
        {"channel-table-beyond-end", OVPhotoshopDocumentReader::DamagedFile},
        {"section-beyond-end", OVPhotoshopDocumentReader::DamagedFile},
        {"bad-zip", OVPhotoshopDocumentReader::DamagedFile},
        {"unknown-compression", OVPhotoshopDocumentReader::DamagedFile},
    };
    const QStringList cases = psdtest::allCases();
    // Without this, an empty list would let the loop pass with nothing checked.
    ASSERT_FALSE(cases.isEmpty());
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        const Read read = readCase(name);
        const auto refusal = expected.find(name);
        if (refusal == expected.end()) {
            EXPECT_TRUE(read.document) << read.error.localizedDescription().toStdString();
            continue;
        }
        // A refusal gives no document at all, not a partial one, and always comes with a text for
        // the user.
        EXPECT_FALSE(read.document);
        EXPECT_EQ(read.error.domain(), OVPhotoshopDocumentReader::ErrorDomain);
        EXPECT_EQ(read.error.code(), refusal->second);
        EXPECT_FALSE(read.error.localizedDescription().isEmpty());
    }
}

TEST_F(OVPhotoshopDocumentReaderTest, AFileCutAnywhereIsRefusedOrRead) {
    QFile file(psdtest::writeCase(QStringLiteral("layered")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // Every proper prefix, from no bytes to one byte short of the whole. Where a cut falls in the
    // pixel data, a document with filled rows is as good an outcome as a refusal.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        // A fresh buffer and reader for each length, so no position or error carries over from the
        // cut before.
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(whole.left(length));
        OVPhotoshopDocumentReader reader(buffer);
        const Read read = readReader(reader);
        // What may not happen is neither: no document and no reason.
        EXPECT_TRUE(read.document || read.error);
        if (!read.document) {
            EXPECT_EQ(read.error.domain(), OVPhotoshopDocumentReader::ErrorDomain);
        }
    }
}

}  // namespace
