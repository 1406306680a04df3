/*
 * Takes an MVAppDelegate through launch, opening URLs, resigning and termination, and checks what
 * comes out at the fixture's fakes: the URLs the opener was given and the saves counted on the
 * documents. Settings, files on disk and the sentinel path outlive a delegate, so one test can
 * play several runs of the program by making delegates one after another. A run that is meant to
 * end properly closes with willTerminate, since leaving it out is how a crash is played.
 */
#include "ShellFixtures.h"

#include "app/shell/MVAppDelegate.h"
#include "app/shell/MVCrashSentinel.h"
#include "engine/graph/KivProcessingManager.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/NSURLBookmark.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QFile>

namespace {

using shellfixtures::FakeDocument;
using shellfixtures::ShellTest;

class MVAppDelegateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The manager is one instance shared by the process, so it is reset on both sides of a
        // test; the gestures and the background state set in the minimising test would otherwise
        // reach the next one.
        KivProcessingManager::resetSharedInstance();
        sentinelPath = folder.filePath("data/Running");
    }
    void TearDown() override {
        KivProcessingManager::resetSharedInstance();
        ShellTest::TearDown();
    }

    // Each delegate gets a sentinel object of its own over the same path, so a later delegate
    // meets the file an earlier one left, as a new run would.
    std::unique_ptr<MVAppDelegate> makeDelegate() {
        return std::make_unique<MVAppDelegate>(std::make_unique<MVCrashSentinel>(sentinelPath));
    }

    // The file is made empty and closed as `file` goes out of scope, so tests tell files apart by
    // name alone.
    QUrl makeFile(const QString& name) const {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(file.fileName());
    }

    QString sentinelPath;
};

TEST_F(MVAppDelegateTest, OnlyFilesSomethingCanOpenAreAccepted) {
    const auto delegate = makeDelegate();
    struct Case {
        QUrl url;
        bool accepted;
    };
    // Local files pass or fail by their ending here, while the last URL names a picture and is
    // still refused because it is not a local file.
    const std::vector<Case> cases = {
        {makeFile("Painting.morvessan"), true},
        {makeFile("Font.ttf"), true},
        {makeFile("Layers.psd"), true},
        {makeFile("Soft.abr"), true},  // a preset file
        {makeFile("notes.txt"), false},
        {QUrl("https://example.com/picture.png"), false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the size below is 1 or 0 for this URL alone and index 0 is its
        // own entry.
        opener->opened.clear();
        EXPECT_EQ(delegate->handleOpenURL(c.url, true), c.accepted) << c.url.toString().toStdString();
        ASSERT_EQ(opener->opened.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(opener->opened[0].url, c.url);
        }
    }
    // `-style` does not swallow the `a.png` after it, and behind `--` a leading dash no longer
    // marks an option. With /work as the current directory the joined list must end in
    // `/a.png;/work/-b.png`.
    EXPECT_TRUE(MVAppDelegate::filesFromArguments({"morvessan", "-style", "a.png", "--", "-b.png"})
                    .join(";")
                    .endsWith("/a.png;" + QDir::currentPath() + "/-b.png"));
}

TEST_F(MVAppDelegateTest, AFileNamedAtLaunchIsOpenedInsteadOfTheLastDocument) {
    MVSettings::setBool(false, MVSettingFirstLaunchKey);
    // A last document is on record, so an opener left empty further down means it was held back,
    // not that there was nothing to reopen.
    MVSettings::setObject(MVBookmarkStringFromURL(makeFile("Last.morvessan")), MVSettingLastActiveDocumentKey);
    const QUrl asked = makeFile("Asked.morvessan");
    const auto delegate = makeDelegate();
    ASSERT_TRUE(delegate->willFinishLaunching());
    ASSERT_TRUE(delegate->didFinishLaunching(MVAppDelegate::filesFromArguments({"morvessan", asked.toLocalFile()})));
    EXPECT_TRUE(opener->shouldOpenURLOnLaunch());
    controller->openDocumentIfNecessary();
    EXPECT_TRUE(opener->opened.empty());
    // Launching only noted that a file was asked for; it is this separate call that brings it to
    // the opener, once.
    EXPECT_TRUE(delegate->handleOpenURL(asked, true));
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].url, asked);
    EXPECT_TRUE(opener->opened[0].inPlace);
    delegate->willTerminate();
}

// A move killed half-way leaves a hidden copy at its destination or a hidden,
// half-removed original; the next start removes both, in the documents
// folder and the cloud container and the folders below them, and nothing else.
TEST_F(MVAppDelegateTest, TheHiddenLeftoversOfAKilledMoveGoAtTheNextStart) {
    UbiquityContainer::setContainerPath(folder.filePath("cloud"));
    const QString documents = KivDirectoryUtility::localDocumentsDirectory().toLocalFile();
    const QString id = "0b7c3a52-1f0e-4c43-9a57-5ab1d0e2f3c4";
    const QStringList leftovers = {documents + "/.Sky.morvessan.moving-" + id,
                                   documents + "/Studies/.Sea.morvessan.moved-" + id,
                                   folder.filePath("cloud/Documents/.Sky.morvessan.moving-" + id)};
    // These look close to leftovers but must stay: a document's own data, a hidden folder without
    // the move marking, and a marked name inside a document, where the sweep must not look.
    const QStringList kept = {documents + "/Sky.morvessan/Data", documents + "/.hidden",
                              documents + "/Sky.morvessan/.Inner.morvessan.moving-" + id};
    // The extra Layers level makes every one a folder with contents, so removing a leftover has to
    // work recursively.
    for (const QString& path : leftovers + kept) ASSERT_TRUE(QDir().mkpath(path + "/Layers")) << path.toStdString();
    const auto delegate = makeDelegate();
    // The sweep belongs to this step alone; didFinishLaunching is not called in this test.
    ASSERT_TRUE(delegate->willFinishLaunching());
    for (const QString& path : leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    delegate->willTerminate();
    // The container path is static and would carry over into later tests.
    UbiquityContainer::setContainerPath(QString());
}

// Three delegates play three runs: one ends with willTerminate, one is destroyed without it, and
// the third finds the sentinel. The being-opened flag is already set for the first, which keeps
// the last document, so the flag without a sentinel is not enough to forget it.
TEST_F(MVAppDelegateTest, ARunThatDiedForgetsTheLastDocumentAtTheNextStart) {
    MVSettings::setObject(MVBookmarkStringFromURL(makeFile("Last.morvessan")), MVSettingLastActiveDocumentKey);
    MVSettings::setBool(true, MVSettingLastActiveDocumentBeingOpenedKey);
    {
        const auto clean = makeDelegate();
        clean->didFinishLaunching({});
        clean->willTerminate();
    }
    EXPECT_TRUE(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).isValid());  // a clean run reports nothing
    {
        const auto dies = makeDelegate();
        dies->didFinishLaunching({});
        // No willTerminate: the sentinel stays.
    }
    EXPECT_TRUE(QFile::exists(sentinelPath));
    const auto next = makeDelegate();
    next->didFinishLaunching({});
    EXPECT_FALSE(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).isValid());
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingLastActiveDocumentBeingOpenedKey));
    next->willTerminate();
    EXPECT_FALSE(QFile::exists(sentinelPath));
}

TEST_F(MVAppDelegateTest, ResigningSavesTheActiveDocumentOrAutosavesAllBySetting) {
    const auto active = std::make_shared<FakeDocument>();
    const auto other = std::make_shared<FakeDocument>();
    documents->active = active;
    documents->open = {other, active};
    const auto delegate = makeDelegate();
    struct Case {
        bool interactionBased;
        bool activeUnsaved;
        bool otherUnsaved;
        int activeSaves;
        int autosaves;
    };
    // When interaction-based, only the active document counts and is saved directly. Otherwise any
    // unsaved document leads to one autosave through the manager, as in the third row, where only
    // `other` changed.
    const std::vector<Case> cases = {
        {true, false, true, 0, 0},   // only an inactive document changed: nothing
        {true, true, true, 1, 0},
        {false, false, true, 0, 1},
        {false, false, false, 0, 0},  // nothing changed anywhere
        {true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The three flags read as digits: the second row is traced as 111, the third as 1.
        SCOPED_TRACE(c.interactionBased * 100 + c.activeUnsaved * 10 + c.otherUnsaved);
        MVSettings::setBool(c.interactionBased, MVSettingDocumentAutosavingInteractionBased);
        active->unsaved = c.activeUnsaved;
        other->unsaved = c.otherUnsaved;
        // One delegate and the same two documents serve all rows, so the counters start again from
        // zero.
        active->saves = other->saves = documents->autosaves = 0;
        delegate->applicationWillResignActive();
        EXPECT_EQ(active->saves, c.activeSaves);
        EXPECT_EQ(other->saves, 0);
        EXPECT_EQ(documents->autosaves, c.autosaves);
    }
}

TEST_F(MVAppDelegateTest, MinimisingTheWindowSendsTheProgramToTheBackgroundAndBack) {
    const auto active = std::make_shared<FakeDocument>();
    documents->active = active;
    documents->open = {active};
    const auto delegate = makeDelegate();
    delegate->watchWindow(view.get());
    KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    // Both gestures are under way before the window is minimised, so the checks show that going to
    // the background ends them.
    processing.toolGestureStarted();
    processing.controlGestureStartedOrContinued();

    // No event loop runs between this and the checks, so the change must have taken effect by the
    // time the call returns.
    view->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(processing.canProcessOpenGL());
    EXPECT_FALSE(processing.hasToolGestureStarted());
    EXPECT_FALSE(processing.hasControlGestureStarted());

    view->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(processing.canProcessOpenGL());
    // A single entry in the log also shows that the way into the background logged nothing on the
    // document.
    EXPECT_EQ(active->log, (std::vector<QString>{"prepareForeground"}));
}

}  // namespace
