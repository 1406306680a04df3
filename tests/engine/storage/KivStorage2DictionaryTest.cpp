/*
 * Buffers are written to dictionaries of plain values, with the rows as LZ4 data in base64 text,
 * and built again from them. The first tests compare the rows after such a round trip, including
 * one through JSON text and some with rows stored in other allowed ways. The next ones feed in
 * dictionaries whose parts contradict each other and expect an error code, no buffer and no new
 * registration with the manager. The last test covers pictures shared by digest, which works just
 * between the manager's start and end calls for saving or loading.
 */
#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2Dictionary.h"
#include "foundation/NSDataBase64.h"
#include "foundation/NSDataLZ4.h"
#include "tests/engine/storage/StorageTestSupport.h"
#include "tests/support/LargestAllocation.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

class PixelBufferDictionary : public StorageTest {
protected:
    // A RAM buffer whose bytes count up from `first` (padding included).
    std::shared_ptr<KivStorage2> counting(int width, int height, int64_t format, uint8_t first = 1) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
        storage->allocRAM();
        // The memory exists only after allocRAM; a new plain buffer has none. The loop covers the
        // padding too, and the values wrap round after 255.
        for (uint64_t i = 0; i < storage->sizeInBytes(); ++i) storage->data8()[i] = uint8_t(first + i);
        return storage;
    }
    static QByteArray rowsOf(KivStorage2& storage) {
        // Rows are read only while the lock holds them in RAM, as a loaded buffer may have its
        // pixels in a texture. QByteArray copies them, so the result outlives the unlock.
        storage.lockInRAMToRead();
        QByteArray rows(reinterpret_cast<const char*>(storage.data8()), qsizetype(storage.sizeInBytes()));
        storage.unlock();
        return rows;
    }
    static QByteArray decodedData(const QVariantMap& dictionary) {
        // Undoes base64 and then LZ4, with the output limited to 1 MiB. Data that can't be
        // unpacked gives an empty array, which then fails the caller's comparison.
        return decompressLZ4(dataFromBase64EncodedString(dictionary.value("data").toString()), 1 << 20).value_or(QByteArray());
    }
    // A valid 4 × 2 RGBA dictionary.
    QVariantMap validDictionary() {
        auto storage = counting(4, 2, 5);
        return storage->dictionaryValue();
    }
};

TEST_F(PixelBufferDictionary, WritesTheSevenKeysAndReadsTheSameRowsBack) {
    auto storage = counting(4, 2, 5);
    const QByteArray original = rowsOf(*storage);
    const QVariantMap dictionary = storage->dictionaryValue();
    // An exact count, so a new key in the stored form fails here until the test is adapted.
    EXPECT_EQ(dictionary.size(), 7);
    EXPECT_EQ(dictionary.value("bytesPerRow").toInt(), 16);
    EXPECT_EQ(dictionary.value("width").toDouble(), 4.0);
    EXPECT_EQ(dictionary.value("height").toDouble(), 2.0);
    EXPECT_EQ(dictionary.value("format").toInt(), KivPixelFormat::RGBA8);
    EXPECT_EQ(dictionary.value("compress").toBool(), true);
    EXPECT_EQ(dictionary.value("name").toString(), QString(""));
    EXPECT_EQ(decodedData(dictionary), original);

    // Through JSON text, as preset files hold it.
    const QVariantMap stored =
        QJsonDocument::fromJson(QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson()).object().toVariantMap();
    const std::size_t before = manager().registeredCount();
    Error error;
    auto back = KivStorage2::initWithDictionary(stored, &error);
    ASSERT_TRUE(back) << error.localizedDescription().toStdString();
    // Exactly one more registration shows that no helper buffer stays behind after loading.
    EXPECT_EQ(manager().registeredCount(), before + 1);
    EXPECT_FALSE(back->isLocked());
    EXPECT_NE(back->texture(), KivStorage2::kNoGLName);
    EXPECT_FALSE(back->plainColor().has_value());
    EXPECT_FALSE(back->dirty());
    EXPECT_EQ(back->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(back->width(), 4);
    EXPECT_EQ(back->height(), 2);
    // The identifier isn't stored: a buffer that is read back is a new one with the same pixels.
    EXPECT_NE(back->identifier(), storage->identifier());
    EXPECT_EQ(rowsOf(*back), original);
}

TEST_F(PixelBufferDictionary, MonoRowsKeepTheirPaddingAndNamesComeBack) {
    auto storage = counting(3, 1, 1);
    storage->setName("Stamp");
    const QVariantMap dictionary = storage->dictionaryValue();
    EXPECT_EQ(dictionary.value("bytesPerRow").toInt(), 4);
    // The fourth byte is padding, which is written along with the pixels. After loading only the
    // first three are compared, as the padding isn't promised to come back.
    EXPECT_EQ(decodedData(dictionary), QByteArray("\x01\x02\x03\x04", 4));
    auto back = KivStorage2::initWithDictionary(dictionary);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), QString("Stamp"));
    EXPECT_EQ(rowsOf(*back).left(3), QByteArray("\x01\x02\x03", 3));
}

TEST_F(PixelBufferDictionary, UncompressedRowsAndMissingDataAreRead) {
    QVariantMap raw = validDictionary();
    const QByteArray rows = decodedData(raw);
    raw.insert("compress", false);
    // The flag and the data must change together, since the reader goes by `compress` to decide
    // whether to unpack LZ4.
    raw.insert("data", base64EncodedString(rows));
    auto fromRaw = KivStorage2::initWithDictionary(raw);
    ASSERT_TRUE(fromRaw);
    EXPECT_EQ(rowsOf(*fromRaw), rows);

    QVariantMap empty = validDictionary();
    // A missing key means transparent rows, here 4 × 2 × 4 = 32 zero bytes. A key that is present
    // with empty text is refused in the table of bad dictionaries.
    empty.remove("data");
    auto transparent = KivStorage2::initWithDictionary(empty);
    ASSERT_TRUE(transparent);
    EXPECT_EQ(rowsOf(*transparent), QByteArray(32, '\0'));
}

TEST_F(PixelBufferDictionary, UnpaddedRowsAreLaidOutAgain) {
    // 3 × 2 mono rows written without padding (3 bytes per row).
    QVariantMap dictionary{{"width", 3.0}, {"height", 2.0}, {"bytesPerRow", 3}, {"format", 1}, {"compress", true},
                           {"name", ""}, {"data", base64EncodedString(*compressLZ4(QByteArray("abcdef")))}};
    auto storage = KivStorage2::initWithDictionary(dictionary);
    ASSERT_TRUE(storage);
    // The reader takes 3 bytes a row although its own rows are 4 long, and inserts a zero after
    // each. The explicit length of 8 is needed because the literal contains zero bytes.
    EXPECT_EQ(rowsOf(*storage), QByteArray("abc\0def\0", 8));
}

TEST_F(PixelBufferDictionary, InconsistentDictionariesGiveNothingAndRegisterNothing) {
    // The limits are set here because two cases depend on them: a side of 20000 exceeds the first,
    // while 16000 × 16000 keeps within it but exceeds the second with 256 million pixels.
    manager().setMaxImageSize(16384);
    manager().setMaxImagePixels(64000000);
    const QVariantMap valid = validDictionary();
    const QByteArray rows = decodedData(valid);
    auto with = [&](std::initializer_list<std::pair<QString, QVariant>> changes) {
        QVariantMap dictionary = valid;
        for (const auto& [key, value] : changes) {
            // An invalid QVariant stands for "leave this key out", which is how the cases without
            // a key are written.
            if (value.isValid())
                dictionary.insert(key, value);
            else
                dictionary.remove(key);
        }
        return dictionary;
    };
    // The valid picture needs 32 bytes, so these two miss by one byte on either side; too much
    // data is refused as firmly as too little.
    const QString shortData = base64EncodedString(*compressLZ4(rows.left(31)));
    const QString longData = base64EncodedString(*compressLZ4(rows + QByteArray(1, 'x')));
    // A small frame that claims many megabytes once decompressed.
    const QString bomb = base64EncodedString(*compressLZ4(QByteArray(8 << 20, '\0')));
    struct Case {
        const char* what;
        QVariantMap dictionary;
        KivStorage2DictionaryErrorCode code;
    };
    // For 4 RGBA pixels the unpadded and the padded row are both 16 bytes, so 12 and 20 are both
    // wrong. The large sizes carry a matching bytesPerRow, such as 20000 × 4 = 80000, so that only
    // the size can be refused. The text "16" is refused although QVariant could convert it.
    const Case cases[] = {
        {"bytesPerRow 0", with({{"bytesPerRow", 0}}), KivStorage2DictionaryErrorBadBytesPerRow},
        {"no bytesPerRow", with({{"bytesPerRow", QVariant()}}), KivStorage2DictionaryErrorBadBytesPerRow},
        {"rows shorter than the pixels", with({{"bytesPerRow", 12}}), KivStorage2DictionaryErrorBadBytesPerRow},
        {"rows longer than padded", with({{"bytesPerRow", 20}}), KivStorage2DictionaryErrorBadBytesPerRow},
        {"negative bytesPerRow", with({{"bytesPerRow", -16}}), KivStorage2DictionaryErrorBadBytesPerRow},
        {"bytesPerRow as text", with({{"bytesPerRow", "16"}}), KivStorage2DictionaryErrorBadBytesPerRow},
        {"width 0", with({{"width", 0.0}}), KivStorage2DictionaryErrorBadSize},
        {"no height", with({{"height", QVariant()}}), KivStorage2DictionaryErrorBadSize},
        {"negative height", with({{"height", -2.0}}), KivStorage2DictionaryErrorBadSize},
        {"huge width", with({{"width", 1.0e12}, {"bytesPerRow", 16}}), KivStorage2DictionaryErrorBadSize},
        {"side beyond the limit", with({{"width", 20000.0}, {"bytesPerRow", 80000}}), KivStorage2DictionaryErrorBadSize},
        {"area beyond the limit", with({{"width", 16000.0}, {"height", 16000.0}, {"bytesPerRow", 64000}}),
         KivStorage2DictionaryErrorBadSize},
        {"not a number", with({{"width", std::nan("")}}), KivStorage2DictionaryErrorBadSize},
        {"format 0", with({{"format", 0}}), KivStorage2DictionaryErrorBadFormat},
        {"import format", with({{"format", 10}}), KivStorage2DictionaryErrorBadFormat},
        {"unknown format", with({{"format", 99}}), KivStorage2DictionaryErrorBadFormat},
        {"short data", with({{"data", shortData}}), KivStorage2DictionaryErrorBadData},
        {"long data", with({{"data", longData}}), KivStorage2DictionaryErrorBadData},
        {"decompression bomb", with({{"data", bomb}}), KivStorage2DictionaryErrorBadData},
        {"not a frame", with({{"data", QString("AAAAAAAA")}}), KivStorage2DictionaryErrorBadData},
        {"empty text", with({{"data", QString("")}}), KivStorage2DictionaryErrorBadData},
        {"data not text", with({{"data", 12}}), KivStorage2DictionaryErrorBadData},
        {"short raw rows", with({{"compress", false}, {"data", base64EncodedString(rows.left(20))}}),
         KivStorage2DictionaryErrorBadData},
    };
    const std::size_t before = manager().registeredCount();
    for (const Case& c : cases) {
        Error error;
        EXPECT_EQ(KivStorage2::initWithDictionary(c.dictionary, &error), nullptr) << c.what;
        EXPECT_EQ(error.domain(), KivStorage2DictionaryErrorDomain) << c.what;
        EXPECT_EQ(error.code(), c.code) << c.what;
    }
    // A buffer refused halfway through loading must not remain registered.
    EXPECT_EQ(manager().registeredCount(), before);
    // The unchanged dictionary still loads under the same limits, so the refusals above come from
    // the changes.
    EXPECT_TRUE(KivStorage2::initWithDictionary(valid));
}

// A large picture whose data is a frame header and the size of a block that is
// not there: the rows it claims are never allocated.
TEST_F(PixelBufferDictionary, DataDeclaringAnAbsentBlockClaimsNoMemory) {
    // Without working allocation tracking the final check would prove nothing, so the test fails
    // at once.
    ASSERT_TRUE(LargestAllocation::available()) << "allocations are watched in the sanitizer build";
    manager().setMaxImageSize(16384);
    manager().setMaxImagePixels(64000000);
    // Seven bytes are the shortest LZ4 frame header: four of magic number, two of flags and one of
    // checksum. The four bytes appended below stand where a block's size belongs, and no block
    // follows them.
    const QByteArray header = compressLZ4(QByteArray(4194304, '\0')).value_or(QByteArray()).left(7);
    const QVariantMap dictionary{{"width", 4096.0}, {"height", 4096.0}, {"bytesPerRow", 16384}, {"format", 5},
                                 {"compress", true},
                                 {"data", base64EncodedString(header + QByteArray::fromHex("FFFFFFFF"))}};
    Error error;
    // Created after the input is ready, when the test's own 4 MiB array is already gone.
    const LargestAllocation largest;
    EXPECT_EQ(KivStorage2::initWithDictionary(dictionary, &error), nullptr);
    EXPECT_EQ(error.code(), KivStorage2DictionaryErrorBadData);
    // The picture's rows would take 4096 × 4096 × 4 bytes, or 64 MiB, so allocating them before
    // the data is known to be there would break this limit a thousandfold.
    EXPECT_LE(largest.bytes(), size_t(64 * 1024));
}

TEST_F(PixelBufferDictionary, HalfPackedPixelsAreWrittenPlain) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(2, 1), std::nullopt, KivPixelFormat::RGBAHalf);
    storage->allocRAM();
    const float values[8] = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.125f, 0.9f, 0.5f};
    for (int c = 0; c < 8; ++c) {
        const uint16_t packed = KivHalfPacking::packHalf(KivPixelTools::floatToHalf(values[c]));
        std::memcpy(storage->data8() + 2 * c, &packed, 2);
    }
    // The flag only says how the bytes are to be read; the loop above has already packed them.
    // Setting it on plain halves would make the writer unpack values that were never packed.
    storage->setHalfPacked(true);
    auto back = KivStorage2::initWithDictionary(storage->dictionaryValue());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->halfPacked());
    const QByteArray rows = rowsOf(*back);
    for (int c = 0; c < 8; ++c) {
        uint16_t half = 0;
        std::memcpy(&half, rows.constData() + 2 * c, 2);
        // Half floats near 0.9 are about 0.0005 apart, so exact equality can't be asked for.
        EXPECT_NEAR(KivPixelTools::halfToFloat(half), values[c], 1e-3f) << c;
    }
}

TEST_F(PixelBufferDictionary, PicturesAreSharedWithinTheSavingAndLoadingPhases) {
    // Different first bytes give different digests, so these two must not be taken for the same
    // picture.
    auto picture = counting(4, 2, 5, 7);
    auto other = counting(4, 2, 5, 9);

    QVariantMap outside;
    writeImageToDictionary(*picture, outside);
    EXPECT_TRUE(outside.contains("image"));
    // With no saving phase open, each dictionary has to stand by itself: it holds the whole
    // picture and no key.
    EXPECT_FALSE(outside.contains("image_md5"));

    manager().startSaving();
    QVariantMap first, second, third;
    writeImageToDictionary(*picture, first);
    writeImageToDictionary(*picture, second);
    writeImageToDictionary(*other, third);
    manager().endSaving();
    EXPECT_TRUE(first.contains("image"));
    EXPECT_EQ(first.value("image_md5").toString(), picture->md5ExtString());
    // The second copy is only a reference to the first, so whatever is saved later in a phase
    // depends on what was saved before it.
    EXPECT_FALSE(second.contains("image"));
    EXPECT_EQ(second.value("image_md5").toString(), picture->md5ExtString());
    EXPECT_TRUE(third.contains("image"));

    manager().startLoading();
    // The order matters: the full picture has to be read before the dictionary that has just its
    // key, and within the same loading phase.
    auto firstBack = readImageFromDictionary(first);
    auto secondBack = readImageFromDictionary(second);
    ASSERT_TRUE(firstBack);
    ASSERT_TRUE(secondBack);
    // The two results are separate buffers with equal rows, not one buffer handed out twice.
    EXPECT_NE(firstBack, secondBack);
    EXPECT_EQ(rowsOf(*secondBack), rowsOf(*picture));
    manager().endLoading();

    // Outside the loading phase a key alone names nothing.
    Error error;
    EXPECT_EQ(readImageFromDictionary(second, &error), nullptr);
    EXPECT_EQ(error.code(), KivStorage2DictionaryErrorBadData);
    // A value under "image" that isn't a dictionary gives no buffer, and the error argument may be
    // left out.
    EXPECT_EQ(readImageFromDictionary(QVariantMap{{"image", 5}}), nullptr);
}

}  // namespace
