/*
 * Checks the stamp and pattern libraries that the shared preset manager hands out: their built-in
 * groups, pasting, importing, and the exchange of patterns with the active tool. Every test runs
 * against its own temporary installation, and the fixture replaces the process-wide manager,
 * pasteboard and PAT reader, so what one test adds must not reach the next. Pictures enter through
 * a fake pasteboard as PNG bytes or through files written into the temporary directory. The tests
 * then look at the library's current group, mostly at its count and at the items behind the old
 * end.
 */
#include "engine/presets/KivImagesPresetContainer.h"

#include "engine/document/KivPasteboard.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/presets/KivPatternsPresetGroup.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/tools/KivTool.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Stands in for the system clipboard. PNG is offered even while the bytes are empty, so a test can
// also present a clipboard that announces a picture and then delivers none.
class FakePasteboard : public KivPasteboard {
public:
    QStringList types() const override { return {PNGType}; }
    QByteArray dataForType(const QString& type) const override { return type == PNGType ? png : QByteArray(); }
    bool hasStrings() const override { return false; }
    void setItem(const std::vector<Representation>&) override {}

    QByteArray png;
};

// QBuffer writes straight into the byte array, so the bytes are complete once save returns and
// nothing touches the disk.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class KivImagesPresetContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The installation is switched before the manager is reset, and both happen before a test
        // first asks for a library. In another order a manager could live on with the previous
        // test's directory.
        root_ = testsupport::makeTemporaryDirectory();
        presetfixtures::useInstallationIn(QDir(root_));
        KivPresetManager::resetSharedInstance();
        KivImagesPresetContainer::registerStampAndPatternLibraries();
        pasteboard_ = std::make_shared<FakePasteboard>();
        KivPasteboard::setGeneralPasteboard(pasteboard_);
    }
    void TearDown() override {
        KivPasteboard::setGeneralPasteboard(nullptr);
        // The PAT test installs a reader that captures a local counter by reference. That counter
        // is gone by now, so a reader left in place would write to a dead variable at the next
        // import. TearDown also runs after a failed ASSERT, which makes this the right place to
        // clear it.
        KivPatternsPresetContainer::setPATReader(nullptr);
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }
    // The cast yields null when the manager's images container is of another class, so a test that
    // dereferences the result relies on the registration done in SetUp.
    std::shared_ptr<KivImagesPresetContainer> stamps() {
        return std::dynamic_pointer_cast<KivImagesPresetContainer>(KivPresetManager::sharedInstance()->imagesContainer());
    }
    std::shared_ptr<KivPatternsPresetContainer> patterns() {
        return std::dynamic_pointer_cast<KivPatternsPresetContainer>(
            KivPresetManager::sharedInstance()->patternsContainer());
    }

    QString root_;
    std::shared_ptr<FakePasteboard> pasteboard_;
};

TEST_F(KivImagesPresetContainerTest, FreshLibrariesHoldTheBuiltInGroups) {
    const auto stampLibrary = stamps();
    ASSERT_TRUE(stampLibrary);
    const auto stampGroup = stampLibrary->currentGroup();
    ASSERT_EQ(stampGroup->count(), 82);
    EXPECT_EQ(stampGroup->itemAtIndex(0)->name(), "Abstract1");
    EXPECT_EQ(stampGroup->itemAtIndex(2)->name(), "Acryl2");
    EXPECT_EQ(stampGroup->itemAtIndex(29)->name(), "EmptyPattern");
    // Indices 79 and 80 carry the same name on purpose: names are not unique within a group, so an
    // item cannot be identified by its name alone.
    EXPECT_EQ(stampGroup->itemAtIndex(79)->name(), "Strokes");
    EXPECT_EQ(stampGroup->itemAtIndex(80)->name(), "Strokes");
    const auto tip = std::dynamic_pointer_cast<KivImagePresetItem>(stampGroup->itemAtIndex(50));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->name(), "Mess1");
    EXPECT_EQ(tip->storage()->format(), KivPixelFormat::OneComponent8);

    const auto patternGroup = patterns()->currentGroup();
    // The PAT test builds on this count, expecting its first imported record at index 16.
    ASSERT_EQ(patternGroup->count(), 16);
    EXPECT_EQ(patternGroup->itemAtIndex(14)->name(), "Grunge9");
    EXPECT_EQ(patternGroup->itemAtIndex(6)->name(), "Empty");
    for (const auto& item : patternGroup->items()) EXPECT_TRUE(std::dynamic_pointer_cast<KivPatternPresetItem>(item));
    EXPECT_EQ(patterns()->fileExtension(), "morvessan_patterns");
    EXPECT_EQ(patterns()->importLabel(), "Import PAT/Morvessan");
}

TEST_F(KivImagesPresetContainerTest, PastingTakesPicturesUpTo4000PixelsASide) {
    const auto library = stamps();
    const qsizetype before = library->currentGroup()->count();
    // Exactly at the limit in width, while the height stays far below it. The fill is coloured and
    // half transparent, so the one-component result below shows that the stamp library converts
    // what it takes.
    QImage wide(4000, 10, QImage::Format_RGBA8888);
    wide.fill(qRgba(10, 20, 30, 128));
    pasteboard_->png = pngOf(wide);
    const auto pasted = library->pasteImageFromClipboard();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->storage()->format(), KivPixelFormat::OneComponent8);
    EXPECT_EQ(pasted->storage()->size(), CGSizeMake(4000, 10));
    EXPECT_EQ(library->currentGroup()->count(), before + 1);

    // One pixel more than the limit is refused with null. The picture is not scaled down to fit.
    pasteboard_->png = pngOf(QImage(4001, 10, QImage::Format_RGBA8888));
    EXPECT_EQ(library->pasteImageFromClipboard(), nullptr);
    // The pasteboard still lists PNG as a type here, but its data are empty, which must also end
    // in null.
    pasteboard_->png.clear();
    EXPECT_EQ(library->pasteImageFromClipboard(), nullptr);
    // Neither refused paste may leave an item behind, so the count stays at the one accepted
    // picture.
    EXPECT_EQ(library->currentGroup()->count(), before + 1);

    // The pattern library keeps colour.
    pasteboard_->png = pngOf(wide.copy(0, 0, 8, 8));
    // The same picture, cropped to 8 by 8, keeps four components here, so the target format
    // depends on the library and not on the clipboard data.
    const auto pattern = patterns()->pasteImageFromClipboard();
    ASSERT_TRUE(std::dynamic_pointer_cast<KivPatternPresetItem>(pattern));
    EXPECT_EQ(pattern->storage()->format(), KivPixelFormat::RGBA8);
}

TEST_F(KivImagesPresetContainerTest, PATRecordsAreImportedAfterOrInsteadOfTheGroup) {
    // The upper-case extension must be recognised too, and the base name matters: the replaced
    // group is called "Textures" further down.
    const QString file = QDir(root_).filePath("Textures.PAT");
    // The content is only filler, because the reader installed below makes up the records without
    // looking at the file.
    presetfixtures::writeFile(file, QByteArray(16, '\0'));
    int reads = 0;
    // The reader hands each record with its pixel bytes to the block first and returns the list of
    // all records at the end. Counting the calls shows which imports got as far as reading.
    KivPatternsPresetContainer::setPATReader([&reads](const QUrl&, const KivStorageManager::TempDataBlock& block) {
        ++reads;
        QVariantList records;
        for (int i = 0; i < 3; ++i) {
            QVariantMap r{{"name", QStringLiteral("Texture %1").arg(i)}, {"colorModel", i == 2 ? 7 : 1},
                          {"bitsPerComponent", 8}, {"width", 2}, {"height", 2}, {"bytesPerRow", 2},
                          {"tempName", QStringLiteral("t%1").arg(i)}};
            // Two rows of two bytes make the 4 bytes passed here, filled with 0, 40 and 80 for the
            // three records.
            block(r, QByteArray(4, char(40 * i)));
            records << r;
        }
        return records;
    });
    const auto library = patterns();
    int completions = 0;
    // With true the records go behind the existing items. Success is reported as an error object
    // that is not valid, not by leaving out the call.
    library->importWithURL(QUrl::fromLocalFile(file), true, [&](const Error& error) {
        EXPECT_FALSE(error.isValid());
        ++completions;
    });
    // Both counters are read right after the call, so the import has to finish, callback included,
    // before it returns.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(completions, 1);
    const auto group = library->currentGroup();
    // 16 built-in patterns and records 0 and 1 make 18. The unreadable record is dropped without
    // failing the whole import.
    ASSERT_EQ(group->count(), 18);  // the third record's colour mode is not read
    EXPECT_EQ(group->itemAtIndex(16)->name(), "Texture 0");
    EXPECT_EQ(group->itemAtIndex(17)->name(), "Texture 1");

    // With false the file's records replace the group's content and the group takes the file's
    // name. A null callback has to be accepted.
    library->importWithURL(QUrl::fromLocalFile(file), false, nullptr);
    EXPECT_EQ(presetfixtures::namesOf(*library->currentGroup()), (QStringList{"Texture 0", "Texture 1"}));
    EXPECT_EQ(library->currentGroupName(), "Textures");

    // The stamp library takes no PAT file and reports nothing.
    completions = 0;
    stamps()->importWithURL(QUrl::fromLocalFile(file), true, [&](const Error& error) {
        EXPECT_FALSE(error.isValid());
        ++completions;
    });
    // The callback still runs once, so a caller waiting for it is not left hanging.
    EXPECT_EQ(completions, 1);
    // The two pattern imports account for both reads, so the stamp library never called the
    // reader.
    EXPECT_EQ(reads, 2);
}

TEST_F(KivImagesPresetContainerTest, AnAppendedLibraryFileKeepsThePicturesItsEntriesShare) {
    const auto library = stamps();
    const QUrl exported = QUrl::fromLocalFile(QDir(root_).filePath("Shared.morvessan_images"));
    const auto file = KivPresetGroup::initEmptyWithURL<KivImagesPresetGroup>(exported, KivImagePresetItem::itemClass());
    QImage picture(5, 5, QImage::Format_Grayscale8);
    picture.fill(QColor(90, 90, 90));
    // All three items are made from one picture and differ only in name, which gives the saved
    // file entries with equal pictures.
    for (const char* name : {"First", "Second", "Third"}) {
        auto item = KivImagePresetItem::imageWithOSImage(picture);
        item->setNameQuiet(name);
        ASSERT_TRUE(file->addItem(item));
    }
    ASSERT_TRUE(file->saveJSON());
    // The source group is saved and cleaned up before the import, so the pictures checked below
    // have to come from the file.
    file->cleanup();

    const qsizetype before = library->currentGroup()->count();
    library->importWithURL(exported, true, nullptr);
    const auto group = library->currentGroup();
    ASSERT_EQ(group->count(), before + 3);
    // Each appended entry is checked, not just the first, because a picture moved or released for
    // one entry would leave the later ones without storage.
    for (qsizetype i = before; i < before + 3; ++i) {
        const auto item = std::dynamic_pointer_cast<KivImagePresetItem>(group->itemAtIndex(i));
        ASSERT_TRUE(item && item->storage()) << i;
        // Pixel (4, 4) is the last one of the 5 by 5 picture, so a picture cut short would show
        // here.
        EXPECT_EQ(item->storage()->getOSImage().convertToFormat(QImage::Format_Grayscale8).pixelColor(4, 4).red(), 90);
    }
}

TEST_F(KivImagesPresetContainerTest, ThePatternToolsTakeCopiesOfLibraryPatterns) {
    KivTool::registerClasses();
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    const auto library = patterns();
    const auto item = std::dynamic_pointer_cast<KivPatternPresetItem>(library->currentGroup()->itemAtIndex(3));
    ASSERT_TRUE(item);

    // With this tool active there is no pattern to read or set: the getters and the setter return
    // false or null, and addCurrent must leave the group alone.
    tools->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    EXPECT_FALSE(library->canAddCurrent());
    EXPECT_EQ(library->currentPattern(), nullptr);
    EXPECT_EQ(library->setPatternInCurrentTool(item), nullptr);
    const qsizetype count = library->currentGroup()->count();
    library->addCurrent();
    EXPECT_EQ(library->currentGroup()->count(), count);

    tools->setActiveToolWithClassName(QStringLiteral("KivPatternFillTool"));
    ASSERT_TRUE(library->canAddCurrent());
    // The tool starts with the default pattern, a real tile.
    const auto start = library->currentPattern();
    ASSERT_TRUE(start && start->storage());
    EXPECT_EQ(start->name(), "Item");

    // The tool receives a copy, so changing its pattern cannot alter the library item. The
    // selection mark nevertheless goes to the library item the copy came from.
    const auto first = library->setPatternInCurrentTool(item);
    ASSERT_TRUE(first);
    EXPECT_NE(first, item);
    EXPECT_EQ(library->currentPattern(), first);
    EXPECT_TRUE(library->currentGroup()->isItemSelected(*item));
    // Setting the same library item again makes a further copy, since the item itself is never the
    // object the tool holds.
    const auto second = library->setPatternInCurrentTool(item);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(library->setPatternInCurrentTool(second), nullptr);  // the very object the tool holds

    // The way back copies as well: the new last item has the pattern's name but is a different
    // object from the one in the tool.
    library->addCurrent();
    ASSERT_EQ(library->currentGroup()->count(), count + 1);
    EXPECT_NE(library->currentGroup()->itemAtIndex(count), second);
    EXPECT_EQ(library->currentGroup()->itemAtIndex(count)->name(), item->name());
}

}  // namespace
