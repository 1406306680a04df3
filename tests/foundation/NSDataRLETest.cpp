/*
 * Checks a run-length coder and a Base64 coder on fixed byte strings and on generated data.
 * Compression and decompression each come in two versions that must give the same bytes, so either
 * one serves as a reference for the other. The Base64 cases pin the exact text first, then decode
 * altered copies of such text back to the bytes.
 */
#include "foundation/NSDataBase64.h"
#include "foundation/NSDataRLE.h"

#include <gtest/gtest.h>

namespace {

TEST(NSDataRLE, CodesOfTheFormat) {
    struct Case {
        QByteArray input, coded;
    };
    // A byte of C0 or more is a marker: its low six bits plus one give the repeat count of the
    // byte after it. So C8 alone needs C0 in front, and 130 copies split as 64 + 64 + 2.
    const Case cases[] = {
        {QByteArray::fromHex("414142"), QByteArray::fromHex("C14142")},
        {QByteArray::fromHex("C8"), QByteArray::fromHex("C0C8")},
        {QByteArray(65, '\x07'), QByteArray::fromHex("FF0707")},
        {QByteArray::fromHex("414141"), QByteArray::fromHex("C241")},
        {QByteArray(130, '\xC8'), QByteArray::fromHex("FFC8FFC8C1C8")},
        {QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compressRLE(c.input).toHex(), c.coded.toHex());
        EXPECT_EQ(compressRLE_BASICSLOWVERSION(c.input).toHex(), c.coded.toHex());
        EXPECT_EQ(decompressRLE(c.coded), c.input);
        EXPECT_EQ(decompressRLE_BASICSLOWVERSION(c.coded), c.input);
    }
}

TEST(NSDataRLE, ALoneMarkerAtTheEndIsDropped) {
    EXPECT_EQ(decompressRLE(QByteArray::fromHex("41C5")), QByteArray("A"));
    EXPECT_EQ(decompressRLE_BASICSLOWVERSION(QByteArray::fromHex("41C5")), QByteArray("A"));
}

TEST(NSDataRLE, BothImplementationsAgreeAndRoundTrip) {
    QByteArray input;
    quint32 state = 7;
    for (int i = 0; i < 20000; ++i) {
        // The fixed seed and wrapping 32-bit arithmetic repeat the same data on each run. Runs
        // reach 150 bytes, past the 64 that one marker can hold.
        state = state * 1103515245u + 12345u;
        const int run = int(state >> 28) % 3 == 0 ? int(state >> 16) % 150 + 1 : 1;
        input.append(QByteArray(run, char(state >> 8)));
    }
    const QByteArray coded = compressRLE(input);
    EXPECT_EQ(coded, compressRLE_BASICSLOWVERSION(input));
    // The worst case is a lone byte of C0 or more, which takes two.
    EXPECT_LE(coded.size(), 2 * input.size());
    EXPECT_EQ(decompressRLE(coded), input);
    EXPECT_EQ(decompressRLE_BASICSLOWVERSION(coded), input);
    // Any bytes decode, and both decoders agree on them.
    EXPECT_EQ(decompressRLE(input), decompressRLE_BASICSLOWVERSION(input));
}

TEST(NSDataBase64, StandardAlphabetFillAndNoLineBreaks) {
    EXPECT_EQ(base64EncodedString(QByteArray("A")), "QQ==");
    EXPECT_EQ(base64EncodedString(QByteArray::fromHex("FBFF")), "+/8=");
    const QString long64 = base64EncodedString(QByteArray(200, 'x'));
    EXPECT_FALSE(long64.contains('\n'));
    EXPECT_EQ(long64.size() % 4, 0);
}

TEST(NSDataBase64, DecoderSkipsCharactersOutsideTheAlphabet) {
    const QByteArray bytes = QByteArray::fromHex("FBFF00FE10");
    const QString text = base64EncodedString(bytes);  // "+/8A/hA="
    EXPECT_EQ(dataFromBase64EncodedString(text), bytes);
    EXPECT_EQ(dataFromBase64EncodedString(QString("+/8A\n/hA=\r\n")), bytes);
    EXPECT_EQ(dataFromBase64EncodedString(QString(" +/ 8A-_/h*A")), bytes);
    EXPECT_EQ(dataFromBase64EncodedString(QString::fromUtf8("+/8A\xC3\xA9/hA")), bytes);
    EXPECT_TRUE(dataFromBase64EncodedString(QString()).isEmpty());
}

}  // namespace
