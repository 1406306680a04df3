// The table page base: row heights, hidden sections and spacing, row clicks,
// and the add, import and export sheets over a preset library.
#include "ControlFixtures.h"

#include "app/controls/MVNavigationController.h"
#include "app/controls/MVTableViewCell.h"
#include "app/controls/MVTableViewController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivLibraryPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/MVControlProtocol.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QMenu>

#include <stdexcept>

namespace {

using presetfixtures::Brushlike;

// A row whose declared height a test can change, and that counts its selection actions.
class ProbeCell : public MVTableViewCell, public MVControlProtocol {
public:
    // The height is read from a plain field on each call, so a test can change it after the page
    // has already asked once.
    double cellHeight() const override { return declaredHeight; }
    // The navigation controller is recorded as well as the count, so a test can check that the
    // page passes on the stack it was pushed onto.
    void selectionAction(MVNavigationController* navigation) override {
        ++actions;
        lastNavigation = navigation;
    }
    double declaredHeight = 60;
    int actions = 0;
    MVNavigationController* lastNavigation = nullptr;
};

// A row that adopts no binding protocol.
class PlainCell : public MVTableViewCell {
public:
    // This overrides the same action as the probe, but the class does not adopt MVControlProtocol.
    // A count that stays at 0 after a click shows that the page looks for the protocol before it
    // calls the action.
    void selectionAction(MVNavigationController*) override { ++actions; }
    int actions = 0;
};

// A page of three sections over a library of chalks.
class Page : public MVTableViewController {
public:
    std::vector<int> hiddenSections() const override { return hidden; }
    // The result is null until a test assigns the library, which the fixture does before it pushes
    // the page.
    std::shared_ptr<KivPresetContainer> presetContainer() const override { return library; }
    std::vector<int> hidden;
    std::shared_ptr<KivPresetContainer> library;
};

class MVTableViewControllerTest : public controlfixtures::ControlsTest {
protected:
    // The item class is registered before the library is built, since the library's description
    // refers to it by the name "Brushlike". The page gets its library before it is pushed, and the
    // rows are added before reloadData(). The result is three sections, 0 to 2, with two probe
    // rows each, and only section 1 has a title.
    void SetUp() override {
        ControlsTest::SetUp();
        KivClassRegistry::shared().registerClass(Brushlike::itemClass());
        library = std::make_shared<KivLibraryPresetContainer>(KivLibraryPresetContainer::Description{
            "KivChalksPresetContainer", "Chalks", "morvessan_chalks", "Brushlike", {"morvessan_chalks"}});
        app = new MVAppController(&window);
        navigation = new MVNavigationController(&window);
        navigation->setGeometry(0, 0, 400, 300);
        page = new Page;
        page->library = library;
        navigation->pushViewController(page, false);
        first = page->addSection();
        second = page->addSection("Titled");
        third = page->addSection();
        for (int section : {first, second, third})
            for (int row = 0; row < 2; ++row) page->addRow(section, new ProbeCell);
        page->reloadData();
        show();
    }
    // The app controller is deleted by hand while the window it was built on still exists. The
    // registry is shared by the whole process, so it is reset here to keep this fixture's class
    // out of later tests.
    void TearDown() override {
        delete app;
        KivClassRegistry::shared().reset();
        ControlsTest::TearDown();
    }
    // Gives null for a row that is not a probe. It also finds the rows of a hidden section, since
    // the page keeps them.
    ProbeCell* cell(int section, int row) const { return dynamic_cast<ProbeCell*>(page->staticCell(section, row)); }
    // Separators are left out, so the lists in the tests name only the entries a user can choose.
    // A null menu gives an empty list, which makes a sheet that was not opened fail as a
    // comparison and not as a crash.
    static QStringList entries(const QMenu* menu) {
        QStringList texts;
        if (menu)
            for (const QAction* action : menu->actions())
                if (!action->isSeparator()) texts << action->text();
        return texts;
    }
    QStringList alertTitles() const {
        QStringList titles;
        for (const MVProgressAlert* alert : app->progressAlerts()) titles << alert->title();
        return titles;
    }

    std::shared_ptr<KivLibraryPresetContainer> library;
    MVAppController* app = nullptr;
    MVNavigationController* navigation = nullptr;
    Page* page = nullptr;
    int first = 0, second = 0, third = 0;
};

// A hidden section keeps its index, so the sections after it do not move up. Its cells are kept
// too and are merely not visible, which is why the same cell can be checked before and after the
// section comes back. The page takes in a new hidden list when reloadData() is called.
TEST_F(MVTableViewControllerTest, AHiddenSectionHasNoRowsNoTitleAndThinSpacingUntilShownAgain) {
    page->hidden = {second};
    page->reloadData();
    EXPECT_EQ(page->numberOfRowsInSection(second), 0);
    EXPECT_TRUE(page->titleForHeaderInSection(second).isEmpty());
    EXPECT_DOUBLE_EQ(page->heightForHeaderInSection(second), 0.1);
    EXPECT_DOUBLE_EQ(page->heightForFooterInSection(second), 0.1);
    EXPECT_FALSE(cell(second, 0)->isVisible());

    page->hidden = {};
    page->reloadData();
    EXPECT_EQ(page->numberOfRowsInSection(second), 2);
    EXPECT_EQ(page->titleForHeaderInSection(second), "Titled");
    EXPECT_TRUE(cell(second, 0)->isVisible());
}

// The outer edges of the table get 0.1: the header of section 0 and the footer of section 2.
// Inside, an untitled header and a footer are 5 each, so sections 1 and 2 stand 10 apart. The
// titled header is 38, which puts 43 between sections 0 and 1.
TEST_F(MVTableViewControllerTest, HeadersAndFootersFollowOneSpacingRule) {
    struct Case {
        int section;
        double header, footer;
    };
    for (const Case& c : {Case{0, 0.1, 5}, Case{1, 38, 5}, Case{2, 5, 0.1}}) {
        SCOPED_TRACE(c.section);
        EXPECT_DOUBLE_EQ(page->heightForHeaderInSection(c.section), c.header);
        EXPECT_DOUBLE_EQ(page->heightForFooterInSection(c.section), c.footer);
    }
}

// Heights are stored under a "section-row" key when first asked for. The cell says 60, then 80,
// and even after a reload both the page and the laid-out cell stay at 60. The key "2-0" means
// section 2, row 0; the page has no row 2, so the order cannot be the other way round.
TEST_F(MVTableViewControllerTest, TheFirstHeightReportedForARowIsKept) {
    EXPECT_DOUBLE_EQ(page->heightForRowAtIndexPath(0, 0), 60);
    EXPECT_EQ(cell(0, 0)->height(), 60);
    cell(0, 0)->declaredHeight = 80;
    page->reloadData();
    EXPECT_DOUBLE_EQ(page->heightForRowAtIndexPath(0, 0), 60);
    EXPECT_EQ(cell(0, 0)->height(), 60);
    EXPECT_EQ(MVTableViewController::keyFromIndexPath(2, 0), "2-0");
    EXPECT_EQ(page->cellHeights().count("2-0"), 1u);
}

// The probe is clicked at one point while disabled and again while enabled, so only the state can
// explain the difference. The plain row is enabled but is not a bound cell, and its action is not
// run either.
TEST_F(MVTableViewControllerTest, AClickReachesOnlyAnEnabledBoundCellWithTheNavigationStack) {
    ProbeCell* probe = cell(0, 1);
    probe->setEnabled(false);
    QTest::mouseClick(probe, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    EXPECT_EQ(probe->actions, 0);
    probe->setEnabled(true);
    QTest::mouseClick(probe, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    EXPECT_EQ(probe->actions, 1);
    EXPECT_EQ(probe->lastNavigation, navigation);

    auto* plain = new PlainCell;
    page->addRow(third, plain);
    page->reloadData();
    QTest::mouseClick(plain, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    EXPECT_EQ(plain->actions, 0);
}

// A new layout (here the panel growing) keeps the rows that stay shown: a
// field being edited in one of them keeps the focus.
TEST_F(MVTableViewControllerTest, ARelayoutLeavesTheFocusInARowThatStays) {
    auto* edit = new QLineEdit(cell(1, 0));
    edit->setGeometry(10, 10, 100, 30);
    edit->show();
    // A widget reports focus only while its window is the active one, so the test waits for
    // activation before it sets the focus.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    navigation->resize(420, 360);
    // Layout work that Qt has posted for later is delivered here, so the checks below see the
    // finished layout.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(cell(1, 0)->width(), page->scrollArea()->viewport()->width());
    // The stack was 400 wide before the resize, so a row wider than 400 proves that a new layout
    // took place. Without this the focus check could pass simply because nothing had happened.
    ASSERT_GT(cell(1, 0)->width(), 400);
    EXPECT_TRUE(edit->hasFocus());
}

// The lists are compared whole, so an extra entry fails as surely as a missing one. The first
// sheet is closed before the second is opened, because both are read through the same sheet()
// accessor.
TEST_F(MVTableViewControllerTest, TheSheetsOfALibraryWithNothingSelectedHaveExactlyTheirEntries) {
    page->importExportAction(nullptr);
    EXPECT_EQ(entries(page->sheet()), QStringList({"Import", "Import and Append", "Export Group", "Cancel"}));
    page->sheet()->close();
    page->addAction(nullptr);
    EXPECT_EQ(entries(page->sheet()), QStringList({"Add New Item", "Cancel"}));
    page->sheet()->close();
}

// The base class is used directly here, without the override that supplies a library. The message
// is checked only by its beginning, which names the method that has to be overridden.
TEST_F(MVTableViewControllerTest, APageWithoutALibraryCannotShowItsSheets) {
    MVTableViewController bare;
    try {
        bare.importExportAction(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_TRUE(QString(error.what()).startsWith("presetContainer in ")) << error.what();
    }
}

// The copy in the outbox has the group's own file name, so a second export lands on the same path.
// The item is added between the two exports: finding "Chalk" in the copy shows that the second
// export saved the group again and replaced the earlier copy.
TEST_F(MVTableViewControllerTest, ExportingReplacesTheOutboxCopyWhichGoesWhenTheSaveDialogCloses) {
    const QString outbox =
        QDir(KivDirectoryUtility::outboxDirectory().toLocalFile()).filePath(library->currentGroup()->url().fileName());
    page->exportGroup();
    ASSERT_TRUE(page->shareSheet());
    ASSERT_TRUE(QFile::exists(outbox));
    library->currentGroup()->addItem(Brushlike::named("Chalk"));
    page->exportGroup();
    // The earlier dialog made way for the new one, which offers the new copy.
    QFileDialog* sheet = page->shareSheet();
    ASSERT_TRUE(sheet);
    EXPECT_NE(QFile(outbox).size(), 0);
    QFile copy(outbox);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("Chalk"));
    // Closed before the dialog is accepted, because accepting removes this file and some platforms
    // refuse to delete an open one.
    copy.close();

    const QString destination = QDir(installation.path()).filePath("Shared.morvessan_chalks");
    sheet->selectFile(destination);
    // The cast is needed because accept() is protected in QFileDialog but public in QDialog. The
    // method is virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(sheet)->accept();
    QFile shared(destination);
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_TRUE(shared.readAll().contains("Chalk"));
    EXPECT_FALSE(QFile::exists(outbox));
    // Only the outbox copy is removed; the library's own file has to survive the export.
    EXPECT_TRUE(QFile::exists(library->currentGroup()->url().toLocalFile()));
}

// The URL points to a file that does not exist, so making the copy fails. No save dialog may open
// then, since it would have nothing to offer.
TEST_F(MVTableViewControllerTest, AnExportWhoseCopyFailsIsReportedInAnAlert) {
    page->exportCurrentGroupWithURL(QUrl::fromLocalFile(QDir(installation.path()).filePath("gone.json")), false);
    EXPECT_FALSE(page->shareSheet());
    EXPECT_EQ(alertTitles(), QStringList({"Cannot Export"}));
}

// Two separate failures are set up with the same trick, a folder standing where a file should be
// written. The first stops the group from being saved, before any dialog opens. The second stops
// the write to the chosen place, after the dialog has opened.
TEST_F(MVTableViewControllerTest, AnExportWhoseGroupCannotBeSavedOrWhoseCopyCannotBeWrittenIsReported) {
    // The group's file cannot be replaced: a folder stands where it goes.
    const QString groupFile = library->currentGroup()->url().toLocalFile();
    // The added item gives the group a change to save, so the export has to write the file and
    // meets the folder.
    library->currentGroup()->addItem(Brushlike::named("Unsaved"));
    QFile::remove(groupFile);
    ASSERT_TRUE(QDir().mkpath(groupFile));
    page->exportGroup();
    EXPECT_FALSE(page->shareSheet());
    EXPECT_EQ(alertTitles(), QStringList({"Cannot Export"}));
    // The folder has to go before the library can save again, and that save must work for the
    // second half to reach the dialog.
    ASSERT_TRUE(QDir(groupFile).removeRecursively());

    // The chosen place cannot be written: a folder stands there too.
    ASSERT_TRUE(library->saveCurrentGroup());
    page->exportGroup();
    ASSERT_TRUE(page->shareSheet());
    const QString taken = QDir(installation.path()).filePath("taken");
    ASSERT_TRUE(QDir().mkpath(taken));
    // The signal is sent by hand because a dialog driven normally might not accept a folder as the
    // name of a file to save.
    emit page->shareSheet()->fileSelected(taken);
    // The second alert waits for the first to be up.
    advance(1.0);
    EXPECT_EQ(alertTitles(), QStringList({"Cannot Export", "Cannot Export"}));
}

// The import goes through timed and queued stages, so time is advanced, the main queue drained and
// time advanced again. Only then does an empty group mean that the file was turned down, and not
// that the import had yet to run.
TEST_F(MVTableViewControllerTest, AFileOfAKindTheLibraryDoesNotImportIsLeftAndTheAlertGoes) {
    const QString path = QDir(installation.path()).filePath("notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a group");
    file.close();
    page->documentPickerDidPickDocumentAtURL(QUrl::fromLocalFile(path));
    advance(2.0);
    MainQueue::shared().drain();
    advance(2.0);
    EXPECT_EQ(library->currentGroup()->count(), 0);
    EXPECT_TRUE(alertTitles().isEmpty());
}

// No time is advanced here: the missing file is noticed within the call itself, and the alert is
// listed when it returns.
TEST_F(MVTableViewControllerTest, AMissingPickedFileIsReportedAndImportsNothing) {
    page->documentPickerDidPickDocumentAtURL(QUrl::fromLocalFile(QDir(installation.path()).filePath("gone.json")));
    EXPECT_EQ(alertTitles(), QStringList({"File cannot be downloaded"}));
    EXPECT_EQ(library->currentGroup()->count(), 0);
}

TEST_F(MVTableViewControllerTest, APickedFileIsImportedWhenTheProgressAlertCouldNotBeShownAtOnce) {
    const QString path = QDir(installation.path()).filePath("Picked.morvessan_chalks");
    // The picked file is a real group with one item, written through the same class the library
    // uses, so the import has valid content to read.
    const auto picked = KivPresetGroup::initEmptyWithURL(QUrl::fromLocalFile(path), Brushlike::itemClass());
    picked->addItem(Brushlike::named("Picked"));
    ASSERT_TRUE(picked->saveJSON());
    library->currentGroup();

    // An alert still appearing holds the import's alert back.
    app->showProgressAlertWithTitle("Earlier", QString(), KivProgressAlertKind::Activity, nullptr, {});
    page->import(true);
    ASSERT_TRUE(page->documentPicker());
    // The picker is closed and its answer is then given by a direct call, which spares the test
    // from driving the file dialog.
    page->documentPicker()->close();
    page->documentPickerDidPickDocumentAtURL(QUrl::fromLocalFile(path));
    // Nothing has been imported yet, because the import waits for its own alert and that one is
    // held back by the earlier alert. Once time has passed and the queue is drained, the item
    // arrives exactly once and the import's alert is gone.
    EXPECT_EQ(library->currentGroup()->count(), 0);
    advance(2.0);
    MainQueue::shared().drain();
    advance(2.0);
    EXPECT_EQ(presetfixtures::namesOf(*library->currentGroup()), QStringList({"Picked"}));
    EXPECT_FALSE(alertTitles().contains("Importing \"Picked.morvessan_chalks\"..."));
}

}  // namespace
