/*
 * Tests LZ4 compression and decompression in both forms, whole frames and bare blocks without a
 * header. Frames are exchanged in both directions with the lz4 command-line tool, so the format is
 * checked against an independent program and not only against itself. Small helpers build headers
 * and blocks by hand, which gives frames with false sizes or stored blocks that the compressor
 * would not be asked for. The remaining tests cover damaged input, the caller's output limit and
 * the memory that declared sizes may claim.
 */
#include "foundation/CocoaErrors.h"
#include "foundation/NSDataLZ4.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr qsizetype kFourMB = 4194304;
constexpr qsizetype kNoLimit = std::numeric_limits<qsizetype>::max();

// Deterministic bytes that alternate between noise and runs, so blocks are neither
// trivial nor incompressible.
QByteArray sample(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Stretches of 3000 bytes alternate: 0 to 2999 hold runs of 64 equal bytes, 3000 to 5999
        // hold noise, and so on. The noise is the top byte of the state, since the low bits of
        // such a generator repeat after short periods.
        bytes[i] = (i / 3000) % 2 ? char(state >> 24) : char(i / 64);
    }
    return bytes;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The number of data blocks of a frame without checksums or content size.
int blockCount(const QByteArray& frame) {
    int count = 0;
    // Blocks start at 7, after 4 bytes of magic, 2 of descriptor and 1 of checksum. The count
    // rises only after a data block, so the end mark is not included.
    for (qsizetype at = 7; at + 4 <= frame.size(); ++count) {
        // The top bit only marks a block stored uncompressed and is masked off: 0x80000005 is a
        // block of 5 bytes, and the next size field follows 9 bytes on.
        const quint32 size = qFromLittleEndian<quint32>(frame.constData() + at) & 0x7FFFFFFF;
        if (size == 0) return count;
        EXPECT_LE(size, quint32(kFourMB));
        at += 4 + size;
    }
    ADD_FAILURE() << "no end mark";
    return count;
}

QByteArray littleEndian32(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The frame descriptor's checksum: the second byte of the XXH32 (seed 0) of the
// descriptor, which is always shorter than 16 bytes.
char headerChecksum(const QByteArray& descriptor) {
    constexpr quint32 p1 = 2654435761u, p2 = 2246822519u, p3 = 3266489917u, p4 = 668265263u, p5 = 374761393u;
    const auto rotl = [](quint32 x, int r) { return (x << r) | (x >> (32 - r)); };
    // Input below 16 bytes skips the four-lane stage of XXH32, so the hash starts from p5 plus the
    // length.
    quint32 h = p5 + quint32(descriptor.size());
    qsizetype at = 0;
    // Whole 4-byte words go first, then single bytes. A 2-byte descriptor has no word at all; a
    // 10-byte one, with a content size, has two words and two bytes.
    for (; at + 4 <= descriptor.size(); at += 4)
        h = rotl(h + qFromLittleEndian<quint32>(descriptor.constData() + at) * p3, 17) * p4;
    for (; at < descriptor.size(); ++at) h = rotl(h + quint32(uchar(descriptor[at])) * p5, 11) * p1;
    h = (h ^ (h >> 15)) * p2;
    h = (h ^ (h >> 13)) * p3;
    h ^= h >> 16;
    return char(h >> 8);
}

// A frame header: magic, the flags and block descriptor bytes, the content size
// when one is recorded, and the header checksum.
QByteArray frameHeader(uchar flags, uchar blockDescriptor, std::optional<quint64> contentSize = std::nullopt) {
    QByteArray descriptor;
    descriptor.append(char(flags)).append(char(blockDescriptor));
    // The flags have to agree with this argument: 0x68 announces a content size and 0x60 does not.
    // A mismatch would make a reader take the header's length wrongly.
    if (contentSize) {
        QByteArray size(8, Qt::Uninitialized);
        qToLittleEndian(*contentSize, size.data());
        descriptor += size;
    }
    return QByteArray::fromHex("04224D18") + descriptor + headerChecksum(descriptor);
}

// Runs the lz4 command-line tool; true when it succeeds.
bool lz4Tool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("lz4"), QStringList{"-q", "-f"} + arguments);
    // There is no time limit. A tool that is not installed never starts, waitForFinished() returns
    // false, and the calling test fails.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(NSDataLZ4, EmptyInputGivesTheElevenByteFrame) {
    const auto frame = compressLZ4(QByteArray());
    ASSERT_TRUE(frame);
    // The 7 header bytes and the 4-byte end mark, with no data block between.
    EXPECT_EQ(frame->size(), 11);
    EXPECT_EQ(frame->left(6), QByteArray::fromHex("04224D186040"));
    EXPECT_EQ(frame->right(4), QByteArray(4, '\0'));
    const auto decoded = decompressLZ4(*frame, 0);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEmpty());
}

TEST(NSDataLZ4, FramesTheToolDecodesToTheSameBytes) {
    struct Case {
        qsizetype size;
        char blockDescriptor;
    };
    // The compressor is expected to take the smallest of the four block sizes that holds the
    // input: 64 KiB for nothing, 256 KiB for 70 KiB, 1 MiB for 300 KiB. Above 4 MiB it stays at 4
    // MiB and uses several blocks.
    const Case cases[] = {
        {0, 0x40},          {70 * 1024, 0x50}, {300 * 1024, 0x60},           {1024 * 1024, 0x60},
        {2 * 1024 * 1024, 0x70}, {kFourMB - 1, 0x70}, {kFourMB, 0x70}, {10 * 1024 * 1024 + 17, 0x70},
    };
    const QDir dir(testsupport::makeTemporaryDirectory());
    for (const Case& c : cases) {
        const QByteArray input = sample(c.size);
        const auto frame = compressLZ4(input);
        ASSERT_TRUE(frame) << c.size;
        EXPECT_EQ(frame->left(5), QByteArray::fromHex("04224D1860")) << c.size;
        EXPECT_EQ(frame->at(5), c.blockDescriptor) << c.size;
        // Each step of the size code multiplies by four: 0x60 gives 6, less 4 is 2, doubled is a
        // shift by 4, and 64 KiB becomes 1 MiB.
        const qsizetype blockSize = qsizetype(64 * 1024) << (2 * ((c.blockDescriptor >> 4) - 4));
        // Rounds up: 10 MiB and 17 bytes need three blocks of 4 MiB, and empty input needs none.
        EXPECT_EQ(blockCount(*frame), (c.size + blockSize - 1) / blockSize) << c.size;

        const QString compressed = dir.filePath(QString("ours-%1.lz4").arg(c.size));
        const QString decompressed = dir.filePath(QString("ours-%1.raw").arg(c.size));
        writeFile(compressed, *frame);
        ASSERT_TRUE(lz4Tool({"-d", compressed, decompressed})) << c.size;
        EXPECT_TRUE(readFile(decompressed) == input) << c.size;
        EXPECT_TRUE(decompressLZ4(*frame, c.size) == input) << c.size;
    }
}

TEST(NSDataLZ4, FramesTheToolWritesAreReadBack) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    struct Case {
        qsizetype size;
        QStringList options;
    };
    // The options cover what compressLZ4 is not shown to write in these tests: linked blocks,
    // which refer back to earlier content, block checksums and a recorded content size.
    const Case cases[] = {
        {0, {}},
        {70 * 1024, {"-B4"}},
        {300 * 1024, {"-BD", "-B4"}},  // linked blocks
        {2 * 1024 * 1024, {"-B5", "-BX", "--content-size"}},
        {kFourMB, {}},
        {9 * 1024 * 1024, {"-9"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QByteArray input = sample(c.size);
        const QString raw = dir.filePath(QString("tool-%1.raw").arg(index));
        const QString compressed = dir.filePath(QString("tool-%1.lz4").arg(index++));
        writeFile(raw, input);
        ASSERT_TRUE(lz4Tool(c.options + QStringList{raw, compressed}));
        const auto decoded = decompressLZ4(readFile(compressed), kNoLimit);
        ASSERT_TRUE(decoded) << c.size << " " << c.options.join(' ').toStdString();
        EXPECT_TRUE(*decoded == input) << c.size;
    }
}

// Block by block, a frame of independent blocks without checksums gives the
// content decompressLZ4 gives, in order; every other frame, damaged data and
// content past the limit are refused (decompressLZ4 then decodes or explains).
TEST(NSDataLZ4, FramesAreDecodedBlockByBlockWhereTheirKindAllows) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    const QByteArray input = sample(300 * 1024);
    const QString raw = dir.filePath("blocks.raw");
    writeFile(raw, input);
    const auto toolFrame = [&](const QStringList& options) {
        const QString compressed = dir.filePath("blocks.lz4");
        EXPECT_TRUE(lz4Tool(options + QStringList{raw, compressed}));
        return readFile(compressed);
    };
    // 9 MiB are split into blocks of 4, 4 and 1 MiB; the consumer test at the end relies on there
    // being more than two.
    const QByteArray own = compressLZ4(sample(9 * 1024 * 1024)).value();
    struct Case {
        const char* what;
        QByteArray frame;
        qsizetype limit;
        bool decodes;
    };
    // The damaged cases are aimed at particular places. Offset 20 lies inside the first block's
    // data, which starts at 11 after the header and the size field. Changing byte 5 alone leaves a
    // header checksum that no longer fits. The recorded size of 6 contradicts the 5 bytes of
    // "hello", and the last limit is one byte below the content.
    const Case cases[] = {
        {"the program's frame of three blocks", own, kNoLimit, true},
        {"an empty frame", compressLZ4(QByteArray()).value(), kNoLimit, true},
        {"64 kB blocks", toolFrame({"-B4", "--no-frame-crc"}), kNoLimit, true},
        {"a recorded content size", toolFrame({"-B4", "--no-frame-crc", "--content-size"}), kNoLimit, true},
        {"a stored block", frameHeader(0x60, 0x40) + littleEndian32(0x80000005u) + "hello" + littleEndian32(0),
         kNoLimit, true},
        {"bytes after the frame", own + "trailing", kNoLimit, true},
        {"a content checksum", toolFrame({"-B4"}), kNoLimit, false},
        {"block checksums", toolFrame({"-B4", "-BX", "--no-frame-crc"}), kNoLimit, false},
        {"linked blocks", toolFrame({"-B4", "-BD", "--no-frame-crc"}), kNoLimit, false},
        {"a wrong recorded content size",
         frameHeader(0x68, 0x40, 6) + littleEndian32(0x80000005u) + "hello" + littleEndian32(0), kNoLimit, false},
        {"cut inside a block", own.left(own.size() / 2), kNoLimit, false},
        {"no end mark", own.left(own.size() - 4), kNoLimit, false},
        {"a damaged block", QByteArray(own).replace(20, 64, QByteArray(64, '\xff')), kNoLimit, false},
        {"a damaged header", QByteArray(own).replace(5, 1, "\x50"), kNoLimit, false},
        {"content past the limit", own, 9 * 1024 * 1024 - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray joined;
        const bool decoded = decompressLZ4Blocks(c.frame, c.limit, [&](qsizetype offset, const char* bytes, qsizetype size) {
            // The offset has to equal what was joined so far, so pieces arrive without gaps or
            // overlaps.
            EXPECT_EQ(offset, joined.size());
            joined.append(bytes, size);
            return true;
        });
        ASSERT_EQ(decoded, c.decodes);
        if (decoded) {
            EXPECT_TRUE(joined == decompressLZ4(c.frame, kNoLimit).value());
        }
    }
    // A consumer that gives up ends the decoding.
    int calls = 0;
    // The consumer accepts the first piece and refuses the second, so a third call would show that
    // its answer was ignored.
    EXPECT_FALSE(decompressLZ4Blocks(own, kNoLimit, [&](qsizetype, const char*, qsizetype) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(NSDataLZ4, DataThatIsNoCompleteFrameFails) {
    const auto frame = compressLZ4(sample(300 * 1024));
    ASSERT_TRUE(frame);
    // Only the magic number changes, to that of the legacy LZ4 format; the rest is still a valid
    // frame.
    QByteArray legacy = *frame;
    legacy.replace(0, 4, QByteArray::fromHex("02214C18"));
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray::fromHex("04224D"),
        legacy,
        frame->left(frame->size() - 1),   // end mark cut short
        frame->left(frame->size() - 4),   // end mark missing
        frame->left(frame->size() / 2),   // cut inside a block
        frame->left(6),                   // cut inside the header
    };
    for (const QByteArray& data : cases) {
        Error error;
        EXPECT_EQ(decompressLZ4(data, kNoLimit, &error), std::nullopt) << data.size();
        EXPECT_EQ(error.domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error.code(), NSFileReadCorruptFileError);
    }
    QByteArray damaged = *frame;
    // The top two bits of this byte are the format version and have to be 01, as they are in 0x60.
    damaged[4] = char(0x00);  // a frame descriptor of version 0
    EXPECT_EQ(decompressLZ4(damaged, kNoLimit), std::nullopt);
}

// Sizes a frame declares are claims of outside data: nothing is allocated beyond
// what the blocks present can decode to. The library's own working area for a
// frame of 64 kB blocks is the only sizeable allocation left.
TEST(NSDataLZ4, DeclaredSizesClaimNoMemoryTheBlocksCannotFill) {
    ASSERT_TRUE(LargestAllocation::available()) << "allocations are watched in the sanitizer build";
    // The hand-built headers have to equal the compressor's own, checksum included. Otherwise the
    // cases below could be refused for a bad header before their sizes are looked at.
    ASSERT_EQ(frameHeader(0x60, 0x40), compressLZ4(QByteArray())->left(7));
    ASSERT_EQ(frameHeader(0x60, 0x70), compressLZ4(QByteArray(kFourMB, '\0'))->left(7));
    struct Case {
        const char* what;
        QByteArray frame;
    };
    // In the first case only the 7-byte header and a 4-byte size field exist, 11 bytes in all. In
    // the second, 0x00400000 is exactly 4194304, the largest size such a block may have, so the
    // size alone is no ground for refusal.
    const Case cases[] = {
        {"a header declaring a block it does not hold (an 11-byte layer file)",
         frameHeader(0x60, 0x70) + littleEndian32(0xFFFFFFFFu)},
        {"a 4 MB compressed block of which 10 bytes are there",
         frameHeader(0x60, 0x70) + littleEndian32(0x00400000u) + QByteArray(10, 'x')},
        {"a recorded content size of 1 GiB over a stored block of 5 bytes",
         frameHeader(0x68, 0x40, quint64(1) << 30) + littleEndian32(0x80000005u) + "hello" + littleEndian32(0)},
    };
    for (const Case& c : cases) {
        std::optional<QByteArray> decoded;
        Error error;
        const LargestAllocation largest;
        // The limit equals the largest size declared, 1 GiB, so the caller's limit does not refuse
        // that frame and the error has to come from its content.
        decoded = decompressLZ4(c.frame, qsizetype(1) << 30, &error);
        EXPECT_EQ(decoded, std::nullopt) << c.what;
        EXPECT_EQ(error.code(), NSFileReadCorruptFileError) << c.what;
        EXPECT_LE(largest.bytes(), size_t(256 * 1024)) << c.what;
    }
}

// A bare block's decoded size is the caller's word; sizes its bytes cannot reach
// are refused before the output is made, and the densest block still decodes.
TEST(NSDataLZ4, BareBlocksClaimNoMemoryTheirBytesCannotFill) {
    ASSERT_TRUE(LargestAllocation::available()) << "allocations are watched in the sanitizer build";
    const QByteArray zeros(1 << 20, '\0');
    const auto densest = compressLZ4NoHeaders(zeros);
    ASSERT_TRUE(densest);
    EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(*densest, quint64(zeros.size())), zeros);
    // Compressed before the allocation watch is created, so that only the decoding is measured
    // against the bound.
    const QByteArray block = compressLZ4NoHeaders(sample(10)).value_or(QByteArray());
    const LargestAllocation largest;
    EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(block, quint64(1) << 30), std::nullopt);
    EXPECT_LE(largest.bytes(), size_t(64 * 1024));
}

TEST(NSDataLZ4, BytesAfterTheFrameAreIgnored) {
    const QByteArray input = sample(70 * 1024);
    const auto frame = compressLZ4(input);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(decompressLZ4(*frame + QByteArray("trailing bytes"), kNoLimit) == input);
}

TEST(NSDataLZ4, OutputBeyondTheCallersLimitFails) {
    // 24 MB of zeros compress to under 100 kB: small outside data asking for much memory.
    const auto frame = compressLZ4(QByteArray(24 * 1024 * 1024, '\0'));
    ASSERT_TRUE(frame);
    EXPECT_LT(frame->size(), 200 * 1024);
    Error error;
    EXPECT_EQ(decompressLZ4(*frame, 1024 * 1024, &error), std::nullopt);
    EXPECT_TRUE(error.isValid());
    EXPECT_EQ(decompressLZ4(*frame, 24 * 1024 * 1024 - 1), std::nullopt);
    // The limit is inclusive: exactly 24 MiB decodes, while one byte less was refused just above.
    const auto exact = decompressLZ4(*frame, 24 * 1024 * 1024);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 24 * 1024 * 1024);
}

TEST(NSDataLZ4, BareBlocksRoundTripAndRejectWrongSizes) {
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(100000)}) {
        const QByteArray input = sample(size);
        const auto block = compressLZ4NoHeaders(input);
        ASSERT_TRUE(block);
        EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(*block, quint64(size)), input);
        EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(*block, quint64(size) + 1), std::nullopt);
        // For size 0 the subtraction would wrap around to the largest quint64 instead of giving a
        // size one too small.
        if (size > 0) {
            EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(*block, quint64(size) - 1), std::nullopt);
        }
        EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(block->left(block->size() / 2), quint64(size)),
                  std::nullopt);
    }
}

}  // namespace
