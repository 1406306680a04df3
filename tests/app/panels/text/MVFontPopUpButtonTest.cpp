// The font family pop-up bound to a real text tool's family and typeface: its
// two-level list opened as the main view's panel, importing through the file
// dialog and deleting from a row's context menu.
#include "FontPickerFixtures.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVTableViewCell.h"
#include "app/panels/text/MVFontPopUpButton.h"
#include "app/panels/text/MVTextToolController.h"

#include <QAction>
#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

using fontpickerfixtures::FontPickerTest;

// Checks the family pop-up through its whole round: a test presses the button, takes the family
// list from the presented panel, acts on its rows, menus or file dialog, and reads the outcome
// back from the tool, the font manager and the user fonts folder. The button, tool and manager
// belong to the fixture and carry state from one step to the next. File work reports on the main
// queue, so settle() has to run between such an action and the checks on its outcome.
const QString TestFamily = QStringLiteral("Morvessan Test Sans");

class MVFontPopUpButtonTest : public FontPickerTest {
protected:
    // The base SetUp has to run first: properties() dereferences the tool, which is null until
    // then, and the button needs the window that the app controller presents panels over.
    void SetUp() override {
        FontPickerTest::SetUp();
        button = new MVFontPopUpButton(&window);
        button->setProperty2Name(KivTextTool::FontTypefaceObjectName);
        button->setGeometry(40, 20, 300, 30);
        button->show();
        button->configureFromProperty(KivObjectBinding{KivTextTool::FontFamilyObjectName, properties()});
    }
    // Gives null unless the list is both visible and the app's presented panel, so one ASSERT in
    // the caller covers the whole opening. Call it only while the list is closed, because a press
    // on an open list closes it.
    MVArrayTableController* openList() {
        press(button);
        settle();
        MVArrayNavController* navigation = button->popoverNavController();
        if (!navigation || !navigation->isVisible() || app->presentedPanel() != navigation) return nullptr;
        return button->fontController();
    }
    // Searches the first section from the top, so the first of two equal titles wins. Tests look
    // rows up by title because the row numbers depend on which fonts the machine has.
    static std::optional<int> rowTitled(const MVArrayTableController& list, const QString& title) {
        for (int row = 0; row < list.numberOfRowsInSection(0); ++row)
            if (list.itemAtIndexPath(0, row).value("title") == title) return row;
        return std::nullopt;
    }
    static QStringList titles(const MVArrayTableController& list) {
        QStringList result;
        for (int row = 0; row < list.numberOfRowsInSection(0); ++row)
            result << list.itemAtIndexPath(0, row).value("title").toString();
        return result;
    }
    // Clicks the row of that title; false when the list has none.
    [[nodiscard]] static bool chooseRow(MVArrayTableController& list, const QString& title) {
        const std::optional<int> row = rowTitled(list, title);
        // No cell is asked for when the title is missing, and a row without a cell counts as a
        // failure too, so a true result means that a click was really sent.
        MVTableViewCell* cell = row ? list.cellAt(0, *row) : nullptr;
        if (!cell) return false;
        click(cell);
        return true;
    }
    // The cast gives null when the top controller is not a table. The list must have been opened
    // before, since the navigation controller is dereferenced unchecked.
    MVArrayTableController* topList() const {
        return dynamic_cast<MVArrayTableController*>(button->popoverNavController()->topViewController());
    }
    // Picks the file through the list's import button, its menu and the file dialog.
    void importThroughTheDialog(MVArrayTableController& list, const QString& path) {
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // caller's own checks on alerts and files then show that nothing was imported.
        ASSERT_TRUE(list.importExportButton()->isVisible());
        click(list.importExportButton());
        QMenu* menu = button->importMenu();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[1]->text(), "Cancel");
        menu->actions()[0]->trigger();
        // Triggering an action from code does not put its menu away, and a menu left open would
        // take the later click on the dialog's Open button.
        menu->close();
        QFileDialog* dialog = button->fileDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->nameFilters(), QStringList{KivFontManager::importNameFilter()});
        // This is the object name that Qt's own widget dialog gives its file name field; a native
        // system dialog has no such child, and the ASSERT below would stop here.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // In the file's folder, its name typed.
        dialog->setDirectory(QFileInfo(path).absolutePath());
        settle();
        name->clear();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        // Gives the completion list time to come up now, so that the check below sees it instead
        // of having it appear just before the click.
        settle();
        // The completion list, when it came up while typing, would take the
        // click or the Return: Escape puts it away, as a user would.
        if (QCompleter* completer = name->completer(); completer && completer->popup()->isVisible())
            QTest::keyClick(completer->popup(), Qt::Key_Escape);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open);
        ASSERT_TRUE(open->isEnabled());
        // Covers the import menu as well as the completion list: with either still open, the click
        // below would go to the popup and the failure would be harder to read.
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        click(open);
        // The copy is done at once but its completion waits on the main queue, so the import is
        // finished only after this.
        settle();
    }
    // Reads the folder afresh at each call, so it tells what is on disk and not what the font
    // manager believes.
    QStringList userFiles() const { return QDir(userFolder).entryList(QDir::Files); }

    MVFontPopUpButton* button = nullptr;
};

TEST_F(MVFontPopUpButtonTest, TheTitleShowsTheFamilyAndTypefaceInThatFace) {
    // A family of nullopt stands for a selection with several families. An empty faceFamily skips
    // the font checks, as in that last case, where only the text is compared.
    const struct {
        std::optional<QString> family;
        QString typeface;
        QString text;
        QString faceFamily;
        QString faceStyle;
    } cases[] = {{"DejaVu Sans", "Book", "DejaVu Sans - Book", "DejaVu Sans", "Book"},
                 {"DejaVu Serif", "Bold Italic", "DejaVu Serif - Bold Italic", "DejaVu Serif", "Bold Italic"},
                 // Not installed: the default face.
                 {"DejaVu Serif", "Nowhere", "DejaVu Serif - Nowhere", "DejaVu Sans", "Book"},
                 {std::nullopt, "Book", "<Mixed>", {}, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        tool->setFontFamily(c.family);
        tool->setFontTypeface(c.typeface);
        // Asked for outright, so the check does not rest on the tool's changes having reached the
        // button by themselves.
        button->updateTitle();
        EXPECT_EQ(button->text(), c.text);
        if (!c.faceFamily.isEmpty()) {
            EXPECT_EQ(button->font().family(), c.faceFamily);
            EXPECT_EQ(button->font().styleName(), c.faceStyle);
            EXPECT_EQ(button->font().pointSizeF(), 14);
        }
    }
}

TEST_F(MVFontPopUpButtonTest, AFamilyWithTypefacesIsWrittenAtOnceAndPushesItsTypefacesWithTheToolsFaceMarked) {
    // Starts from another family with a face that DejaVu Sans has too: after the switch, "Bold" is
    // still a valid typeface and can be marked in the pushed list.
    tool->setFontFamily(QStringLiteral("DejaVu Serif"));
    tool->setFontTypeface(QStringLiteral("Bold"));
    MVArrayTableController* families = openList();
    ASSERT_TRUE(families);
    const QVariantList items = MVTextToolController::arrayTableItems();
    EXPECT_EQ(families->windowTitle(), QStringLiteral("%1 Fonts").arg(items.size()));
    EXPECT_EQ(families->selectedUniqId(), "DejaVu Serif");
    // The user fonts folder is empty here, so no row can be deleted and there is nothing to edit.
    EXPECT_FALSE(families->editButton()->isVisible());
    const QStringList shown = titles(*families);
    EXPECT_TRUE(shown.contains("DejaVu Sans") && shown.contains("DejaVu Serif")) << shown.join(", ").toStdString();
    // Each name is drawn in its own face.
    MVTableViewCell* serifRow = families->cellAt(0, rowTitled(*families, "DejaVu Serif").value_or(-1));
    ASSERT_TRUE(serifRow);
    EXPECT_EQ(serifRow->textLabel()->font().family(), "DejaVu Serif");

    ASSERT_TRUE(chooseRow(*families, "DejaVu Sans"));
    // Read without settle() in between: the family is written within the click itself, while the
    // typeface stays "Bold" until a face is chosen.
    EXPECT_EQ(tool->fontFamily(), "DejaVu Sans");
    EXPECT_EQ(tool->fontTypeface(), "Bold");
    MVArrayTableController* typefaces = topList();
    ASSERT_TRUE(typefaces);
    ASSERT_NE(typefaces, families);
    EXPECT_EQ(titles(*typefaces), manager->sortedTypefaceNamesForFamilyName("DejaVu Sans"));
    // A typeface row is identified by its PostScript name, "DejaVuSans-Bold", while its title is
    // just "Bold"; a family row uses the family name for both.
    EXPECT_EQ(typefaces->selectedUniqId(), "DejaVuSans-Bold");
    ASSERT_TRUE(typefaces->highlightedRow());
    EXPECT_EQ(typefaces->itemAtIndexPath(0, typefaces->highlightedRow()->second).value("title"), "Bold");
    button->updateNavigationBarTitle();
    // The count of fonts belongs to the family list alone, so an update while the typefaces are on
    // top must leave their title empty and the count beneath unchanged.
    EXPECT_EQ(typefaces->windowTitle(), QString());
    EXPECT_EQ(families->windowTitle(), QStringLiteral("%1 Fonts").arg(items.size()));
    keepScreenshot(QStringLiteral("typeface-list"));

    // A typeface writes both and goes back to the families, still open.
    ASSERT_TRUE(chooseRow(*typefaces, "Oblique"));
    settle();
    EXPECT_EQ(tool->fontFamily(), "DejaVu Sans");
    EXPECT_EQ(tool->fontTypeface(), "Oblique");
    // Compares the controllers themselves: going back has to uncover the same family list, not
    // build a new one.
    EXPECT_EQ(topList(), families);
    EXPECT_TRUE(button->popoverNavController()->isVisible());
    button->updateTitle();
    EXPECT_EQ(button->text(), "DejaVu Sans - Oblique");
    keepScreenshot(QStringLiteral("family-list"));

    // A second press closes the list.
    press(button);
    settle();
    EXPECT_FALSE(button->popoverNavController()->isVisible());
    EXPECT_EQ(app->presentedPanel(), nullptr);
}

TEST_F(MVFontPopUpButtonTest, TheListClosesAnotherPanelAndIsShorterInTheKeyboardsBar) {
    QWidget other;
    other.setFixedSize(100, 100);
    for (const auto& [accessory, height] : {std::pair{false, 600}, std::pair{true, 400}}) {
        // In the second round the list of the first is still presented. Showing `other` has to
        // close it, or the press in openList() would close the list instead of opening it and give
        // null.
        app->presentPanel(&other, nullptr);
        button->setKeyboardAccessory(accessory);
        ASSERT_TRUE(openList());
        EXPECT_FALSE(other.isVisible());
        EXPECT_EQ(button->popoverNavController()->size(), QSize(320, height)) << accessory;
    }
}

TEST_F(MVFontPopUpButtonTest, ASingleFaceFamilyWritesOnlyTheFamilyAndTheListStays) {
    MVArrayTableController* families = openList();
    ASSERT_TRUE(families);
    const std::optional<int> row = rowTitled(*families, "DejaVu Math TeX Gyre");
    ASSERT_TRUE(row);
    // With no subitems there is no second level to push, which is why the navigation controller
    // still holds one list after the click.
    EXPECT_FALSE(families->itemAtIndexPath(0, *row).contains("subitems"));
    ASSERT_TRUE(chooseRow(*families, "DejaVu Math TeX Gyre"));
    settle();
    EXPECT_EQ(tool->fontFamily(), "DejaVu Math TeX Gyre");
    EXPECT_EQ(button->popoverNavController()->viewControllerCount(), 1);
    EXPECT_EQ(topList(), families);
    EXPECT_TRUE(button->popoverNavController()->isVisible());
}

TEST_F(MVFontPopUpButtonTest, AFontImportedThroughTheFileDialogJoinsTheListAndDeletingItRemovesItsFilesAndRow) {
    MVArrayTableController* families = openList();
    ASSERT_TRUE(families);
    // The number of installed families varies, so later counts are relative to this one: with 40
    // at first, the import gives 41 rows and "41 Fonts", and the deletion brings back 40.
    const qsizetype before = families->numberOfRowsInSection(0);
    importThroughTheDialog(*families, QStringLiteral(MORVESSAN_TEST_FONT));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
    EXPECT_TRUE(app->progressAlerts().empty());
    ASSERT_EQ(userFiles(), QStringList{"MorvessanTestSans.ttf"});
    // The user's families come first, and can be deleted.
    ASSERT_EQ(families->numberOfRowsInSection(0), before + 1);
    const QVariantMap imported = families->itemAtIndexPath(0, 0);
    EXPECT_EQ(imported.value("title"), TestFamily);
    EXPECT_TRUE(imported.value("deletable").toBool());
    // Its face has a letter "A" only: its name is drawn in the list's own face, not as blanks.
    EXPECT_FALSE(imported.contains("font"));
    EXPECT_NE(families->cellAt(0, 0)->textLabel()->font().family(), TestFamily);
    // The imported family is the first that can be deleted, so the edit button appears with it and
    // goes again once it is deleted.
    EXPECT_TRUE(families->editButton()->isVisible());
    EXPECT_EQ(families->windowTitle(), QStringLiteral("%1 Fonts").arg(before + 1));
    keepScreenshot(QStringLiteral("family-list-imported"));

    // Delete, from the row's context menu.
    MVTableViewCell* row = families->cellAt(0, 0);
    ASSERT_TRUE(row);
    // The event takes the same point twice, in the row's own coordinates and in the screen's.
    // sendEvent() delivers it before returning, so the menu can be read straight after.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, row->rect().center(), row->mapToGlobal(row->rect().center()));
    QApplication::sendEvent(row, &menuEvent);
    QMenu* menu = families->contextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    menu->actions()[0]->trigger();
    menu->close();
    // The deletion reports through the main queue, so the row and the manager's entry are checked
    // only after it has been drained.
    settle();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
    EXPECT_TRUE(userFiles().isEmpty());
    EXPECT_FALSE(manager->fontExistsForFamilyName(TestFamily));
    EXPECT_EQ(families->numberOfRowsInSection(0), before);
    EXPECT_FALSE(rowTitled(*families, TestFamily));
    EXPECT_FALSE(families->editButton()->isVisible());
}

TEST_F(MVFontPopUpButtonTest, AFailedImportIsReportedAndLeavesTheListAsItWas) {
    MVArrayTableController* families = openList();
    ASSERT_TRUE(families);
    const QStringList before = titles(*families);
    // Kept outside the user fonts folder, so that an empty folder afterwards proves that no copy
    // of the refused font stayed there.
    const QString broken = QDir(testsupport::makeTemporaryDirectory()).filePath("Broken.ttf");
    {
        // The file is closed at the end of this block, which writes out its contents before the
        // dialog opens it. Its suffix passes the name filter, so the refusal comes from the
        // contents.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a font at all");
    }
    importThroughTheDialog(*families, broken);
    EXPECT_EQ(alerts, QStringList{"Font cannot be imported"});
    EXPECT_TRUE(userFiles().isEmpty());
    EXPECT_EQ(titles(*families), before);

    // A file gone before it is imported.
    alerts.clear();
    // Hands the path over directly, without the dialog, because no such file exists to be picked.
    // It fails in the copying and so has another alert than a file that is no font.
    button->didPickDocumentAtURL(QUrl::fromLocalFile(QDir(userFolder).filePath("Gone.ttf")));
    settle();
    EXPECT_EQ(alerts, QStringList{"File cannot be downloaded"});
    EXPECT_EQ(titles(*families), before);
}

TEST_F(MVFontPopUpButtonTest, ADeletionThatFailsIsReportedAndTheFamilyStays) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVESSAN_TEST_FONT), QDir(userFolder).filePath("MorvessanTestSans.ttf")));
    // The file was put in the folder behind the manager's back, so it has to look again before the
    // list is opened with the family in it.
    manager->refresh();
    MVArrayTableController* families = openList();
    ASSERT_TRUE(families);
    ASSERT_EQ(families->itemAtIndexPath(0, 0).value("title"), TestFamily);
    files->failDeletes = true;
    // The item's id is the family name, as the list's rows have it. The file manager now answers
    // with an error and leaves the file alone, so file, family and row must all survive.
    button->didRequestDeleteItemId(TestFamily);
    settle();
    EXPECT_EQ(alerts, QStringList{"Font cannot be deleted"});
    EXPECT_EQ(userFiles(), QStringList{"MorvessanTestSans.ttf"});
    EXPECT_TRUE(manager->fontExistsForFamilyName(TestFamily));
    EXPECT_EQ(families->itemAtIndexPath(0, 0).value("title"), TestFamily);
}

}  // namespace
