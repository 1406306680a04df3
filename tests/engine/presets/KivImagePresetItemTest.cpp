/*
 * Checks how image items store their pixels, copy them and build them from outside records. The
 * first half saves groups to JSON, where equal pictures within one file are written once and
 * referred to by key, and reads them back into items with separate storages. The second half feeds
 * PAT dictionaries to storageFromDictPAT and initWithDictPAT, with pixels passed in memory, read
 * from a file or taken from the storage manager's temporary import. Storages are cleaned up
 * explicitly, and the installation folder is a temporary one for each test.
 */
#include "engine/presets/KivImagePresetItem.h"

#include "engine/presets/KivImagesPresetGroup.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A repeatable pattern whose seed shifts every pixel by 31 modulo 256, so two seeds that differ by
// one give pictures of the same size that differ everywhere. For example, pixel (1, 1) with seed 3
// is 7 + 13 + 93 = 113.
QImage greyPicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.scanLine(y)[x] = uchar((x * 7 + y * 13 + seed * 31) & 0xFF);
    return image;
}

std::shared_ptr<KivImagePresetItem> named(const QImage& image, const QString& name) {
    auto item = KivImagePresetItem::imageWithOSImage(image);
    item->setNameQuiet(name);
    return item;
}

// Reads the saved file as plain JSON, past the group classes, to see what was really written. A
// file that cannot be opened or does not hold an array gives an empty array, which the size and
// count checks then report.
QJsonArray fileEntries(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Counts the entries that have the key at all, whatever its value.
int countOf(const QJsonArray& entries, const char* key) {
    int count = 0;
    for (const QJsonValue& entry : entries) count += entry.toObject().contains(QLatin1String(key)) ? 1 : 0;
    return count;
}

// Brings both sides of a comparison to one format, so that a difference means different pixels and
// not a different image layout.
QImage pixelsOf(KivStorage2& storage) { return storage.getOSImage().convertToFormat(QImage::Format_RGBA8888); }

class KivImagePresetItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::makeTemporaryDirectory();
        // The installation must point into the fresh folder before a test creates groups; TearDown
        // leaves it again.
        presetfixtures::useInstallationIn(QDir(root_));
    }
    void TearDown() override { presetfixtures::leaveInstallation(); }
    QUrl fileNamed(const QString& name) const { return QUrl::fromLocalFile(QDir(root_).filePath(name)); }

    QString root_;
};

TEST_F(KivImagePresetItemTest, AGroupFileStoresEachPictureOnceAndEveryReaderGetsItsOwnCopy) {
    const QImage shared = greyPicture(9, 5, 1);
    // The group class matters here: this one shares pictures while saving and loading, which the
    // plain group further down does not.
    const auto group =
        KivPresetGroup::initEmptyWithURL<KivImagesPresetGroup>(fileNamed("a.morvessan_images"), KivImagePresetItem::itemClass());
    for (const QString name : {"One", "Other", "Two", "Three"})
        ASSERT_TRUE(group->addItem(named(name == "Other" ? greyPicture(9, 5, 2) : shared, name)));
    ASSERT_TRUE(group->saveJSON());

    const QJsonArray entries = fileEntries(group->url());
    ASSERT_EQ(entries.size(), 4);
    // Four items use two distinct pictures. "One" and "Other" are the first to use theirs and
    // carry the pixels; "Two" and "Three" carry only the key, and all four have a key.
    EXPECT_EQ(countOf(entries, "image"), 2);
    EXPECT_EQ(countOf(entries, "image_md5"), 4);
    EXPECT_TRUE(entries[0].toObject().contains("image"));  // the first user of the shared picture carries it
    EXPECT_FALSE(entries[2].toObject().contains("image"));
    // The key follows the pixels and not the item's name, so the first and last entries agree.
    EXPECT_EQ(entries[0].toObject().value("image_md5"), entries[3].toObject().value("image_md5"));

    const auto back = KivPresetGroup::initWithURL<KivImagesPresetGroup>(group->url(), KivImagePresetItem::itemClass());
    ASSERT_EQ(back->count(), 4);
    std::vector<std::shared_ptr<KivStorage2>> storages;
    for (const auto& item : back->items()) storages.push_back(std::dynamic_pointer_cast<KivImagePresetItem>(item)->storage());
    // Sharing ends with the file: entries resolved from one stored picture must not end up holding
    // one storage, or a change to one item's pixels would show in the others.
    EXPECT_NE(storages[0], storages[2]);
    EXPECT_NE(storages[2], storages[3]);
    for (int i : {2, 3}) EXPECT_EQ(pixelsOf(*storages[i]), pixelsOf(*storages[0])) << i;
    EXPECT_EQ(pixelsOf(*storages[0]), shared.convertToFormat(QImage::Format_RGBA8888));
    // The storage is named after its own item, although its pixels came from the entry called
    // "One".
    EXPECT_EQ(storages[3]->name(), "Three");

    // Each file has its own scope: writing the group again writes the picture again.
    ASSERT_TRUE(group->saveJSON());
    EXPECT_EQ(countOf(fileEntries(group->url()), "image"), 2);

    // A plain group opens no scope: every entry carries its picture and its key.
    const auto plain = KivPresetGroup::initEmptyWithURL(fileNamed("plain.json"), KivImagePresetItem::itemClass());
    // Adds copies, which own their storages, so that cleaning up both groups at the end does not
    // touch the same pixels twice.
    for (const auto& item : group->items()) ASSERT_TRUE(plain->addItem(item->copyItem()));
    ASSERT_TRUE(plain->saveJSON());
    EXPECT_EQ(countOf(fileEntries(plain->url()), "image"), 4);
    EXPECT_EQ(countOf(fileEntries(plain->url()), "image_md5"), 4);
    back->cleanup();
    group->cleanup();
    plain->cleanup();
}

TEST_F(KivImagePresetItemTest, EntriesWithoutAReadablePictureGiveNoItem) {
    const auto& images = KivImagePresetItem::itemClass();
    // Neither a picture nor a key is given, so there is nothing to build the item from.
    EXPECT_EQ(images.instantiateWithDictionary({{"name", "Nothing"}, {"properties", QVariantMap()}}), nullptr);
    // A key no earlier entry carried, outside any loading scope.
    EXPECT_EQ(images.instantiateWithDictionary({{"name", "Key"}, {"image_md5", "ABC_1x1"}}), nullptr);
    // A picture whose compressed rows are not a frame.
    const QVariantMap badFrame{{"width", 4}, {"height", 4}, {"format", 1}, {"bytesPerRow", 4},
                               {"compress", true}, {"data", QStringLiteral("AAAAAAAAAAAAAAAAAAAA")}};
    EXPECT_EQ(images.instantiateWithDictionary({{"name", "Bad"}, {"image", badFrame}}), nullptr);
}

TEST_F(KivImagePresetItemTest, CopiesOwnTheirPixelsAndItemsAreEqualOnlyToThemselves) {
    const QImage picture = greyPicture(6, 4, 3);
    auto pattern = KivPatternPresetItem::patternWithOSImage(picture);
    pattern->setFixed(true);
    // The qualified name calls the base class's copyItem without virtual dispatch, and the cast
    // then shows that the copy is still a pattern. The fixed flag must come along with it.
    const auto copy = std::dynamic_pointer_cast<KivPatternPresetItem>(pattern->KivPresetItem::copyItem());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->fixed());
    EXPECT_NE(copy->storage(), pattern->storage());
    EXPECT_EQ(pixelsOf(*copy->storage()), pixelsOf(*pattern->storage()));
    // Equality is identity: the same pixels, and even the same name in the next check, do not make
    // two items equal.
    EXPECT_FALSE(copy->isEqual(*pattern));
    EXPECT_FALSE(named(picture, "A")->isEqual(*named(picture, "A")));

    const auto inverted = pattern->invertedCopy();
    EXPECT_EQ(&inverted->presetClass(), &KivImagePresetItem::itemClass());  // an image item, not a pattern
    // Each level becomes 255 minus itself: the source pixel is 113, so the inverted one must be
    // 142.
    EXPECT_EQ(pixelsOf(*inverted->storage()).pixelColor(1, 1).red(), 255 - picture.pixelColor(1, 1).red());
}

// PAT records -------------------------------------------------------------------------------------

QVariantMap record(int colorModel, int depth, int width, int height, int bytesPerRow, bool alpha = false) {
    // The row length is given and not computed from the width, so that tests can describe padded
    // rows or rows too short for their pixels. Colour model 1 is used for grey, 3 for RGB and 4
    // for four channels.
    return {{"colorModel", colorModel}, {"bitsPerComponent", depth}, {"width", width}, {"height", height},
            {"bytesPerRow", bytesPerRow}, {"containsAlpha", alpha}, {"forBrush", false}};
}

TEST_F(KivImagePresetItemTest, SixteenBitSamplesSpanTheBytesUpTo32768) {
    struct Case {
        uint16_t sample;
        uint8_t byte;
    };
    // The expected bytes follow sample * 255 / 32768 with the fraction cut: 16384 gives 127.5 and
    // so 127, 128 gives 0.996 and so 0, and 129 is the first sample to reach 1.
    for (const Case& c : {Case{32768, 255}, {16384, 127}, {0, 0}, {128, 0}, {129, 1}, {65535, 253}}) {
        // Samples are stored with the high byte first, whatever the byte order of the machine.
        const char data[2] = {char(c.sample >> 8), char(c.sample & 0xFF)};
        const QByteArray bytes = KivImagePresetItem::getBytesFrom16BitPATData(QByteArray(data, 2));
        ASSERT_EQ(bytes.size(), 1);
        EXPECT_EQ(uint8_t(bytes[0]), c.byte) << c.sample;
    }
}

TEST_F(KivImagePresetItemTest, RecordsBecomeStoragesOfTheirColourModes) {
    // RGB with alpha, 2 × 1.
    const QByteArray rgba("\x10\x20\x30\xFF\x40\x50\x60\xFF", 8);
    // Two pixels of four bytes fill the 8-byte row, so the second pixel begins at 0x40.
    auto storage = KivImagePresetItem::storageFromDictPAT(record(3, 8, 2, 1, 8, true), &rgba);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(pixelsOf(*storage).pixel(1, 0), qRgba(0x40, 0x50, 0x60, 0xFF));
    // The record has no name, so the storage keeps the default one.
    EXPECT_EQ(storage->name(), "ImagePresetItem");
    storage->cleanup();

    QVariantMap brush = record(3, 8, 2, 1, 8, true);
    // The same colour record meant for a brush must come out as a single channel.
    brush["forBrush"] = true;
    storage = KivImagePresetItem::storageFromDictPAT(brush, &rgba);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->format(), KivPixelFormat::OneComponent8);
    storage->cleanup();

    // 16-bit grey, 2 × 2, rows padded to 6 bytes.
    const QByteArray grey16("\x80\x00\x40\x00\xEE\xEE\x00\x00\x80\x00\xEE\xEE", 12);
    // Each row holds two samples in 4 bytes and then 2 bytes of padding, so the second row starts
    // at byte 6. Reading on without skipping the padding would take 0xEEEE as the sample at (0,
    // 1), where 0 is expected.
    storage = KivImagePresetItem::storageFromDictPAT(record(1, 16, 2, 2, 6), &grey16);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->format(), KivPixelFormat::OneComponent8);
    const QImage grey = storage->getOSImage().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(grey.pixelColor(0, 0).red(), 255);
    EXPECT_EQ(grey.pixelColor(1, 0).red(), 127);
    EXPECT_EQ(grey.pixelColor(0, 1).red(), 0);
    EXPECT_EQ(grey.pixelColor(1, 1).red(), 255);
    storage->cleanup();
}

TEST_F(KivImagePresetItemTest, HostileRecordsAreRefusedBeforeAnyPixelIsRead) {
    // Fixes the limit that the size cases below are measured against: a side of 1 << 20 exceeds
    // it, while 16384 by 16384 has permitted sides and has to fail on its area.
    KivStorageManager::sharedInstance().setMaxImageSize(16384);
    // More than the small pictures need, so those cases can fail only because of what their record
    // says.
    const QByteArray plenty(4096, '\x7F');
    struct Case {
        const char* what;
        QVariantMap record;
        QByteArray data;
    };
    QVariantMap noFile = record(1, 8, 2, 2, 2);
    // This case has no bytes in memory, which sends the reader to the path.
    noFile["channelsDataPath"] = QDir(root_).filePath("missing.raw");
    // Four RGB pixels need 12 bytes a row, or 24 at 16 bits, so rows of 11 and 12 are too short.
    // Five bytes cannot be a whole number of 16-bit samples. The short buffers miss their full
    // size by a single sample: 767 of 768 bytes, and 126 of 128.
    const std::vector<Case> cases = {
        {"rows shorter than their pixels", record(3, 8, 4, 2, 11), plenty},
        {"16-bit rows counted in bytes of 8-bit pixels", record(3, 8 * 2, 4, 2, 12), plenty},
        {"odd 16-bit rows", record(1, 16, 2, 2, 5), plenty},
        {"a side beyond the limits", record(1, 8, 1 << 20, 1, 1 << 20), plenty},
        {"an area beyond the limits", record(1, 8, 16384, 16384, 16384), plenty},
        {"negative sides", record(1, 8, -4, 2, 4), plenty},
        {"zero height", record(1, 8, 4, 0, 4), plenty},
        {"data shorter than the rows", record(3, 8, 16, 16, 48), QByteArray(48 * 16 - 1, '\0')},
        {"16-bit data shorter than the rows", record(4, 16, 4, 4, 32), QByteArray(32 * 4 - 2, '\0')},
        {"an unknown depth", record(1, 12, 2, 2, 4), plenty},
        {"an unknown colour mode", record(2, 8, 2, 2, 2), plenty},
        {"a pixel file that is not there", noFile, QByteArray()},
    };
    for (const Case& c : cases) {
        // Only the missing-file case has a null array. It is passed on as a null pointer, since an
        // empty array would count as data that was supplied.
        const QByteArray* data = c.data.isNull() ? nullptr : &c.data;
        // Exact-length copies make every overread a sanitizer report.
        const QByteArray exact(c.data.constData(), c.data.size());
        EXPECT_EQ(KivImagePresetItem::storageFromDictPAT(c.record, data ? &exact : nullptr), nullptr) << c.what;
        // The item maker is given the record alone and must also return null, not an item without
        // a storage.
        EXPECT_EQ(KivImagePresetItem::initWithDictPAT(c.record), nullptr) << c.what;
    }
    // The same sizes with enough data are read.
    const QByteArray exact(48 * 16, '\0');
    // This is the exact boundary: 16 rows of 48 bytes are 768, one byte more than the refused case
    // above.
    auto storage = KivImagePresetItem::storageFromDictPAT(record(3, 8, 16, 16, 48), &exact);
    EXPECT_TRUE(storage);
    if (storage) storage->cleanup();
}

TEST_F(KivImagePresetItemTest, ARecordNamesItsItemAndMayTakeItsPixelsFromTheImport) {
    const QString path = QDir(root_).filePath("pixels.raw");
    presetfixtures::writeFile(path, QByteArray("\x01\x02\x03\x04", 4));
    QVariantMap fromFile = record(1, 8, 2, 2, 2);
    fromFile["channelsDataPath"] = path;
    // The explicit length of 8 keeps the trailing zero in the string, and the item's name must
    // come out without it.
    fromFile["name"] = QString::fromUtf8("Stripes\0", 8);
    const auto item = KivPatternPresetItem::patternWithDictPAT(fromFile);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "Stripes");
    EXPECT_EQ(item->storage()->size(), CGSizeMake(2, 2));

    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // The order matters: the temporary import is opened and given its storage maker before any
    // data is handed over, and items are made before it is closed.
    manager.startTemp();
    manager.setPatternStorageMaker(
        [](const QVariantMap& r, const QByteArray& data) { return KivImagePresetItem::storageFromDictPAT(r, &data); });
    QVariantMap imported = record(1, 8, 2, 2, 2);
    imported["tempName"] = "pattern 1";
    // Hands over the pixels under the record's tempName. The record has neither bytes nor a path,
    // so the item below can get its picture only from here.
    manager.tempDataBlock()(imported, QByteArray("\x09\x09\x09\x09", 4));
    const auto fromTemp = KivImagePresetItem::initWithDictPAT(imported);
    imported["tempName"] = "nothing";
    // A name that was never handed over gives no item, even while the import is open.
    EXPECT_EQ(KivImagePresetItem::initWithDictPAT(imported), nullptr);
    manager.endTemp();
    ASSERT_TRUE(fromTemp);
    // A record without a name leaves the item's own.
    EXPECT_EQ(fromTemp->name(), KivImagePresetItem::itemClass().instantiate()->name());
    // Read after endTemp, so the item's pixels have to outlive the temporary import they came
    // from.
    EXPECT_EQ(fromTemp->storage()->getOSImage().convertToFormat(QImage::Format_Grayscale8).pixelColor(1, 1).red(), 9);
}

}  // namespace
