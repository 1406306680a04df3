#include "foundation/CocoaErrors.h"
#include "foundation/NSDataLZ4.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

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
    for (qsizetype at = 7; at + 4 <= frame.size(); ++count) {
        const quint32 size = qFromLittleEndian<quint32>(frame.constData() + at) & 0x7FFFFFFF;
        if (size == 0) return count;
        EXPECT_LE(size, quint32(kFourMB));
        at += 4 + size;
    }
    ADD_FAILURE() << "no end mark";
    return count;
}

// Runs the lz4 command-line tool; true when it succeeds.
bool lz4Tool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("lz4"), QStringList{"-q", "-f"} + arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(NSDataLZ4, EmptyInputGivesTheElevenByteFrame) {
    const auto frame = compressLZ4(QByteArray());
    ASSERT_TRUE(frame);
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
        const qsizetype blockSize = qsizetype(64 * 1024) << (2 * ((c.blockDescriptor >> 4) - 4));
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

TEST(NSDataLZ4, DataThatIsNoCompleteFrameFails) {
    const auto frame = compressLZ4(sample(300 * 1024));
    ASSERT_TRUE(frame);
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
    damaged[4] = char(0x00);  // a frame descriptor of version 0
    EXPECT_EQ(decompressLZ4(damaged, kNoLimit), std::nullopt);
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
        if (size > 0) {
            EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(*block, quint64(size) - 1), std::nullopt);
        }
        EXPECT_EQ(decompressLZ4NoHeadersWithOriginalSize(block->left(block->size() / 2), quint64(size)),
                  std::nullopt);
    }
}

}  // namespace
