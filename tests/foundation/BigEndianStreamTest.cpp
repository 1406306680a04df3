/*
 * Checks the big-endian read and write helpers against bytes written out as hexadecimal text.
 * Input and Output wrap a byte array in a Qt buffer, so a test can look at the values as well as
 * at how many bytes were consumed or produced. Besides the normal values, the tests cover data
 * that ends early, lengths far beyond the data, text that does not fit its format, streams that
 * refuse writes and offsets outside the data.
 */
#include "foundation/CocoaErrors.h"
#include "foundation/NSDataBytes.h"
#include "foundation/NSInputStreamBytes.h"
#include "foundation/NSInputStreamData.h"
#include "foundation/NSInputStreamFloats.h"
#include "foundation/NSInputStreamIntegers.h"
#include "foundation/NSInputStreamStrings.h"
#include "foundation/NSOutputStreamBytes.h"
#include "foundation/NSOutputStreamIntegers.h"
#include "foundation/NSOutputStreamStrings.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// A read-only stream over `bytes` (given as hexadecimal text).
struct Input {
    // The buffer works on the data member through a pointer, so data has to be declared, and
    // thereby constructed, before it.
    explicit Input(const char* hex) : data(QByteArray::fromHex(hex)), buffer(&data) { buffer.open(QIODevice::ReadOnly); }
    // Takes raw bytes without decoding. A string literal picks the other constructor, so
    // hexadecimal text must not be wrapped in a QByteArray first.
    explicit Input(QByteArray bytes) : data(std::move(bytes)), buffer(&data) { buffer.open(QIODevice::ReadOnly); }
    qint64 left() const { return buffer.size() - buffer.pos(); }
    QByteArray data;
    QBuffer buffer;
};

TEST(NSInputStream, IntegersAndFloats) {
    Input a("1234");
    EXPECT_EQ(readInt16(a.buffer), 0x1234);
    Input b("FFFFFFFE");
    // The same four bytes are read as signed here and as unsigned below, which separates the two
    // readers.
    EXPECT_EQ(readSignedInt32(b.buffer), -2);
    Input c("FFFFFFFE");
    EXPECT_EQ(readInt32(c.buffer), 4294967294u);
    Input d("3FF0000000000000");
    EXPECT_EQ(readDouble(d.buffer), 1.0);
    Input e("7F");
    EXPECT_EQ(readInt8(e.buffer), 0x7F);
    EXPECT_EQ(e.left(), 0);
}

TEST(NSInputStream, Strings) {
    struct Case {
        const char* hex;
        std::optional<QString> (*read)(QIODevice&, Error*);
        QString expected;
    };
    // The literals are split into length, content and a trailing FF that must stay unread. A zero
    // length in front of a length-prefaced string stands for four characters, here "null". The
    // Unicode count is in 16-bit units and includes a byte order mark: 3 covers the mark and "Hi",
    // and FFFE switches to little-endian units.
    const Case cases[] = {
        {"00000000" "6E756C6C" "FF", readLengthPrefacedString, "null"},
        {"00000003" "616263" "FF", readLengthPrefacedString, "abc"},
        {"00000000" "FF", readUnicodeString, ""},
        {"00000002" "00480069" "FF", readUnicodeString, "Hi"},
        {"00000003" "FEFF" "00480069" "FF", readUnicodeString, "Hi"},
        {"00000003" "FFFE" "48006900" "FF", readUnicodeString, "Hi"},
        {"03" "616263" "FF", readPascalString, "abc"},
        {"02" "C3A9" "FF", readPascalString, QString::fromUtf8("\xC3\xA9")},
    };
    for (const Case& c : cases) {
        Input in(c.hex);
        // Passing no error object must work as well; the next test passes one.
        EXPECT_EQ(c.read(in.buffer, nullptr), c.expected) << c.hex;
        EXPECT_EQ(in.left(), 1) << c.hex;  // exactly the string's bytes were taken
    }
    Input ascii("41424344");
    EXPECT_EQ(readASCIIStringWithLength(ascii.buffer, 3), "ABC");
    EXPECT_EQ(ascii.left(), 1);
}

TEST(NSInputStream, EveryReaderFailsAtTheEndOfTheData) {
    using Reader = std::function<bool(QIODevice&, Error*)>;
    // Every input stops short of what its reader needs: "05616263" promises five characters and
    // holds three, and "00000000616263" has three of the four bytes that a zero length calls for.
    const std::pair<const char*, Reader> cases[] = {
        {"", [](QIODevice& s, Error* e) { return readInt8(s, e).has_value(); }},
        {"12", [](QIODevice& s, Error* e) { return readInt16(s, e).has_value(); }},
        {"123456", [](QIODevice& s, Error* e) { return readInt32(s, e).has_value(); }},
        {"FFFFFF", [](QIODevice& s, Error* e) { return readSignedInt32(s, e).has_value(); }},
        {"3FF00000000000", [](QIODevice& s, Error* e) { return readDouble(s, e).has_value(); }},
        {"05616263", [](QIODevice& s, Error* e) { return readPascalString(s, e).has_value(); }},
        {"00000002004800", [](QIODevice& s, Error* e) { return readUnicodeString(s, e).has_value(); }},
        {"000000", [](QIODevice& s, Error* e) { return readUnicodeString(s, e).has_value(); }},
        {"00000000616263", [](QIODevice& s, Error* e) { return readLengthPrefacedString(s, e).has_value(); }},
        {"6162", [](QIODevice& s, Error* e) { return readASCIIStringWithLength(s, 3, e).has_value(); }},
        {"6162", [](QIODevice& s, Error* e) { return readDataWithLength(s, 3, e).has_value(); }},
        {"6162", [](QIODevice& s, Error* e) { char b[3]; return readBytes(s, b, 3, e); }},
        {"6162", [](QIODevice& s, Error* e) { return skipNumberOfBytes(s, 3, e); }},
    };
    for (const auto& [hex, read] : cases) {
        Input in(hex);
        Error error;
        // A failure has to show in the return value and in the error alike, with the same domain
        // and code for each reader.
        EXPECT_FALSE(read(in.buffer, &error)) << hex;
        EXPECT_EQ(error.domain(), NSCocoaErrorDomain) << hex;
        EXPECT_EQ(error.code(), NSFileReadCorruptFileError) << hex;
    }
}

TEST(NSInputStream, HugeLengthsFromTheDataDoNotAllocateAhead) {
    // A count of 0xFFFFFFFF UTF-16 units (8 GB) in front of four bytes.
    Input in("FFFFFFFF00480069");
    Error error;
    EXPECT_EQ(readUnicodeString(in.buffer, &error), std::nullopt);
    EXPECT_TRUE(error.isValid());
    Input data("0102");
    // No buffer could hold this length, so the reader must fail by running out of data and not by
    // trying to reserve it.
    EXPECT_EQ(readDataWithLength(data.buffer, quint64(1) << 62), std::nullopt);
}

TEST(NSInputStream, BytesDataAndSkipping) {
    Input in("0102030405060708");
    EXPECT_TRUE(skipNumberOfBytes(in.buffer, 0));
    EXPECT_TRUE(skipNumberOfBytes(in.buffer, 2));
    char bytes[2];
    EXPECT_TRUE(readBytes(in.buffer, bytes, 2));
    EXPECT_EQ(QByteArray(bytes, 2), QByteArray::fromHex("0304"));
    // A length of zero succeeds with empty data, which differs from the nullopt of a failed read,
    // and leaves the position where it was.
    EXPECT_EQ(readDataWithLength(in.buffer, 0), QByteArray());
    EXPECT_EQ(readDataWithLength(in.buffer, 4), QByteArray::fromHex("05060708"));

    // Longer than one internal piece.
    QByteArray big(3 << 20, 'x');
    // The marker directly after 3 MiB shows that the skip stopped at the exact byte, even when it
    // is done in several pieces.
    big.append("end");
    Input large(big);
    EXPECT_TRUE(skipNumberOfBytes(large.buffer, 3 << 20));
    EXPECT_EQ(readDataWithLength(large.buffer, 3), QByteArray("end"));
}

struct Output {
    Output() : buffer(&data) { buffer.open(QIODevice::WriteOnly); }
    // Upper case matches the way the expected values are written, since toHex gives lower case.
    QByteArray hex() const { return data.toHex().toUpper(); }
    QByteArray data;
    QBuffer buffer;
};

TEST(NSOutputStream, WritersAndTheirBytes) {
    struct Case {
        std::function<bool(QIODevice&)> write;
        QByteArray hex;
    };
    // A repeat count of zero counts as success and writes nothing.
    const Case cases[] = {
        {[](QIODevice& s) { return writeSignedInt16Value(s, -2); }, "FFFE"},
        {[](QIODevice& s) { return writeUInt32Value(s, 1); }, "00000001"},
        {[](QIODevice& s) { return writeSignedInt32Value(s, -2); }, "FFFFFFFE"},
        {[](QIODevice& s) { return writeUInt16Value(s, 0x1234); }, "1234"},
        {[](QIODevice& s) { return writeUInt8Value(s, 0xAB); }, "AB"},
        {[](QIODevice& s) { return writeRepeatedValue(s, 0, 3); }, "000000"},
        {[](QIODevice& s) { return writeRepeatedValue(s, 7, 0); }, ""},
        {[](QIODevice& s) { return writeASCIIEncodedString(s, "8BPS"); }, "38425053"},
        {[](QIODevice& s) { return writePascalString(s, "abc"); }, "03616263"},
    };
    for (const Case& c : cases) {
        Output out;
        EXPECT_TRUE(c.write(out.buffer));
        EXPECT_EQ(out.hex(), c.hex);
    }
}

TEST(NSOutputStream, PascalStringsRoundTripAndOverlongTextIsRefused) {
    Output out;
    // The name has 7 characters but 8 UTF-8 bytes, so the round trip needs a length byte that
    // counts bytes.
    const QString name = QString::fromUtf8("Ebene \xC3\xBC");
    ASSERT_TRUE(writePascalString(out.buffer, name));
    Input in(out.data);
    EXPECT_EQ(readPascalString(in.buffer), name);

    Output refused;
    Error error;
    // The length must fit one byte, so 255 is the limit and 256 is refused.
    EXPECT_FALSE(writePascalString(refused.buffer, QString(256, 'a'), &error));
    EXPECT_FALSE(writeASCIIEncodedString(refused.buffer, QString::fromUtf8("\xC3\xBC"), &error));
    EXPECT_TRUE(error.isValid());
    // Both refusals share this buffer, so each has to be decided before a first byte, such as the
    // length, goes out.
    EXPECT_TRUE(refused.data.isEmpty());
}

TEST(NSOutputStream, AStreamThatTakesNothingIsAnError) {
    QByteArray data;
    QBuffer readOnly(&data);
    // A buffer opened for reading rejects each write, which stands in for a device that fails.
    readOnly.open(QIODevice::ReadOnly);
    Error error;
    EXPECT_FALSE(writeUInt32Value(readOnly, 1, &error));
    EXPECT_EQ(error.code(), NSFileWriteUnknownError);
    EXPECT_FALSE(writeRepeatedValue(readOnly, 0, 100000));
}

TEST(NSDataBytes, ValuesAtOffsetsAndRangesOutsideTheData) {
    // The 11 bytes hold a float at 0, "Hi" in 16-bit units at 4 and "ABC" at 8.
    const QByteArray data = QByteArray::fromHex("3F800000" "0048" "0069" "414243");
    EXPECT_EQ(bigEndianFloatAtOffset(data, 0), 1.0f);
    EXPECT_EQ(bigEndianUnsignedShortAtOffset(data, 4), 0x48);
    EXPECT_EQ(bigEndianUnsignedIntegerAtOffset(data, 4), 0x00480069u);
    EXPECT_EQ(UTF16StringFromBytesInRange(data, 4, 4), "Hi");
    EXPECT_EQ(ASCIIStringFromBytesInRange(data, 8, 3), "ABC");
    // An empty range may start exactly at the end of the data; one starting at 12, past the end,
    // is refused further down.
    EXPECT_EQ(ASCIIStringFromBytesInRange(data, 11, 0), "");

    Error error;
    // Four bytes from offset 8 would end at 12, one past the data.
    EXPECT_EQ(bigEndianUnsignedIntegerAtOffset(data, 8, &error), std::nullopt);
    EXPECT_TRUE(error.isValid());
    EXPECT_EQ(bigEndianUnsignedShortAtOffset(data, 10), std::nullopt);
    // Offset plus size would wrap around here: the largest 64-bit value plus 4 is 3, which looks
    // valid. The length below wraps in the same way, to 7, so a check on the plain sum would let
    // both through.
    EXPECT_EQ(bigEndianFloatAtOffset(data, ~quint64(0)), std::nullopt);
    EXPECT_EQ(ASCIIStringFromBytesInRange(data, 8, ~quint64(0)), std::nullopt);
    EXPECT_EQ(UTF16StringFromBytesInRange(data, 12, 0), std::nullopt);
}

}  // namespace
