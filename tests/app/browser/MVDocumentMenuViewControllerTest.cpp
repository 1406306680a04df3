// The open-documents menu on real documents over a shell: switching, closing
// one, all or the others, and renaming in place.
#include "app/browser/MVDocumentMenuViewController.h"

#include "app/browser/MVDocumentMenuViewControllerCell.h"
#include "app/controls/MVLabel.h"
#include "app/controls/MVTextField.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentFileController.h"
#include "app/shell/MVAppController.h"
#include "foundation/NSURLFilename.h"
#include "tests/app/browser/ShellTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Adds the file controller the menu is built with to the shell from the base fixture. Each test
// opens its documents first and presents the menu afterwards, so the rows start out describing
// documents that already exist.
class DocumentMenu : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The base set-up has to run first, because the file controller is given window_, which
        // comes from the base fixture.
        files_ = MVDocumentFileController::initWithPresentingViewController(window_.get());
    }
    void TearDown() override {
        // Released before the base tears down, the reverse of SetUp, so this reference is gone
        // before the shell is taken apart.
        files_.reset();
        ShellTest::TearDown();
    }

    std::shared_ptr<MVDocument> newDocument() {
        std::shared_ptr<MVDocument> made;
        documents_->openUntitledDocument(
            {{"MVDocumentPresetWidth", 64}, {"MVDocumentPresetHeight", 48}, {"MVDocumentPresetResolution", 72}},
            MVDocumentController::MVDocumentCompletion([&](std::shared_ptr<MVDocument> d) { made = d; }));
        // The completion writes to the local variable by reference, so it has to run before this
        // method returns; settle() gives it the chance. If no document was made, the test fails
        // here and the caller gets null.
        settle();
        EXPECT_TRUE(made);
        return made;
    }

    MVDocumentMenuViewController* presentMenu() {
        // Tests go on reading this pointer after the menu has hidden itself, so hiding must not
        // destroy the object at once.
        auto* menu = new MVDocumentMenuViewController(app_, files_);
        app_->presentPanel(menu, nullptr);
        settle();
        return menu;
    }

    // Gives one flag per row in row order; a row without a cell counts as unchecked, so the length
    // still equals the row count.
    static std::vector<bool> checkMarks(MVDocumentMenuViewController* menu) {
        std::vector<bool> marks;
        for (int row = 0; row < menu->tableView()->count(); ++row)
            marks.push_back(menu->cellForRow(row) && menu->cellForRow(row)->isAccessoryChecked());
        return marks;
    }
    static void clickRow(MVDocumentMenuViewController* menu, int row) {
        QListWidget* table = menu->tableView();
        // visualItemRect answers in viewport coordinates, which is why the click is sent to the
        // viewport and not to the list itself.
        const QRect rect = table->visualItemRect(table->item(row));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Matches the whole text exactly and returns null when no action has it.
    static QAction* action(QMenu* menu, const QString& title) {
        for (QAction* candidate : menu->actions())
            if (candidate->text() == title) return candidate;
        return nullptr;
    }
    static QStringList titles(QMenu* menu) {
        QStringList list;
        for (QAction* candidate : menu->actions()) list << candidate->text();
        return list;
    }

    std::shared_ptr<MVDocumentFileController> files_;
};

TEST_F(DocumentMenu, ClickingAnotherDocumentMakesItActiveAndShownAndTheActiveOneChangesNothing) {
    const auto first = newDocument();
    const auto second = newDocument();
    const auto third = newDocument();
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(documents_->activeMVDocument(), third);
    MVDocumentMenuViewController* menu = presentMenu();
    ASSERT_EQ(menu->tableView()->count(), 3);
    // Rows follow the order of opening: the third document, opened last and therefore active, has
    // the mark in row 2, and the second sits in row 1.
    EXPECT_EQ(checkMarks(menu), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(menu->cellForRow(1)->title()->text(), filename(second->fileURL()));

    // The active one: the menu stays, nothing changes.
    clickRow(menu, 2);
    settle();
    EXPECT_TRUE(menu->isVisible());
    // Still empty after three documents were opened, so opening through documents_ records nothing
    // here and the entry expected below must come from the next click.
    EXPECT_TRUE(shown_.empty());

    clickRow(menu, 1);
    settle();
    EXPECT_EQ(documents_->activeMVDocument(), second);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back(), std::static_pointer_cast<MVDocumentInterface>(second));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(DocumentMenu, CloseOthersKeepsTheMenuWithOneRowAndOneDocumentOffersNoCloseOthers) {
    newDocument();
    newDocument();
    const auto active = newDocument();
    MVDocumentMenuViewController* menu = presentMenu();
    QTest::mouseClick(menu->editButtonItem(), Qt::LeftButton);
    EXPECT_TRUE(menu->isEditing());
    EXPECT_EQ(menu->editButtonItem()->text(), "Done");
    ASSERT_TRUE(menu->closeAllButton()->isVisible());
    QTest::mouseClick(menu->closeAllButton(), Qt::LeftButton);
    ASSERT_TRUE(menu->closeAllSheet());
    EXPECT_EQ(titles(menu->closeAllSheet()), (QStringList{"Cancel", "Close All", "Close Others"}));
    // trigger() runs the action without closing the popup as a real click would, so the sheet is
    // closed by hand afterwards.
    action(menu->closeAllSheet(), "Close Others")->trigger();
    menu->closeAllSheet()->close();
    settle();
    EXPECT_EQ(documents_->mvDocuments().size(), 1u);
    EXPECT_EQ(documents_->activeMVDocument(), active);
    EXPECT_EQ(menu->tableView()->count(), 1);
    EXPECT_TRUE(menu->isVisible());
    // Closing the others ends editing but leaves the menu open, because one document still remains
    // to be listed.
    EXPECT_FALSE(menu->isEditing());

    menu->setEditing(true);
    // Called directly instead of through the button. With a single document there are no others to
    // close, so the sheet leaves that choice out.
    menu->closeAllTapped();
    ASSERT_TRUE(menu->closeAllSheet());
    EXPECT_EQ(titles(menu->closeAllSheet()), (QStringList{"Cancel", "Close All"}));
    action(menu->closeAllSheet(), "Close All")->trigger();
    menu->closeAllSheet()->close();
    settle();
    EXPECT_TRUE(documents_->mvDocuments().empty());
    EXPECT_FALSE(menu->isVisible());
    // The menu is hidden by now, so isVisible() would be false for any child. isVisibleTo(menu)
    // asks whether the button itself has been hidden.
    EXPECT_FALSE(menu->editButtonItem()->isVisibleTo(menu));
}

TEST_F(DocumentMenu, ClosingTheActiveDocumentMovesTheCheckMarkAndTheCanvas) {
    const auto first = newDocument();
    const auto second = newDocument();
    MVDocumentMenuViewController* menu = presentMenu();
    // Row 1 is the second document, which is active because it was opened last.
    QMenu* rowMenu = menu->contextMenuForRow(1);
    ASSERT_TRUE(rowMenu);
    EXPECT_EQ(titles(rowMenu), (QStringList{"Close", "Close (without saving)"}));
    action(rowMenu, "Close")->trigger();
    rowMenu->close();
    settle();
    EXPECT_EQ(documents_->mvDocuments().size(), 1u);
    EXPECT_EQ(documents_->activeMVDocument(), first);
    // One row is left and it carries the mark, so the first document took over as active in the
    // list as well as in the controller.
    EXPECT_EQ(checkMarks(menu), (std::vector<bool>{true}));
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back(), std::static_pointer_cast<MVDocumentInterface>(first));
    EXPECT_TRUE(menu->isVisible());
    (void)second;
}

TEST_F(DocumentMenu, RenamingInPlaceTakesOnlyAcceptableNames) {
    const auto document = newDocument();
    const QString oldName = filename(document->fileURL());
    MVDocumentMenuViewController* menu = presentMenu();
    menu->setEditing(true);
    MVDocumentMenuViewControllerCell* cell = menu->cellForRow(0);
    ASSERT_TRUE(cell && cell->editTitle()->isVisible());
    // A leading dot, a slash and an empty name. For each one the field must return to the old name
    // and the file must keep it.
    for (const QString& bad : {QStringLiteral(".x"), QStringLiteral("a/b"), QString()}) {
        cell->editTitle()->setText(bad);
        // Stands in for the field losing focus, which is when an edited name is taken over.
        menu->textFieldDidEndEditing(0);
        settle();
        EXPECT_EQ(cell->editTitle()->text(), oldName) << bad.toStdString();
        EXPECT_EQ(filename(document->fileURL()), oldName);
    }
    cell->editTitle()->setText("Sketch 2");
    menu->textFieldDidEndEditing(0);
    settle();
    EXPECT_EQ(filename(document->fileURL()), "Sketch 2");
    // The cell is fetched again, so the check holds whether or not the rename rebuilt the row.
    EXPECT_EQ(menu->cellForRow(0)->title()->text(), "Sketch 2");
    // A document is a folder on disk, so the renamed item must still be a directory.
    EXPECT_TRUE(QFileInfo(document->fileURL().toLocalFile()).isDir());
}

}  // namespace
