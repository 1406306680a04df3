/*
 * Tests KivFontManager on the installed DejaVu fonts and on test fonts brought into a user folder:
 * listing and lookup, bold and italic sisters, import, deletion, collections and failed copies.
 * The fixture gives each test a fresh folder and a file manager that does its work at once but
 * reports through the main queue. An import or a deletion of files is therefore complete only
 * after the queue has been drained. The fixture also counts the list-change notifications, so a
 * test can tell an announced change from a silent one.
 */
#include "engine/text/KivFontManager.h"

#include "engine/text/KivFontFileReader.h"

#include "foundation/MVCoordinatedFileManager.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Does the file work at once and reports on the main queue.
class ImmediateFileManager : public MVCoordinatedFileManager {
public:
    // The copy is done when this returns, but its completion runs only when the main queue is
    // drained, so callers still meet the asynchronous order. The lambda holds the error by value
    // because the local is gone by then.
    void copyFileAtURL(const QUrl& url, const QUrl& to, Completion completion) override {
        const Error error = copyFileNow(url, to);
        MainQueue::shared().async([completion, error] {
            if (completion) completion(error);
        });
    }
    // Same split as the copy: the deletion is tried before this returns and its outcome is told at
    // the next drain.
    void deleteFileAtURL(const QUrl& url, Completion completion) override {
        const Error error = deleteFileNow(url);
        MainQueue::shared().async([completion, error] {
            if (completion) completion(error);
        });
    }
};

class KivFontManagerTest : public ::testing::Test {
protected:
    // The center is reset before the observer is added, since a reset afterwards would lose it.
    // The file manager is in place before a test body can build a KivFontManager.
    void SetUp() override {
        NotificationCenter::resetDefaultCenter();
        MVCoordinatedFileManager::setDefaultManager(std::make_shared<ImmediateFileManager>());
        userFolder = testsupport::makeTemporaryDirectory();
        NotificationCenter::defaultCenter()->addObserver(this, KivFontManager::FontListDidChangeNotification, nullptr,
                                                         [this](const Notification&) { ++listChanges; });
    }
    // The observer's lambda captures this fixture, so it has to go before the fixture is
    // destroyed; a later notification would otherwise write to a dead counter.
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        MVCoordinatedFileManager::setDefaultManager(nullptr);
    }

    // The user folder is where imports land, and the last source is the program that checks a font
    // before it is taken in. A second call within a test builds a new manager over the same
    // folder, which acts as a restart.
    std::shared_ptr<KivFontManager> makeManager() {
        return std::make_shared<KivFontManager>(KivFontManager::Sources{true, userFolder, "ots-sanitize"});
    }

    // Imports and runs the main queue until the import has reported.
    Error import(KivFontManager& manager, const QString& path) {
        // A default Error tests false, so EXPECT_FALSE(import(...)) means success. A completion
        // that never ran would look the same, which is why the flag is checked as well.
        Error result;
        bool reported = false;
        manager.importFromURL(QUrl::fromLocalFile(path), [&](const Error& error) {
            result = error;
            reported = true;
        });
        // The completion refers to locals of this function, so it must run before the return;
        // draining here makes sure that a queued report does.
        MainQueue::shared().drain();
        EXPECT_TRUE(reported);
        return result;
    }

    // Fresh for each test, so counts of its entries are exact.
    QString userFolder;
    // Notifications since SetUp. Building a manager is not expected to add to it, only changes
    // made afterwards.
    int listChanges = 0;
};

TEST_F(KivFontManagerTest, ListsTheDejaVuFamiliesWithTheirTypefaces) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    const QStringList families = manager->sortedFamilyNames();
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
        EXPECT_TRUE(families.contains(family)) << family;
    }
    const QStringList sans = manager->sortedTypefaceNamesForFamilyName("DejaVu Sans");
    for (const char* typeface : {"Book", "Bold", "Oblique", "Bold Oblique", "ExtraLight"}) {
        EXPECT_TRUE(sans.contains(typeface)) << typeface;
    }
    // The order is not alphabetical, where Bold would precede Book. The first entry matters
    // because other lookups fall back to it.
    EXPECT_EQ(sans.first(), "Book");
    EXPECT_EQ(manager->postscriptNameForFamilyName("DejaVu Sans Mono", "Bold"), "DejaVuSansMono-Bold");

    // The record is asserted before use, as reading through an empty optional is undefined.
    const std::optional<KivFontRecord> bold = manager->getDictForPostscriptName("DejaVuSerif-Bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->familyName, "DejaVu Serif");
    EXPECT_EQ(bold->typefaceName, "Bold");
    EXPECT_TRUE(bold->bold);
    EXPECT_FALSE(bold->italic);
    EXPECT_EQ(bold->formatName, "OpenType TrueType");
    EXPECT_TRUE(manager->boldSupportedForFamilyName("DejaVu Serif"));
    EXPECT_TRUE(manager->italicSupportedForFamilyName("DejaVu Serif"));

    // QRawFont reports what the loaded face itself says, so this checks that the name leads to the
    // right font data and not only to a right record.
    const QRawFont raw = manager->rawFontForPostscriptName("DejaVuSerif-Bold", 20);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), "DejaVu Serif");
    EXPECT_EQ(raw.weight(), QFont::Bold);
}

TEST_F(KivFontManagerTest, WeightsRunFromExtraLightThroughBookToBold) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    // Book is the zero of a signed scale, so ExtraLight has to come out negative and Bold
    // positive.
    const auto weight = [&](const char* typeface) {
        return manager->getDictForFamilyName("DejaVu Sans", typeface).value_or(KivFontRecord{}).weight;
    };
    EXPECT_LT(weight("ExtraLight"), weight("Book"));
    EXPECT_EQ(weight("Book"), 0.0f);
    EXPECT_LT(weight("Book"), weight("Bold"));
}

TEST_F(KivFontManagerTest, FindsBoldAndItalicSisters) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    struct Case {
        const char* family;
        const char* typeface;
        // Chooses the lookup under test: true asks for a change of italic, false for a change of
        // bold.
        bool italicChange;
        // The state the trait should have afterwards, not a toggle: Mono Book asked for not bold
        // stays Book.
        bool wanted;
        const char* expected;
    };
    // The trait that is not asked about is kept: Bold made italic gives Bold Oblique, and Bold
    // Oblique made upright gives Bold. The slanted face is called Oblique in DejaVu Sans but
    // Italic in DejaVu Serif, so a sister cannot be found by adding one fixed word to the name.
    const Case cases[] = {
        {"DejaVu Sans", "Book", true, true, "Oblique"},
        {"DejaVu Sans", "Bold", true, true, "Bold Oblique"},
        {"DejaVu Sans", "Bold Oblique", true, false, "Bold"},
        {"DejaVu Sans", "Oblique", false, true, "Bold Oblique"},
        {"DejaVu Sans", "Book", false, true, "Bold"},
        {"DejaVu Sans", "Bold", false, false, "Book"},
        {"DejaVu Serif", "Book", true, true, "Italic"},
        {"DejaVu Sans Mono", "Book", false, false, "Book"},
        // An upright typeface asked for upright stays as given, known or not.
        {"DejaVu Sans", "No Such Face", true, false, "No Such Face"},
        // No italic sister at all: the family's first typeface.
        {"DejaVu Math TeX Gyre", "Regular", true, true, "Regular"},
    };
    for (const Case& c : cases) {
        const QString found = c.italicChange ? manager->typefaceNameForFamilyNameItalic(c.family, c.typeface, c.wanted)
                                             : manager->typefaceNameForFamilyNameBold(c.family, c.typeface, c.wanted);
        EXPECT_EQ(found, c.expected) << c.family << " / " << c.typeface;
    }
}

TEST_F(KivFontManagerTest, UnknownNamesFallBackToTheFamilysFirstTypeface) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    // A null typeface means no preference and gives the first one. A typeface that is named but
    // unknown gives no record, as the check on No Such Face below shows.
    EXPECT_EQ(manager->getDictForFamilyName("DejaVu Serif", QString())->typefaceName, "Book");
    EXPECT_EQ(manager->typefaceNameForFamilyNameSimilarToPostscriptName("DejaVu Serif", "NoSuchFont"), "Book");
    // The traits of the known font carry over to the other family: bold and oblique in DejaVu Sans
    // become Bold Italic in DejaVu Serif.
    EXPECT_EQ(manager->typefaceNameForFamilyNameSimilarToPostscriptName("DejaVu Serif", "DejaVuSans-BoldOblique"),
              "Bold Italic");
    EXPECT_TRUE(manager->typefaceNameForFamilyNameSimilarToPostscriptName("No Such Family", "DejaVuSans").isNull());
    // An unknown family still yields a name that can be used, because this default is itself
    // listed as installed.
    EXPECT_EQ(manager->defaultPostscriptNameForFamilyName("No Such Family"), "HelveticaNeue-Regular");
    EXPECT_FALSE(manager->getDictForFamilyName("DejaVu Serif", "No Such Face"));
    // Known names are dropped and the missing ones keep the order in which they were asked for.
    EXPECT_EQ(manager->fontsUnavailableForFonts({"DejaVuSans", "Nope", "DejaVuSerif", "Nada"}),
              QStringList({"Nope", "Nada"}));
}

TEST_F(KivFontManagerTest, TheDefaultFontNameIsAnInstalledAliasOfDejaVuSans) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    EXPECT_TRUE(manager->fontExistsForPostscriptName("HelveticaNeue"));
    EXPECT_TRUE(manager->fontExistsForPostscriptName("HelveticaNeue-Regular"));
    EXPECT_TRUE(manager->fontExistsForFamilyName("Helvetica Neue", "Regular"));
    EXPECT_TRUE(manager->sortedFamilyNames().contains("Helvetica Neue"));
    // The alias record carries the name it was asked by, while its file is the one of DejaVu Sans.
    // Code that compares names must not expect the name stored inside the file.
    const std::optional<KivFontRecord> alias = manager->getDictForPostscriptName("HelveticaNeue");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->postscriptName, "HelveticaNeue");
    EXPECT_TRUE(alias->file.endsWith("DejaVuSans.ttf")) << alias->file.toStdString();
    EXPECT_TRUE(manager->rawFontForPostscriptName("HelveticaNeue", 12).isValid());
}

TEST_F(KivFontManagerTest, ConvertsTextAlignments) {
    // The system's 0 to 3 become 1 to 4, and a value outside that range becomes 1.
    const std::pair<int, int> toApplication[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {-7, 1}};
    for (const auto& [system, application] : toApplication) {
        EXPECT_EQ(KivFontManager::systemTextAlignmentToKivTextAlignment(system), application) << system;
    }
    // The way back takes 1 to 4 to 0 to 3 and other values to 0. So 3 survives a round trip (3, 4,
    // 3), but an unknown 4 does not (4, 1, 0).
    const std::pair<int, int> toSystem[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {100, 0}, {0, 0}};
    for (const auto& [application, system] : toSystem) {
        EXPECT_EQ(KivFontManager::kivTextAlignmentToSystemTextAlignment(application), system) << application;
    }
}

TEST_F(KivFontManagerTest, ImportsListsReimportsQuietlyAndDeletesAFont) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    // The id DejaVuSans has before anything is imported, kept to compare with the ids after the
    // import.
    const qint64 highestId = manager->getDictForPostscriptName("DejaVuSans")->uniqId;

    EXPECT_FALSE(import(*manager, MORVESSAN_TEST_FONT));
    EXPECT_EQ(listChanges, 1);
    // An imported family appears in the user's list only, yet the lookup by PostScript name covers
    // both lists.
    EXPECT_TRUE(manager->usersSortedFamilyNames().contains("Morvessan Test Sans"));
    EXPECT_FALSE(manager->sortedFamilyNames().contains("Morvessan Test Sans"));
    const std::optional<KivFontRecord> record = manager->getDictForPostscriptName("MorvessanTestSans-Regular");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->typefaceName, "Regular");
    EXPECT_EQ(record->formatName, "TrueType");
    EXPECT_GT(record->uniqId, highestId);
    // The import gives system fonts new ids too: DejaVuSans itself now has a higher one than
    // before. An id remembered from before a change of the list no longer matches.
    EXPECT_GT(manager->getDictForPostscriptName("DejaVuSans")->uniqId, highestId);
    EXPECT_TRUE(manager->canDeleteFamily("Morvessan Test Sans"));
    EXPECT_FALSE(manager->canDeleteFamily("DejaVu Sans"));
    EXPECT_EQ(manager->usersFontsURLs().size(), 1);

    // Known already: nothing is copied, no error.
    EXPECT_FALSE(import(*manager, MORVESSAN_TEST_FONT));
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(manager->usersFontsURLs().size(), 1);

    // The files are removed through the file manager, so the change is announced and the record
    // dropped only once the queue has run.
    manager->deleteFamily("Morvessan Test Sans");
    MainQueue::shared().drain();
    EXPECT_EQ(listChanges, 2);
    EXPECT_FALSE(manager->fontExistsForPostscriptName("MorvessanTestSans-Regular"));
    EXPECT_FALSE(manager->usersSortedFamilyNames().contains("Morvessan Test Sans"));
    EXPECT_TRUE(manager->usersFontsURLs().isEmpty());

    // A system family has no files to delete but the change is still announced.
    manager->deleteFamily("DejaVu Sans");
    // No drain is needed here: with no file to wait for, the notification arrives before the call
    // returns.
    EXPECT_EQ(listChanges, 3);
    EXPECT_TRUE(manager->fontExistsForFamilyName("DejaVu Sans"));
}

TEST_F(KivFontManagerTest, AnImportThatCopiesNothingFromABadSourceReportsAnError) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    const QString scratch = testsupport::makeTemporaryDirectory();
    QFile text(scratch + "/notes.ttf");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a font at all, only some words");
    text.close();
    // The unsound font opens in FreeType; only the sanitizer refuses it.
    const QString unsound = MORVESSAN_UNSOUND_TEST_FONT;
    // The sources fail in different ways: no file, a file that is no font, a folder, and a font
    // that only the checker refuses. All must report in the manager's own domain.
    for (const QString& path : {scratch + "/missing.ttf", scratch + "/notes.ttf", scratch, unsound}) {
        const Error error = import(*manager, path);
        EXPECT_TRUE(error) << path.toStdString();
        EXPECT_EQ(error.domain(), KivFontManager::ErrorDomain);
    }
    EXPECT_TRUE(manager->usersFontsURLs().isEmpty());
    // A refused import must not announce a change, since the list is as it was.
    EXPECT_EQ(listChanges, 0);

    // Without its checker a sound font is not taken in either, and the error says why.
    const auto unchecked = std::make_shared<KivFontManager>(
        KivFontManager::Sources{true, userFolder, scratch + "/no-such-checker"});
    EXPECT_EQ(import(*unchecked, MORVESSAN_TEST_FONT).code(), KivFontManager::ErrorCodeUncheckable);
    EXPECT_TRUE(unchecked->usersFontsURLs().isEmpty());
}

TEST_F(KivFontManagerTest, SkipsWhatIsNotASoundFontAtStart) {
    // The files are put in place before the manager is made, because the test is about what it
    // reads at its start.
    ASSERT_TRUE(QFile::copy(MORVESSAN_TEST_FONT, userFolder + "/Good.ttf"));
    QFile junk(userFolder + "/Junk.ttf");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The name ends in .ttf but the bytes are no font, so the extension alone must not get it
    // listed.
    junk.write(QByteArray(4096, '\x01'));
    junk.close();
    ASSERT_TRUE(QFile::link(userFolder + "/Good.ttf", userFolder + "/Link.ttf"));
    ASSERT_TRUE(QDir(userFolder).mkdir("Folder.ttf"));

    const std::shared_ptr<KivFontManager> manager = makeManager();
    EXPECT_EQ(manager->usersSortedFamilyNames(), QStringList({"Morvessan Test Sans"}));
    // Regular appears once: the link to Good.ttf must not add a second face.
    EXPECT_EQ(manager->sortedTypefaceNamesForFamilyName("Morvessan Test Sans"), QStringList({"Regular"}));
    // The URLs cover the skipped entries too: Good, Junk, Link and Folder make 4, though only one
    // of them gives a font.
    EXPECT_EQ(manager->usersFontsURLs().size(), 4);
    EXPECT_TRUE(manager->canDeleteFamily("Morvessan Test Sans"));
}

TEST_F(KivFontManagerTest, DrawsEachFaceOfACollectionExactly) {
    ASSERT_TRUE(QFile::copy(MORVESSAN_TEST_COLLECTION, userFolder + "/Pair.ttc"));
    const std::shared_ptr<KivFontManager> manager = makeManager();
    EXPECT_EQ(manager->sortedTypefaceNamesForFamilyName("Morvessan Pair Sans"), QStringList({"Regular", "Bold"}));
    EXPECT_EQ(manager->boldTypefaceNameForFamilyName("Morvessan Pair Sans", "Regular"), "Bold");
    // Both names lead to the same .ttc file, so the style name shows whether the right face was
    // taken out of it and not simply the first.
    for (const auto& [postscriptName, style] :
         {std::pair{"MorvessanPairSans-Regular", "Regular"}, std::pair{"MorvessanPairSans-Bold", "Bold"}}) {
        const QRawFont raw = manager->rawFontForPostscriptName(postscriptName, 1000);
        ASSERT_TRUE(raw.isValid()) << postscriptName;
        EXPECT_EQ(raw.styleName(), style);
        EXPECT_EQ(raw.familyName(), "Morvessan Pair Sans");
    }
    const std::optional<KivFontRecord> bold = manager->getDictForPostscriptName("MorvessanPairSans-Bold");
    ASSERT_TRUE(bold);
    // Faces are counted from 0, so the second one, Bold, has index 1.
    EXPECT_EQ(bold->index, 1);
    EXPECT_TRUE(bold->bold);
}

TEST_F(KivFontManagerTest, ImportsACollectionWithAllItsFaces) {
    // The extension is compared without regard to case, and no file has to exist at the path.
    EXPECT_TRUE(KivFontManager::isFileSupported(QUrl::fromLocalFile("/fonts/Pair.TTC")));
    EXPECT_TRUE(KivFontManager::isFileSupported(QUrl::fromLocalFile("/fonts/Pair.otc")));
    EXPECT_FALSE(KivFontManager::isFileSupported(QUrl::fromLocalFile("/fonts/Pair.ttx")));
    const std::shared_ptr<KivFontManager> manager = makeManager();
    EXPECT_FALSE(import(*manager, MORVESSAN_TEST_COLLECTION));
    // Two faces arrive in one file, and that is announced once.
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(manager->sortedTypefaceNamesForFamilyName("Morvessan Pair Sans"), QStringList({"Regular", "Bold"}));
    EXPECT_TRUE(QFileInfo::exists(userFolder + "/MorvessanPairSans.ttc"));
    // At the next start the folder brings it back.
    EXPECT_TRUE(makeManager()->fontExistsForPostscriptName("MorvessanPairSans-Bold"));
}

// Lowers the largest file this process may write for its lifetime; writes
// beyond it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, because its default action would end the
    // process at the first write that is too long. Only the soft limit changes; the hard one
    // stays, so that an unprivileged process can raise the soft limit again.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone in reverse: the old limit returns while the signal is still ignored, and only then
    // the old handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit when it is destroyed, while the first object still relies on
    // it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Kept whole, so that the hard limit is passed back unchanged.
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(KivFontManagerTest, ACopyCutShortLeavesNothingInTheFontsFolder) {
    const std::shared_ptr<KivFontManager> manager = makeManager();
    Error error;
    {
        // The limit holds for every regular file this process writes, so its scope ends right
        // after the import, whose copy has finished by then.
        const FileSizeLimit limit(100);
        error = import(*manager, MORVESSAN_TEST_FONT);
    }
    EXPECT_TRUE(error);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    // Hidden entries are included so that a partial file under a dotted temporary name would be
    // noticed too.
    EXPECT_TRUE(QDir(userFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(manager->fontExistsForPostscriptName("MorvessanTestSans-Regular"));
    EXPECT_EQ(listChanges, 0);

    // The same font goes in once the disk takes it.
    EXPECT_FALSE(import(*manager, MORVESSAN_TEST_FONT));
    EXPECT_TRUE(manager->fontExistsForPostscriptName("MorvessanTestSans-Regular"));
}

TEST_F(KivFontManagerTest, AFontsFolderThatCannotBeMadeIsReported) {
    // A file where the folder should be.
    QFile blocker(userFolder + "/Fonts");
    // Opening for writing creates the file. It stays empty, but its presence keeps a folder from
    // being made at that path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Building the manager over an unusable folder does not fail; the trouble shows only when an
    // import needs the folder.
    const auto manager =
        std::make_shared<KivFontManager>(KivFontManager::Sources{true, userFolder + "/Fonts", "ots-sanitize"});
    EXPECT_TRUE(import(*manager, MORVESSAN_TEST_FONT));
    EXPECT_FALSE(manager->fontExistsForPostscriptName("MorvessanTestSans-Regular"));
    EXPECT_EQ(listChanges, 0);
}

TEST_F(KivFontManagerTest, RefusesMalformedCollections) {
    QFile file(MORVESSAN_TEST_COLLECTION);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray collection = file.readAll();
    // The collection holds two faces, so 0 and 1 are valid indexes, while 2 and -1 must give empty
    // data.
    EXPECT_FALSE(KivFontFileReader::singleFaceData(collection, 1).isEmpty());
    EXPECT_TRUE(KivFontFileReader::singleFaceData(collection, 2).isEmpty());
    EXPECT_TRUE(KivFontFileReader::singleFaceData(collection, -1).isEmpty());
    // The header takes 12 bytes and the two offsets 4 each, 20 in all, so 40 bytes still name the
    // second face but cannot hold its whole table directory.
    EXPECT_TRUE(KivFontFileReader::singleFaceData(collection.left(40), 1).isEmpty());
    QByteArray farOffset = collection;
    // Offsets start at byte 12, so the second one fills bytes 16 to 19, highest byte first.
    // Setting byte 16 to 0x7f moves it to at least 0x7f000000, while the first face's offset stays
    // as it was.
    farOffset[16] = char(0x7f);  // the second face's offset table beyond the file
    EXPECT_TRUE(KivFontFileReader::singleFaceData(farOffset, 1).isEmpty());
    // A valid index is not enough: the first face is refused as well when the data its tables
    // point to is cut off.
    EXPECT_TRUE(KivFontFileReader::singleFaceData(collection.left(300), 0).isEmpty());
}

TEST_F(KivFontManagerTest, DerivesTypefaceNamesAndFormatNames) {
    // The typeface is what remains of the full name after the family. Nothing left gives Regular,
    // spaces around the rest are trimmed, and a full name that does not start with the family is
    // returned whole.
    EXPECT_EQ(KivFontManager::typefaceNameForFullName("Family", "Family"), "Regular");
    EXPECT_EQ(KivFontManager::typefaceNameForFullName("Family  Bold ", "Family"), "Bold");
    EXPECT_EQ(KivFontManager::typefaceNameForFullName("Other Bold", "Family"), "Other Bold");
    EXPECT_EQ(KivFontManager::formatNameForFormat(1), "OpenType PostScript");
    EXPECT_EQ(KivFontManager::formatNameForFormat(5), "Bitmap");
    // Numbers outside the known formats get a name too, so a caller always has something to show.
    EXPECT_EQ(KivFontManager::formatNameForFormat(-3), "Unrecognized");
    EXPECT_TRUE(KivFontManager::isFileSupported(QUrl::fromLocalFile("/x/A.OTF")));
    EXPECT_FALSE(KivFontManager::isFileSupported(QUrl::fromLocalFile("/x/A.woff")));
}

}  // namespace
