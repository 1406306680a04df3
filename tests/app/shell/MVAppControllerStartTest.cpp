/*
 * Checks what the controller puts on screen when the program starts: a new untitled document, the
 * last document, a picture from the shared folder, or the storage introduction. State passes from
 * one start to the next through MVSettings, which restart keeps while it replaces the controller.
 * A test therefore writes settings and files first, restarts if it needs a later launch, and then
 * calls openDocumentIfNecessary. The fake opener records requests and holds their completion, so a
 * test decides whether an opening succeeds. The introduction tests run the same path with
 * presentIntroductionViewControllerIfNecessary called before it.
 */
#include "ShellFixtures.h"

#include "app/shell/MVIntroductionPageControllerCloud.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVIntroductionViewController.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSURLBookmark.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>

namespace {

using shellfixtures::FakeDocument;
using shellfixtures::ShellTest;

// Copies at once on the calling thread.
class ImmediateFileManager : public MVCoordinatedFileManager {
public:
    // The completion runs before this returns, so a test can look at the opener right after the
    // start without waiting for a copy. An empty completion is allowed and skipped.
    void copyFileAtURL(const QUrl& url, const QUrl& toDestinationURL, Completion completion) override {
        const Error error = copyFileNow(url, toDestinationURL);
        if (completion) completion(error);
    }
};

class MVAppControllerStart : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The default manager is shared by the whole process, so TearDown has to take this one out
        // again.
        MVCoordinatedFileManager::setDefaultManager(std::make_shared<ImmediateFileManager>());
    }
    void TearDown() override {
        MVCoordinatedFileManager::setDefaultManager(nullptr);
        ShellTest::TearDown();
    }

    // A later start: the first launch is over and a new controller appears.
    void restart() {
        // Settings survive the restart on purpose; only the first launch mark is changed. The old
        // controller goes before the new one is made, so two never serve the view together. The
        // new one knows nothing set on the old, which is why the opener is handed over again here
        // and tests set the shared folder after this call. Clearing the record makes opened count
        // this start alone, whereas documents->presets keeps adding up.
        MVSettings::setBool(false, MVSettingFirstLaunchKey);
        delete controller;
        controller = new MVAppController(view.get());
        controller->setDocumentOpener(opener);
        opener->opened.clear();
    }

    QUrl makeFile(const QString& name) const {
        const QString path = folder.filePath(name);
        // The file is closed when this object goes out of scope, so the byte is written by the
        // time the caller has the URL. A name with a folder in it, such as group/notes.txt, needs
        // that folder to exist already.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return QUrl::fromLocalFile(path);
    }
};

TEST_F(MVAppControllerStart, TheFirstLaunchShowsAnUntitledDocumentOfTheScreenAt72PixelsPerInch) {
    controller->openDocumentIfNecessary();
    ASSERT_EQ(documents->presets.size(), 1u);
    const QSize screen = MVSettings::screenPixelSize();
    EXPECT_EQ(documents->presets[0], (QVariantMap{{"MVDocumentPresetWidth", screen.width()},
                                                  {"MVDocumentPresetHeight", screen.height()},
                                                  {"MVDocumentPresetResolution", 72}}));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingFirstLaunchKey));

    controller->openDocumentIfNecessary();  // the view shown again
    // The first call cleared the first launch mark, so the count stays at 1 when the view appears
    // again.
    EXPECT_EQ(documents->presets.size(), 1u);
}

TEST_F(MVAppControllerStart, ALaterStartReopensTheLastDocumentAndGuardsAgainstOneThatNeverOpened) {
    const QUrl last = makeFile("Painting.morvessan");
    MVSettings::setObject(MVBookmarkStringFromURL(last), MVSettingLastActiveDocumentKey);

    restart();
    controller->openDocumentIfNecessary();
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].url, last);
    EXPECT_TRUE(opener->opened[0].inPlace);
    EXPECT_TRUE(documents->presets.empty());
    // The mark is set before the opening is finished and is cleared only when a document arrives.
    // A start that finds it still set knows the previous attempt did not get that far.
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingLastActiveDocumentBeingOpenedKey));
    opener->pending(std::make_shared<FakeDocument>());
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingLastActiveDocumentBeingOpenedKey));

    // This time the opening fails (or the program dies on it) ...
    restart();
    controller->openDocumentIfNecessary();
    ASSERT_EQ(opener->opened.size(), 1u);
    opener->pending(nullptr);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingLastActiveDocumentBeingOpenedKey));

    // ... so the next start forgets the document and opens nothing.
    restart();
    controller->openDocumentIfNecessary();
    EXPECT_TRUE(opener->opened.empty());
    // Both the bookmark and the mark are cleared, so the following start is not held back by the
    // same failure.
    EXPECT_FALSE(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).isValid());
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingLastActiveDocumentBeingOpenedKey));
}

TEST_F(MVAppControllerStart, ALastDocumentThatIsGoneOpensNothingAndStaysRemembered) {
    const QUrl last = makeFile("Gone.morvessan");
    // The bookmark is made while the file still exists and the file is removed afterwards, so it
    // points at something that was once real.
    const QString bookmark = MVBookmarkStringFromURL(last);
    QFile::remove(last.toLocalFile());
    MVSettings::setObject(bookmark, MVSettingLastActiveDocumentKey);
    restart();
    controller->openDocumentIfNecessary();
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).toString(), bookmark);
    // No opening was attempted, so the mark stays off. If it were set, the next start would take
    // this for a failed opening and forget the document.
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingLastActiveDocumentBeingOpenedKey));
}

TEST_F(MVAppControllerStart, AnImageWaitingInTheSharedFolderIsImportedOneAtATime) {
    QDir().mkpath(folder.filePath("group"));
    QImage(4, 4, QImage::Format_RGB32).save(folder.filePath("group/a.png"));
    QImage(4, 4, QImage::Format_RGB32).save(folder.filePath("group/b.png"));
    makeFile("group/notes.txt");
    // A last document is remembered too, so the single opening expected below also shows that the
    // waiting picture goes first.
    MVSettings::setObject(MVBookmarkStringFromURL(makeFile("Painting.morvessan")), MVSettingLastActiveDocumentKey);

    restart();
    controller->setSharedContainerURL(QUrl::fromLocalFile(folder.filePath("group")));
    controller->openDocumentIfNecessary();
    ASSERT_EQ(opener->opened.size(), 1u);  // the image, not the last document
    EXPECT_FALSE(opener->opened[0].inPlace);
    const QString imported = opener->opened[0].url.toLocalFile();
    EXPECT_TRUE(imported.endsWith(".png"));
    EXPECT_TRUE(QFile::exists(imported));  // a copy outside the shared folder
    EXPECT_FALSE(imported.startsWith(folder.filePath("group")));
    const QStringList left = QDir(folder.filePath("group")).entryList(QDir::Files);
    // Three files minus the imported one leave two. The test does not say which picture goes
    // first, so it names only the text file.
    EXPECT_EQ(left.size(), 2);  // the other image and the text wait
    EXPECT_TRUE(left.contains("notes.txt"));
}

TEST_F(MVAppControllerStart, AStartToOpenAFileShowsNothingElse) {
    MVSettings::setObject(MVBookmarkStringFromURL(makeFile("Painting.morvessan")), MVSettingLastActiveDocumentKey);
    QDir().mkpath(folder.filePath("group"));
    QImage(4, 4, QImage::Format_RGB32).save(folder.filePath("group/a.png"));

    restart();
    controller->setSharedContainerURL(QUrl::fromLocalFile(folder.filePath("group")));
    opener->setOpenURLOnLaunch(true);
    controller->openDocumentIfNecessary();
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_FALSE(opener->shouldOpenURLOnLaunch());
    // The waiting picture is cleared from the folder although it was not opened, so it cannot turn
    // up at a later start. The launch flag is used up as well and counts for this start alone.
    EXPECT_TRUE(QDir(folder.filePath("group")).entryList(QDir::Files).isEmpty());
}

}  // namespace

// --- The storage introduction at start -----------------------------------------------------------

namespace {

// One row of the table: the state before the start, then what is expected after it.
struct IntroductionCase {
    const char* name;
    bool account;
    bool chosenBefore;
    bool completedBefore;
    bool shown;
    bool settingsOnAfter;  // the storage option chosen and the introduction completed
};

// Serves both the table test and the plain one below. GetParam has a value only in the table test,
// so the shared helpers must not call it.
class IntroductionAtStart : public MVAppControllerStart, public ::testing::WithParamInterface<IntroductionCase> {
protected:
    void TearDown() override {
        MVIntroductionPageControllerWelcome::setCloudAccountCheck({});
        MVAppControllerStart::TearDown();
    }
    void useAccount(bool account) {
        // The check is kept after this function returns, so the flag is captured by value.
        MVIntroductionPageControllerWelcome::setCloudAccountCheck([account] { return account; });
    }
    // What the main view does each time it is shown.
    void appear() {
        // The introduction comes first because its presence decides whether the empty document is
        // made: with an account on the first start no preset may be recorded.
        controller->presentIntroductionViewControllerIfNecessary();
        controller->openDocumentIfNecessary();
        QCoreApplication::processEvents();
    }
    bool introductionShown() const {
        return controller->presentedIntroduction() && controller->presentedIntroduction()->isVisible();
    }
};

TEST_P(IntroductionAtStart, IsShownOnlyWithAnAccountAndNoStorageChosenYet) {
    const IntroductionCase& row = GetParam();
    useAccount(row.account);
    MVSettings::setBool(row.chosenBefore, MVSettingStorageOptionChosenKey);
    MVSettings::setBool(row.completedBefore, MVSettingIntroductionCompletedKey);
    appear();
    EXPECT_EQ(introductionShown(), row.shown);
    // A setting may be switched on by the start but is never switched off. Without an account both
    // end up true; with the introduction completed before, the storage option stays false and
    // completed stays true.
    EXPECT_EQ(MVSettings::boolForKey(MVSettingStorageOptionChosenKey), row.settingsOnAfter || row.chosenBefore);
    EXPECT_EQ(MVSettings::boolForKey(MVSettingIntroductionCompletedKey), row.settingsOnAfter || row.completedBefore);
    // On the first start the introduction makes the empty document once a choice is made.
    if (!row.completedBefore) {
        EXPECT_EQ(documents->presets.size(), row.shown ? 0u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IntroductionAtStart,
    ::testing::Values(IntroductionCase{"FirstStartWithAnAccount", true, false, false, true, false},
                      IntroductionCase{"FirstStartWithoutAnAccount", false, false, false, false, true},
                      IntroductionCase{"StorageChosenBefore", true, true, false, false, true},
                      IntroductionCase{"IntroductionCompletedBefore", true, false, true, false, false}),
    [](const ::testing::TestParamInfo<IntroductionCase>& info) { return std::string(info.param.name); });

// The user goes through the welcome page to the storage page and keeps
// documents on the computer: the introduction ends with an empty document and
// is never shown again, neither when the view comes back nor at a later start.
TEST_F(IntroductionAtStart, AChoiceEndsItForGood) {
    useAccount(true);
    appear();
    ASSERT_TRUE(introductionShown());
    MVIntroductionViewController* introduction = controller->presentedIntroduction();
    appear();  // shown again: the same introduction
    EXPECT_EQ(controller->presentedIntroduction(), introduction);

    // The cast doubles as a check of which page is on top, and a null result stops the test before
    // the click.
    auto* welcome = dynamic_cast<MVIntroductionPageControllerWelcome*>(introduction->topPage());
    ASSERT_NE(welcome, nullptr);
    QTest::mouseClick(welcome->continueButton(), Qt::LeftButton);
    auto* page = dynamic_cast<MVIntroductionPageControllerCloud*>(introduction->topPage());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->localButton(), Qt::LeftButton);
    settle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(introductionShown());
    // Still one document in total, because neither earlier appearance made one while the
    // introduction was up.
    EXPECT_EQ(documents->presets.size(), 1u);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingIntroductionCompletedKey));

    appear();
    EXPECT_FALSE(introductionShown());
    // The new controller has no memory of the introduction, so what keeps it away now is the
    // stored settings.
    restart();
    appear();
    EXPECT_FALSE(introductionShown());
}

}  // namespace
