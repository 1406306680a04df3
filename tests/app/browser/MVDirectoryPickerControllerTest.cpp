/*
 * Tests the folder picker alone, with a recorder standing in for both its delegate and its source
 * of folders. The picker is configured, given the items to move and presented; a click on a row or
 * on cancel then closes it, and the delegate is told later through the main queue. Tests therefore
 * drain that queue before they look at what was recorded. Prompt wording and row indentation are
 * also checked directly, through static functions that need no window.
 */
#include "BrowserFixtures.h"

#include "app/browser/MVDirectoryPickerController.h"
#include "app/browser/MVDirectoryPickerControllerCell.h"
#include "app/browser/MVDirectoryPickerControllerDelegate.h"
#include "app/browser/MVDirectoryTreeProvider.h"
#include "platform/MainQueue.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using browserfixtures::BrowserTest;

namespace {

// Notes at each call whether the picker was still visible. wasVisible starts as true, so a false
// value proves that a call came in and that the picker had been hidden by then.
struct Recorder : MVDirectoryPickerControllerDelegate, MVDirectoryTreeProvider {
    void directoryPickerDidPickDirectoryAtURL(MVDirectoryPickerController& picker, const QUrl& url) override {
        picked.append(url);
        wasVisible = picker.isVisible();
    }
    void directoryPickerWasCancelled(MVDirectoryPickerController& picker) override {
        ++cancelled;
        wasVisible = picker.isVisible();
    }
    QList<QUrl> getDirectoryTree() override { return tree; }
    QList<QUrl> tree;
    QList<QUrl> picked;
    int cancelled = 0;
    bool wasVisible = true;
};

class DirectoryPicker : public BrowserTest {
protected:
    QUrl folder(const QString& path) const { return QUrl::fromLocalFile(root_.filePath(path) + '/'); }
    // The folder, delegate, provider and items are set before present(). A QPointer is returned
    // because the picker deletes itself once it is finished, and it then reads as null.
    QPointer<MVDirectoryPickerController> present(const QList<QUrl>& items, bool withProvider = true) {
        auto* picker = new MVDirectoryPickerController(&window_);
        picker->setDirectoryURL(folder("top"));
        picker->setDelegate(recorder_);
        if (withProvider) picker->setProvider(recorder_);
        picker->setSelectedItems(items);
        picker->present();
        return picker;
    }
    QWidget window_;
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(DirectoryPicker, ThePromptSaysWhetherOneItemOrSeveralMove) {
    EXPECT_EQ(MVDirectoryPickerController::promptForSelection(0), QString());
    EXPECT_EQ(MVDirectoryPickerController::promptForSelection(1), "Choose location to add this item to.");
    EXPECT_EQ(MVDirectoryPickerController::promptForSelection(3), "Choose location to add these items to.");
    // Three URLs of which two are equal: two distinct items remain, so the plural holds either
    // way.
    const QPointer<MVDirectoryPickerController> picker = present({folder("top/a"), folder("top/a"), folder("top/b")});
    EXPECT_EQ(picker->promptLabel()->text(), "Choose location to add these items to.");
    EXPECT_EQ(picker->windowTitle(), "top");
    delete picker.data();
}

TEST_F(DirectoryPicker, DeepFoldersStepByTheIndentationWidthUpToHalfTheRowThenByFive) {
    struct Case {
        int level;
        qreal expected;
    };
    // The step is 10 and the row 300 wide, so full steps reach 150 at level 15. Each deeper level
    // adds 5: level 16 gives 155, and level 20 gives 150 + 5 * 5 = 175.
    const Case cases[] = {{0, 0}, {3, 30}, {15, 150}, {16, 155}, {20, 175}};
    for (const Case& c : cases)
        EXPECT_EQ(MVDirectoryPickerControllerCell::calculateIndentation(c.level, 10, 300), c.expected) << c.level;
}

TEST_F(DirectoryPicker, RowsAreTheProvidersFoldersIndentedByTheirDepthBelowTheRoot) {
    recorder_->tree = {folder("top"), folder("top/a"), folder("top/a/b/c")};
    const QPointer<MVDirectoryPickerController> picker = present({folder("top/x")});
    ASSERT_EQ(picker->tableView()->count(), 3);
    EXPECT_EQ(picker->tableView()->item(2)->text(), "c");
    QList<int> levels;
    for (int row = 0; row < 3; ++row)
        levels << picker->tableView()->item(row)->data(MVDirectoryPickerControllerCell::IndentationLevelRole).toInt();
    // "top/a/b/c" is at level 3 although "top/a/b" has no row, so depth comes from the path and
    // not from the row above.
    EXPECT_EQ(levels, QList<int>({0, 1, 3}));
    delete picker.data();

    const QPointer<MVDirectoryPickerController> without = present({folder("top/x")}, false);
    // Without a provider the picker still opens, with no rows.
    EXPECT_EQ(without->tableView()->count(), 0);
    delete without.data();
}

TEST_F(DirectoryPicker, ADelegateHearsOfTheChoiceOrTheCancellationOnlyOnceThePickerHasGone) {
    recorder_->tree = {folder("top"), folder("top/a")};
    window_.show();
    QPointer<MVDirectoryPickerController> picker = present({folder("top/x")});
    QListWidget* table = picker->tableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1)).center());
    // The click has closed the picker, but the report is still waiting in the main queue.
    EXPECT_TRUE(recorder_->picked.isEmpty());
    MainQueue::shared().drain();
    EXPECT_EQ(recorder_->picked, QList<QUrl>{folder("top/a")});
    EXPECT_FALSE(recorder_->wasVisible);
    // Deferred deletes are not carried out by draining the queue, so they are sent here by hand to
    // show that the picker frees itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull());

    picker = present({folder("top/x")});
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    MainQueue::shared().drain();
    EXPECT_EQ(recorder_->cancelled, 1);
    // Still the one pick from the first picker: a cancellation is not reported as a choice as
    // well.
    EXPECT_EQ(recorder_->picked.size(), 1);
}

}  // namespace
