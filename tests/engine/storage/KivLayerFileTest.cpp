/*
 * Tests the layer file format, a BMP bitmap inside an LZ4 frame, in both directions. saveLayer
 * fills a buffer with a known pattern, exports level 1 as BMP and compresses it; tests then unpack
 * that file with command line tools, or decode it and load the bitmap into a second buffer from
 * layerBuffer to compare colours. Other tests feed in cut, altered or forged files and expect a
 * refusal to come with a valid Error, and without a large allocation for a block that is merely
 * declared.
 */
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"

#include "foundation/NSDataLZ4.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A saved layer: the file content of a layer over `rect` of a document, and its buffer.
struct SavedLayer {
    QByteArray file;
    std::shared_ptr<KivMipmapBuffer> buffer;
};

// Saving and reopening both build their buffer here, so the two are laid out alike. The buffer
// covers layer and document together: a layer 700 wide at x = -100 over a document 600 wide gives
// x from -100 to 600.
std::shared_ptr<KivMipmapBuffer> layerBuffer(CGRect rect, CGSize document, int64_t format) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(CGRectUnion(rect, CGRectMake(0, 0, document.width, document.height)));
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(rect.origin);
    buffer->setFormat(format);
    buffer->prepareMipmapsFromLevel(1, 1);
    return buffer;
}

SavedLayer saveLayer(CGRect rect, CGSize document, int64_t format) {
    SavedLayer saved{{}, layerBuffer(rect, document, format)};
    const int p = format == KivPixelFormat::OneComponent8 ? 1 : 4;
    const auto w = int(rect.size.width), h = int(rect.size.height);
    std::vector<uint8_t> pixels(size_t(w * h * p));
    // Values run from 1 to 253 and start again: i = 252 gives 253, i = 253 gives 1. No byte is 0,
    // so no pixel is clear, and a period of 253 does not line up with power-of-two sizes, which
    // helps shifted data to show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 253 + 1);
    saved.buffer->bufferInLevel(1)->loadRawBytes(pixels.data(), format, rect.size, w * p, p, rect.origin);
    // A failed compression gives an empty file, which callers can check for.
    saved.file = layerFileDataFromBMPData(saved.buffer->bufferInLevel(1)->BMPData()).value_or(QByteArray());
    return saved;
}

// Blocks until the program ends or Qt's default timeout of 30 seconds passes. Only standard output
// is returned, so a program that cannot start gives an empty string.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    if (exitCode) *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(KivLayerFile, NamedAfterTheIdentifier) {
    EXPECT_EQ(layerFileNameForIdentifier("A1B2"), "A1B2.bmp.lz4");
}

// The system's lz4 tool unpacks the file, and file and ImageMagick see a bitmap.
TEST(KivLayerFile, SystemToolsReadTheFile) {
    const QString dir = testsupport::makeTemporaryDirectory();
    for (int64_t format : {KivPixelFormat::OneComponent8, KivPixelFormat::RGBA8}) {
        // A width of 600 from x = -3 ends at 597, the document's right edge, so three columns lie
        // left of the document and still have to be in the file.
        const SavedLayer saved = saveLayer(CGRectMake(-3, 0, 600, 20), CGSizeMake(597, 20), format);
        ASSERT_FALSE(saved.file.isEmpty());
        const QString path = dir + "/" + layerFileNameForIdentifier(QStringLiteral("layer%1").arg(format));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(saved.file);
        // Closing flushes the data before another process opens the file.
        out.close();
        int exitCode = -1;
        run("lz4", {"-d", "-f", "-q", path, path + ".bmp"}, &exitCode);
        ASSERT_EQ(exitCode, 0);
        const QString description = run("file", {"-b", path + ".bmp"});
        EXPECT_TRUE(description.contains("PC bitmap")) << description.toStdString();
        EXPECT_TRUE(description.contains("600 x 20")) << description.toStdString();
        const QString identified = run("identify", {"-format", "%m %w %h", path + ".bmp"}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        // identify may name the format BMP or BMP3; both are accepted.
        EXPECT_TRUE(QRegularExpression("^BMP3? 600 20$").match(identified).hasMatch()) << identified.toStdString();
    }
}

TEST(KivLayerFile, ReopensWhatWasSaved) {
    const SavedLayer saved = saveLayer(CGRectMake(-100, 0, 700, 30), CGSizeMake(600, 30), 5);
    const auto bmp = bmpDataFromLayerFileData(saved.file);
    ASSERT_TRUE(bmp);
    const CGSize size = sizeFromBMPData(*bmp);
    ASSERT_EQ(size, CGSizeMake(700, 30));
    const auto reopened = layerBuffer(CGRectMake(-100, 0, size.width, size.height), CGSizeMake(600, 30), 5);
    ASSERT_TRUE(reopened->bufferInLevel(1)->loadBMPData(*bmp, CGPointMake(-100, 0)));
    // The first pixel, one just left of the document, and the last: -100 + 700 - 1 = 599 and 30 -
    // 1 = 29.
    for (const CGPoint at : {CGPointMake(-100, 0), CGPointMake(-1, 7), CGPointMake(599, 29)})
        EXPECT_EQ(reopened->bufferInLevel(1)->colorAtLocation(at), saved.buffer->bufferInLevel(1)->colorAtLocation(at));
}

TEST(KivLayerFile, TruncatedAndCorruptedFilesAreErrors) {
    const SavedLayer saved = saveLayer(CGRectMake(0, 0, 300, 200), CGSizeMake(300, 200), 5);
    QByteArray notLZ4 = saved.file;
    notLZ4[0] = 'X';
    QByteArray badDescriptor = saved.file;
    badDescriptor[4] = char(0xFF);  // frame flags of an unknown version
    // In order: cut in the middle, missing the four-byte end mark, shorter than the four-byte
    // magic number, the two altered headers, and no data at all.
    for (const QByteArray& broken : {saved.file.left(saved.file.size() / 2), saved.file.left(saved.file.size() - 4),
                                     saved.file.left(3), notLZ4, badDescriptor, QByteArray()}) {
        // A fresh Error for each file, so that one set by an earlier file cannot satisfy the
        // check.
        Error error;
        EXPECT_FALSE(bmpDataFromLayerFileData(broken, &error));
        EXPECT_TRUE(error.isValid());
    }
}

// Eleven bytes, a frame header of 4 MB blocks and the size of a block that is not
// there, are refused at once: opening a document with such a file claims no memory
// for the block.
TEST(KivLayerFile, FileDeclaringAnAbsentBlockIsRefusedWithoutClaimingMemory) {
    ASSERT_TRUE(LargestAllocation::available()) << "allocations are watched in the sanitizer build";
    // The first 7 bytes of a real frame are the magic number, two descriptor bytes and the header
    // checksum. The header is therefore valid, and the refusal has to come from what follows it.
    const QByteArray header = compressLZ4(QByteArray(4194304, '\0')).value_or(QByteArray()).left(7);
    ASSERT_EQ(header.at(5), char(0x70));
    // Read as a block size, the top bit marks an uncompressed block and the rest claims 2147483647
    // bytes, far over the 4 MB limit.
    const QByteArray file = header + QByteArray::fromHex("FFFFFFFF");
    Error error;
    // Declared after the 4 MB input above is built, since that allocation alone would exceed the
    // 65536 bytes allowed below.
    const LargestAllocation largest;
    EXPECT_FALSE(bmpDataFromLayerFileData(file, &error));
    EXPECT_TRUE(error.isValid());
    EXPECT_LE(largest.bytes(), size_t(64 * 1024));
}

// Damage inside the compressed blocks (the frame carries no checksum) either fails
// to decode or gives a bitmap that is refused or read within its bounds.
TEST(KivLayerFile, DamagedBlocksNeverReadOutsideTheData) {
    const SavedLayer saved = saveLayer(CGRectMake(0, 0, 300, 200), CGSizeMake(300, 200), 5);
    for (qsizetype step : {97, 31, 13}) {
        QByteArray damaged = saved.file;
        // Starts after the 7-byte header and the first 4-byte block size and stops before the end
        // mark, so the frame's outline stays intact. XOR with a nonzero value changes each byte it
        // touches, and smaller steps damage more of them.
        for (qsizetype i = 11; i < damaged.size() - 4; i += step) damaged[i] = char(damaged[i] ^ 0x5A);
        const auto bmp = bmpDataFromLayerFileData(damaged);
        if (!bmp) continue;
        const auto reopened = layerBuffer(CGRectMake(0, 0, 300, 200), CGSizeMake(300, 200), 5);
        Error error;
        // A successful load is accepted whatever its pixels are; only a refusal has something to
        // prove, namely that it sets an error.
        if (!reopened->bufferInLevel(1)->loadBMPData(*bmp, CGPointZero, &error)) {
            EXPECT_TRUE(error.isValid());
        }
    }
}

}  // namespace
