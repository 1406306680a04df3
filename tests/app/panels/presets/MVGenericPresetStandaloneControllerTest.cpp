// The stand-alone preset browser: its Action sheet and importing a group file.
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "platform/MainQueue.h"
#include "tests/app/panels/presets/PresetViewFixtures.h"

#include <QFileDialog>
#include <QMenu>

namespace {

using presetviewfixtures::PresetViewTest;

// Copies and deletes at once on the calling thread.
class ImmediateFiles : public MVCoordinatedFileManager {
public:
    // Calls the completion before returning, so a test needs no wait for the file work itself. An
    // empty completion is allowed.
    void copyFileAtURL(const QUrl& url, const QUrl& toDestinationURL, Completion completion) override {
        const Error error = copyFileNow(url, toDestinationURL);
        if (completion) completion(error);
    }
    void deleteFileAtURL(const QUrl& url, Completion completion) override {
        const Error error = deleteFileNow(url);
        if (completion) completion(error);
    }
};

class BrowserImportTest : public PresetViewTest {
protected:
    void SetUp() override {
        PresetViewTest::SetUp();
        // The default manager is shared by the whole process; TearDown sets it back to null so
        // that this one does not stay in place for later tests.
        MVCoordinatedFileManager::setDefaultManager(std::make_shared<ImmediateFiles>());
    }
    void TearDown() override {
        MVCoordinatedFileManager::setDefaultManager(nullptr);
        PresetViewTest::TearDown();
    }
};

// Gives the entries in menu order without separators, so a test can compare the whole sheet at
// once.
QStringList titlesOf(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator()) titles << action->text();
    return titles;
}

TEST_F(PresetViewTest, TheActionSheetOffersSaveOnlyForAChangedGroup) {
    showBrowser();
    QMenu* sheet = browser->importExportAction();
    EXPECT_EQ(titlesOf(*sheet), (QStringList{"Import", "Cancel"}));
    sheet->close();
    // Deleting an item leaves the group with unsaved changes, which is what brings "Save" to the
    // top of the sheet.
    group()->deleteItemAtIndex(0);
    sheet = browser->importExportAction();
    EXPECT_EQ(titlesOf(*sheet), (QStringList{"Save", "Import", "Cancel"}));
    sheet->close();
}

TEST_F(BrowserImportTest, ImportingAGroupFileShowsItAsTheCurrentGroupAndKeepsThePreviousOne) {
    showBrowser();
    // Read before the import, since the import changes which group is current.
    const QString previous = colors()->storedIdent();
    // The group takes its name from the file's base name, so "Mine" is expected below.
    const QString file = QDir(installation.path()).filePath(QStringLiteral("Mine.") + colors()->fileExtension());
    colors()->createDefaultGroupAtURL(QUrl::fromLocalFile(file));
    std::vector<std::optional<Error>> results;
    browser->doImportAtURL(QUrl::fromLocalFile(file),
                           [&](const std::optional<Error>& result) { results.push_back(result); });
    // The result is checked only after the work queued for the main thread has run.
    MainQueue::shared().drain();
    ASSERT_EQ(results.size(), 1u);
    // The result has two levels: an empty optional means the file was not taken at all, while a
    // present but invalid Error means the import went through without an error.
    ASSERT_TRUE(results[0].has_value());
    EXPECT_FALSE(results[0]->isValid());
    EXPECT_EQ(colors()->currentGroupName(), QStringLiteral("Mine"));
    EXPECT_EQ(browser->presetViewerController()->numberOfItems(), group()->countInSection(0));
    EXPECT_TRUE(browser->groupsButton()->text().contains(QStringLiteral("Mine")));
    EXPECT_TRUE(colors()->groupDictByUniqId(previous).has_value());

    // A file the library does not take changes nothing.
    const QString other = QDir(installation.path()).filePath(QStringLiteral("notes.txt"));
    presetfixtures::writeFile(other, "text");
    browser->doImportAtURL(QUrl::fromLocalFile(other),
                           [&](const std::optional<Error>& result) { results.push_back(result); });
    // No drain comes before this check: a refused file has to be reported before doImportAtURL
    // returns.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].has_value());
    EXPECT_EQ(colors()->currentGroupName(), QStringLiteral("Mine"));
}

TEST_F(PresetViewTest, ImportOpensAFileChooserThatLeavesTheBrowserUsable) {
    showBrowser();
    QFileDialog* chooser = browser->import();
    ASSERT_TRUE(chooser);
    // A chooser that is not modal leaves the browser behind it open to input.
    EXPECT_FALSE(chooser->isModal());
    EXPECT_TRUE(chooser->nameFilters().join(' ').contains(QStringLiteral("*.aco")));
    chooser->reject();
    // A missing file is reported, not imported.
    const QString before = colors()->currentGroupName();
    browser->importFileAtURL(QUrl::fromLocalFile(QDir(installation.path()).filePath(QStringLiteral("gone.aco"))));
    // Draining first gives a late import the chance to show itself before the names are compared.
    MainQueue::shared().drain();
    EXPECT_EQ(colors()->currentGroupName(), before);
}

}  // namespace
