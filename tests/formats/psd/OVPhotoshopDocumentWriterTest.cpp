// The PSD writer's bytes, its failures, and files read back by our reader.
#include "formats/psd/OVLayerExtraFieldWriter.h"
#include "formats/psd/OVPhotoshopDocumentBuilder.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "formats/psd/OVPhotoshopDocumentWriter.h"
#include "formats/psd/OVPSDOutputStream.h"
#include "tests/formats/psd/PSDTestFiles.h"
#include "tests/formats/psd/PSDWriterFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using psdtest::PlanarSource;

// Reads a big-endian number, high byte first. The cast to uint8_t comes before widening because a
// plain char of 0x80 or more may be negative and would smear ones over the higher bits. All four
// bytes from the offset must lie inside the array.
uint32_t u32(const QByteArray& b, qsizetype at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}
// Gives the raw 16 bits without a sign; a signed field is cast by its reader, as FF FF becomes
// channel id -1 through int16_t.
uint16_t u16(const QByteArray& b, qsizetype at) { return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1])); }

// Runs the builder and the writer into memory. A failed write is recorded with EXPECT_TRUE, as
// gtest's ASSERT macros cannot be used in a function that returns a value, so the caller still
// gets the bytes written up to then.
QByteArray write(const OVPhotoshopDocumentBuilder& builder, std::shared_ptr<OVLayerBuilderProtocol> merged = nullptr) {
    const OVRLEOptimizedDocument document = builder.createDocument();
    OVPhotoshopDocumentWriter writer(document);
    writer.layerGenerator = std::move(merged);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Error error;
    EXPECT_TRUE(writer.writeDocumentToDevice(buffer, &error)) << error.localizedDescription().toStdString();
    return bytes;
}

// Offsets of the sections of a file written without colour mode data.
struct Sections {
    // The 26-byte file header and a 4-byte colour mode length of zero come first, so the resource
    // length field stands at 30.
    qsizetype resources = 30;
    qsizetype layerInfo = 0;  // the layer info length field
    // Skips the resource length field, its content, and the 4-byte length of the whole layer and
    // mask section. With 56 bytes of resources this is 30 + 4 + 56 + 4 = 94.
    explicit Sections(const QByteArray& b) { layerInfo = resources + 4 + qsizetype(u32(b, resources)) + 4; }
};

// With no selection the section is 28 + 14 + 14 = 56 bytes, the last block being a 12-byte block
// header and a 2-byte count. Two selected layers add a 4-byte identifier each, which makes 64.
TEST(OVPhotoshopDocumentWriter, ResourceSectionIs56BytesOr64WithTwoSelectedLayers) {
    for (int selected : {0, 2}) {
        OVPhotoshopDocumentBuilder builder = psdtest::documentBuilder(4, 4);
        for (int i = 0; i < 3; ++i) {
            auto layer = psdtest::emptyLayer(QStringLiteral("L%1").arg(i));
            // Fixed identifiers 100 to 102 let the list of selected layers be checked by value.
            layer->identifier = uint32_t(100 + i);
            layer->selected = i < selected;
            builder.layerBuilders.push_back(layer);
        }
        const QByteArray b = write(builder);
        // Fatal on a mismatch, because the offsets below rest on this size.
        ASSERT_EQ(u32(b, 30), uint32_t(56 + 4 * selected));
        // The resources start at 34, behind their length field. Two blocks of 28 and 14 bytes come
        // before this one, so it begins at 76.
        const qsizetype block1069 = 34 + 28 + 14;
        EXPECT_EQ(u16(b, block1069 + 4), 1069);
        // The count follows 4 bytes of signature, 2 of id, 2 of empty name and 4 of length.
        EXPECT_EQ(u16(b, block1069 + 12), selected);
        if (selected == 2) {  // file order: bottom-most first, so L1 then L0
            EXPECT_EQ(u32(b, block1069 + 14), 101u);
            EXPECT_EQ(u32(b, block1069 + 18), 100u);
        }
        // Three records and a merged image with transparency: FF FD.
        const Sections s(b);
        // Read as a signed number this is -3: the size is the count of records, and the minus sign
        // marks the first extra channel of the merged image as its transparency.
        EXPECT_EQ(u16(b, s.layerInfo + 4), 0xfffd);
    }
}

TEST(OVPhotoshopDocumentWriter, AnEmptyLayerWritesFourChannelsOfLengthTwoAndExactExtraData) {
    OVPhotoshopDocumentBuilder builder = psdtest::documentBuilder(4, 4);
    auto layer = psdtest::emptyLayer(QStringLiteral("abc"));
    // Five locks are set so that the protection word checked below has five bits set, 8000000f.
    layer->isTransparencyLocked = layer->isPixelDataLocked = layer->isPositionLocked = layer->isNestingLocked =
        layer->areAllSettingsLocked = true;
    builder.layerBuilders.push_back(layer);
    const QByteArray b = write(builder);
    // The first record follows the 4-byte length and the 2-byte layer count.
    const qsizetype record = Sections(b).layerInfo + 6;
    ASSERT_EQ(u16(b, record + 16), 4);
    // Transparency is -1 and is written first, then red, green and blue.
    const int ids[] = {-1, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int16_t(u16(b, record + 18 + 6 * i)), ids[i]);
        // An entry is a 2-byte id and a 4-byte length. The length counts the compression word, so
        // a channel without pixels still has length 2.
        EXPECT_EQ(u32(b, record + 20 + 6 * i), 2u);
    }
    // Before the extra data come 18 bytes of rectangle and channel count, 4 channel entries of 6
    // bytes, and 12 bytes of signature, blend key, opacity, clipping, flags and filler.
    const qsizetype extra = record + 18 + 24 + 12;
    // mask 4 + ranges 28 + name 4 ("abc" needs no pad) + lspf 16 + lyid 16 + luni 24
    ASSERT_EQ(u32(b, extra), 92u);
    // A mask length of zero, as the layer has no mask. The 28 bytes of blending ranges behind it
    // put the name at 4 + 4 + 28 = 36.
    EXPECT_EQ(b.mid(extra + 4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(b.mid(extra + 36, 4), QByteArrayLiteral("\x03" "abc"));
    EXPECT_EQ(b.mid(extra + 40, 12), QByteArrayLiteral("8BIMlspf\0\0\0\x04"));
    // The value follows the 12-byte block head at 40. The block ends at 56, the 16 bytes of the
    // identifier block follow, and so the long name starts at 72.
    EXPECT_EQ(b.mid(extra + 52, 4).toHex(), "8000000f");
    // The whole name: 3 UTF-16 units, padded to a multiple of 4.
    EXPECT_EQ(b.mid(extra + 72, 24).toHex(), QByteArrayLiteral("8BIMluni\0\0\0\x0c\0\0\0\x03\0a\0b\0c\0\0").toHex());
    // The channel data: four compression words 0.
    EXPECT_EQ(b.mid(extra + 4 + 92, 8), QByteArray(8, '\0'));
}

// The padding counts the length byte in front of the name: "abcd" takes 1 + 4 = 5 bytes and needs
// 3 more to reach 8, while 31 characters fill 32 bytes exactly.
TEST(OVPhotoshopDocumentWriter, ShortNamesAreMacRomanOfAtMost31CharactersPaddedToFour) {
    struct Case {
        QString name;
        QByteArray bytes;
        int padding;
    };
    const QString euro = QString::fromUtf8("\xe2\x82\xac");  // one Mac Roman byte, DB
    const QString alien = QString::fromUtf8("\xf0\x9f\x91\xbd");  // two UTF-16 units, no Mac Roman byte
    const Case cases[] = {
        {QStringLiteral("abc"), "abc", 0},
        {QStringLiteral("abcd"), "abcd", 3},
        {QString::fromUtf8("\xc3\xa9") + euro, "\x8e\xdb", 1},
        {QString(), "", 3},
        {QStringLiteral("a") + euro.repeated(100), "a" + QByteArray(30, '\xdb'), 0},
        {alien.repeated(40), QByteArray(31, '?'), 0},  // a pair is one character, never half of one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(8).toStdString());
        // The data holds the characters alone, without length byte or padding, and its size is
        // what the padding function takes.
        const QByteArray data = OVLayerExtraFieldWriter::nameData(c.name);
        EXPECT_EQ(data.toHex(), c.bytes.toHex());
        EXPECT_EQ(OVLayerExtraFieldWriter::numberOfPaddingBytes(uint32_t(data.size())), uint32_t(c.padding));
    }
}

TEST(OVPhotoshopDocumentWriter, ChannelsArePackedOnlyWhenThatIsSmallerAndOddContentIsPadded) {
    // 3 × 1 pixels: 3 raw bytes against a 2-byte table and at least 2 packed bytes.
    // 8 × 2 flat pixels: 16 raw against a 4-byte table and 2 · 4 packed (a run
    // of 7 and the row's last byte as a literal of its own).
    struct Case {
        int width, height;
        uint32_t expectedColourLength;
        uint16_t compression;
    };
    // The expected lengths include the 2-byte compression word: 2 + 3 = 5 for the raw row, and 2 +
    // 4 + 8 = 14 for the two packed rows with their table.
    const Case cases[] = {{3, 1, 5, 0}, {8, 2, 2 + 4 + 8, 1}};
    for (const Case& c : cases) {
        OVPhotoshopDocumentBuilder builder = psdtest::documentBuilder(8, 8);
        auto layer = psdtest::flatLayer(QStringLiteral("x"), c.width, c.height, {10, 20, 30, 255});
        builder.layerBuilders.push_back(layer);
        const QByteArray b = write(builder);
        const Sections s(b);
        const qsizetype record = s.layerInfo + 6;
        // This is the length in the second channel entry, red: 18 bytes to the table, 6 for the
        // transparency entry and 2 for red's id.
        EXPECT_EQ(u32(b, record + 26), c.expectedColourLength);
        const qsizetype extra = record + 18 + 24 + 12;
        // With a single layer the channel data starts right behind its extra data.
        const qsizetype channels = extra + 4 + u32(b, extra);
        EXPECT_EQ(u16(b, channels), c.compression);
        // Counts the 2-byte layer count, the whole record and four channels. One length serves for
        // the four because each plane is flat and so packs to the same size.
        const uint32_t content = 2 + uint32_t(channels - record) + 4 * c.expectedColourLength;
        // The stored length takes in the pad but not its own four bytes.
        EXPECT_EQ(u32(b, s.layerInfo), content + content % 2);
        if (content % 2) {
            EXPECT_EQ(b.at(s.layerInfo + 4 + content), '\0');
        }
        // The global mask info follows the pad.
        EXPECT_EQ(u32(b, s.layerInfo + 4 + content + content % 2), 0u);
    }
}

// The builders are listed from the top down and the records from the bottom up, so a folder's
// record comes after those of its content, and the divider, last in the group's list, comes first
// in the file.
TEST(OVPhotoshopDocumentWriter, BlendKeysFlagsAndSectionTypesFollowTheBuilders) {
    OVPhotoshopDocumentBuilder builder = psdtest::documentBuilder(4, 4);
    auto hidden = psdtest::emptyLayer(QStringLiteral("hidden"));
    hidden->isVisible = false;
    hidden->blendingMode = 4;  // multiply
    auto unmapped = psdtest::emptyLayer(QStringLiteral("unmapped"));
    // A mode without a key of its own must fall back to "norm" and not make the export fail.
    unmapped->blendingMode = 999;
    auto group = psdtest::emptyLayer(QStringLiteral("group"));
    group->setLayerBuilders({hidden, psdtest::emptyLayer(QStringLiteral("</Layer set>"))}, true);
    builder.layerBuilders = {unmapped, group};
    OVRLEOptimizedDocument document = builder.createDocument();
    ASSERT_EQ(document.layers.size(), 4u);  // divider, hidden, group, unmapped
    struct Expected {
        const char* name;
        uint32_t type;
        int flags;
        const char* key;
    };
    // The flags are sums of bits: 0x02 marks a hidden layer, so "hidden" has 0x08 + 0x02 = 0x0a,
    // and the two records that bound a group add 0x10 to 0x08.
    const Expected expected[] = {{"</Layer set>", 3, 0x18, "norm"},
                                 {"hidden", 0, 0x0a, "mul "},
                                 {"group", 2, 0x18, "norm"},
                                 {"unmapped", 0, 0x08, "norm"}};
    for (size_t i = 0; i < 4; ++i) {
        const OVLayer& layer = document.layers[i].layer;
        EXPECT_EQ(layer.name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(layer.type, expected[i].type);
        EXPECT_EQ(uint8_t(layer.flags), expected[i].flags);
        EXPECT_EQ(layer.blendModeKey, QLatin1String(expected[i].key));
    }
    // The folder's "lsct" carries its blend key (28 bytes), the end's only its
    // type (16); "luni" holds 5 and 12 UTF-16 units (28 and 40 bytes).
    EXPECT_EQ(OVLayerExtraFieldWriter(document.layers[2].layer).blockLength(), 4 + 28 + 8 + 28 + 16 + 16 + 28u);
    // The third number is the padded short name: 12 letters and the length byte make 13, padded to
    // 16. The sum is 136 bytes.
    EXPECT_EQ(OVLayerExtraFieldWriter(document.layers[0].layer).blockLength(), 4 + 28 + 16 + 16 + 16 + 16 + 40u);
}

// A device that takes `limit` bytes, then refuses.
class FailingDevice : public QIODevice {
public:
    // Opens itself, so the writer can use it at once.
    explicit FailingDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }
    qint64 taken = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override {
        // A block that does not fit is refused whole and not counted. With a limit of 10 and 8
        // bytes taken, a write of 4 fails and taken stays 8.
        if (taken + length > limit_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken += length;
        return length;
    }

private:
    qint64 limit_;
};

// The first part fails on the device, the second on the pixels, and each must give its own error
// code.
TEST(OVPhotoshopDocumentWriter, AFailingDeviceOrPixelSourceIsReportedAndLeavesNoFile) {
    OVPhotoshopDocumentBuilder builder = psdtest::documentBuilder(16, 16);
    builder.layerBuilders.push_back(psdtest::paintedLayer(QStringLiteral("a"), 16, 16, 1));
    const OVRLEOptimizedDocument document = builder.createDocument();
    const auto merged = psdtest::paintedSource(16, 16, 2);
    // The limits stop the writer at different places: at the first byte, inside the 26-byte
    // header, and further on in the file.
    for (qint64 limit : {0, 10, 100, 400, 1000}) {
        FailingDevice device(limit);
        OVPhotoshopDocumentWriter writer(document);
        writer.layerGenerator = merged;
        Error error;
        EXPECT_FALSE(writer.writeDocumentToDevice(device, &error)) << limit;
        EXPECT_EQ(error.code(), OVPSDOutputStream::WriteFailed);
        // The device's own message must reach the caller through the error.
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("No space left"))) << limit;
    }

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.psd"));
    // A pixel source that gives fewer bytes than its rectangle holds once the records are made.
    auto source = std::make_shared<PlanarSource>(16, 16, psdtest::paintedPlanes(16, 16, 3));
    OVPhotoshopDocumentBuilder shrinking = psdtest::documentBuilder(16, 16);
    auto layer = psdtest::emptyLayer(QStringLiteral("shrinks"));
    // The rectangle promises 16 × 16 = 256 bytes a plane.
    layer->bottom = layer->right = 16;
    layer->layerGenerator = source;
    shrinking.layerBuilders.push_back(layer);
    const OVRLEOptimizedDocument shrunk = shrinking.createDocument();
    // The document was made while the planes were whole and shares the source by pointer, so
    // cutting them to 100 bytes now shows up during writing.
    source->planes.resize(4, QByteArray(100, '\x01'));
    for (QByteArray& plane : source->planes) plane.truncate(100);
    OVPhotoshopDocumentWriter writer(shrunk);
    Error error;
    EXPECT_FALSE(writer.writeDocumentToFileAtPath(target, &error));
    EXPECT_EQ(error.code(), OVPSDOutputStream::BadPixelSource);
    EXPECT_FALSE(QFile::exists(target));
    // The folder started empty, so this also catches a temporary file left under another name.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(OVPhotoshopDocumentWriter, OurReaderReadsBackTheTreePropertiesAndPixels) {
    psdtest::setGenerousLimits();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.psd"));
    const psdtest::ExportCase c = psdtest::treeCase();
    {
        // The inner block ends the writer and its document before the file is read.
        const OVRLEOptimizedDocument document = c.builder.createDocument();
        OVPhotoshopDocumentWriter writer(document);
        writer.layerGenerator = c.merged;
        Error error;
        ASSERT_TRUE(writer.writeDocumentToFileAtPath(path, &error)) << error.localizedDescription().toStdString();
    }
    OVPhotoshopDocumentReader reader(path);
    const psdtest::ReadBack read = psdtest::readBack(reader);
    const auto& document = read.document;
    const QHash<QString, QByteArray>& handed = read.handed;
    ASSERT_TRUE(document) << reader.error().localizedDescription().toStdString();
    EXPECT_EQ(document->width, 24);
    EXPECT_EQ(document->height, 20);
    EXPECT_EQ(reader.resolutionOfImage(), 150);
    const std::vector<psdtest::ExpectedRecord>& expected = c.records;
    // Fatal on a mismatch, as the loop indexes both lists together.
    ASSERT_EQ(document->layers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const OVLayer& layer = document->layers[i];
        const psdtest::ExpectedRecord& e = expected[i];
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(layer.name, e.name);
        EXPECT_EQ(layer.type, e.type);
        EXPECT_EQ(layer.opacity, e.opacity);
        EXPECT_EQ(layer.isVisible(), e.visible);
        EXPECT_EQ(layer.blendModeKey, e.blendKey);
        EXPECT_EQ(layer.identifier, e.identifier);
        EXPECT_EQ(layer.protectionSettings, e.protection);
        EXPECT_EQ(layer.bounds(), e.bounds);
        EXPECT_EQ(layer.mask.has_value(), e.mask.has_value());
        // A mask on one side alone has already been recorded above; testing both keeps an empty
        // optional from being read.
        if (layer.mask && e.mask) {
            EXPECT_EQ(layer.mask->bounds(), e.mask->bounds);
            EXPECT_EQ(layer.mask->isEnabled(), e.mask->enabled);
            EXPECT_EQ(handed.value(layer.mask->tempName), e.mask->pixels);
        }
        // An empty expectation skips the pixel check. Otherwise a layer whose pixels were not
        // handed over yields an empty array from value() and fails here.
        if (!e.rgba.isEmpty()) {
            EXPECT_EQ(handed.value(layer.tempName), e.rgba);
        }
    }
}

}  // namespace
