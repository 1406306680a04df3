// The colour editor screen over the real tools and colours library, opened
// for the active tool's colour and from a colour row: editing, the old
// preview, swatch clicks, saving the live colour and the view modes' sizes.
#include "ColorFixtures.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVAreaSlider.h"
#include "app/controls/MVTextField.h"
#include "app/panels/presets/MVColorCollectionCell.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "app/panels/presets/MVColorPreviewView.h"
#include "app/panels/presets/MVColorsCollectionController.h"
#include "app/panels/presets/MVColorsDockController.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "app/panels/presets/MVColorsEditorRootControllerDelegate.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/properties/KivPresetGroup.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Opens the colour editor screen on the paint tool's colour, or from a row bound to another
// object's colour, and checks that an edit reaches that owner and the right reports come back. The
// screen edits the owner's colour object in place, so tests compare pointers as well as values.
// Clicking the old preview or a swatch can change which object the owner holds, and the screen
// must then follow it. Opener stands in as the delegate and logs the reports in order, with
// property changes counted apart so that they can't come between the entries a test compares.
struct Opener : MVColorsEditorRootControllerDelegate {
    void colorEditorChanged(const std::shared_ptr<KivColorPresetItem>& c) override { record("changed", c); }
    void colorEditorDidClose() override { calls.push_back("closed"); }
    void colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& c) override { record("object", c); }
    void colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>&) override { ++propertyChanges; }
    void record(const char* what, const std::shared_ptr<KivColorPresetItem>& c) {
        calls.push_back(what);
        last = c;
    }
    std::vector<std::string> calls;
    // The colour of the latest "changed" or "object" report; "closed" carries none and leaves it
    // alone.
    std::shared_ptr<KivColorPresetItem> last;
    int propertyChanges = 0;
};

class MVColorEditorRootControllerTest : public colorfixtures::ColorTest {
protected:
    // The tool's colour is set before a screen opens, so 336699 is both the colour edited and the
    // one the old preview must remember.
    void SetUp() override {
        ColorTest::SetUp();
        MVSettings::setInteger(MVColorEditorController::Editor, MVSettingColorEditorViewKey);
        paint->setColor(KivColorPresetItem::colorWithRed(0.2, 0.4, 0.6));
    }
    // Opens the application's own screen on the active tool's colour.
    MVColorEditorRootController* openStandalone() {
        // The delegate and the colour are in place before the panel is presented. Closing only
        // hides the screen, so a test can present the same one again, without a second setColor,
        // and find the old preview renewed.
        auto* root = new MVColorEditorRootController(&window);
        root->setDelegate(&opener);
        root->setStandalone(true);
        root->setColor(colorOf(*paint));
        app->presentPanel(root, nullptr);
        return root;
    }
    static QString hexOf(const std::shared_ptr<KivColorPresetItem>& colour) {
        // A null colour gives an empty text, so a failed cast at the caller becomes a failed
        // comparison and not a crash.
        return colour ? MVColorEditorController::hexString(*colour) : QString();
    }
    Opener opener;
};

TEST_F(MVColorEditorRootControllerTest, TouchingTheOldPreviewGivesTheToolItsOpeningColourBackAndReopeningShowsTheNewOne) {
    MVColorEditorRootController* root = openStandalone();
    ASSERT_TRUE(root->isVisible());
    EXPECT_EQ(root->color(), paint->color());  // edited in place
    EXPECT_EQ(hexOf(root->oldPreviewImageView()->color()), QStringLiteral("336699"));

    // The typed colour goes into the object that the tool holds, so the tool has it without any
    // confirming step.
    typeHex(root->colorEditorController(), QStringLiteral("ff8000"));
    EXPECT_EQ(hexOf(colorOf(*paint)), QStringLiteral("ff8000"));
    EXPECT_EQ(root->previewImageView()->palette().color(QPalette::Window).rgb(), qRgb(255, 128, 0));
    EXPECT_GT(opener.propertyChanges, 0);

    // The tool may hold another object after this, so the checks compare the screen with
    // paint->color() afresh and don't reuse an earlier pointer.
    QTest::mouseClick(root->oldPreviewImageView(), Qt::LeftButton, {}, {5, 5});
    // The tool paints with the opening colour again, and the screen edits what the tool holds.
    EXPECT_EQ(hexOf(colorOf(*paint)), QStringLiteral("336699"));
    EXPECT_EQ(root->color(), paint->color());
    EXPECT_EQ(root->colorEditorController()->hexTextField()->text(), QStringLiteral("336699"));
    // Guards back(), which must not be called on an empty vector.
    ASSERT_FALSE(opener.calls.empty());
    EXPECT_EQ(opener.calls.back(), "object");
    EXPECT_EQ(opener.last, paint->color());

    typeHex(root->colorEditorController(), QStringLiteral("00ff00"));
    // Closing reports the final colour first and the closing second, so a delegate still hears of
    // the colour before it is told that the screen is gone.
    root->colorEditorController()->doneAction();
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ((std::vector<std::string>(opener.calls.end() - 2, opener.calls.end())),
              (std::vector<std::string>{"changed", "closed"}));
    // Opened again without a new colour: the old preview takes the 00ff00 that the last round
    // ended with, not the first 336699.
    app->presentPanel(root, nullptr);
    EXPECT_EQ(hexOf(root->oldPreviewImageView()->color()), QStringLiteral("00ff00"));
}

TEST_F(MVColorEditorRootControllerTest, InModeOneTheSquareDragRecoloursTheToolItEdits) {
    MVColorEditorRootController* root = openStandalone();
    MVColorEditorController* editor = root->colorEditorController();
    editor->slidersModeRGBAction(1);
    MVAreaSlider* square = editor->squareSlider();
    const QRectF p = square->pictureRect();
    // The press in the middle comes first and the move ends at the bottom left corner, which is
    // the value (0, 0). Green is on the strip in this mode and keeps its 102, from 0.4 times 255.
    QTest::mousePress(square, Qt::LeftButton, {}, p.center().toPoint());
    QTest::mouseMove(square, p.bottomLeft().toPoint());
    QTest::mouseRelease(square, Qt::LeftButton, {}, p.bottomLeft().toPoint());
    // Blue across and red up went to 0; green is the tool's as before.
    const auto colour = colorOf(*paint);
    EXPECT_EQ(byte(*colour, "red"), 0);
    EXPECT_EQ(byte(*colour, "green"), 102);
    EXPECT_EQ(byte(*colour, "blue"), 0);
}

TEST_F(MVColorEditorRootControllerTest, ASwatchClickColoursTheToolsAndIsSelectedEvenWhenAGestureRefusesIt) {
    MVColorEditorRootController* root = openStandalone();
    MVColorsCollectionController* swatches = root->presetViewerController();
    // The test reaches for items 3 and 2, so there must be at least four swatches.
    ASSERT_GT(swatches->cells().size(), 3u);
    MVColorCollectionCell* cell = swatches->cellForItem(3);
    const auto swatch = std::dynamic_pointer_cast<KivColorPresetItem>(cell->presetItem());
    QTest::mouseClick(cell, Qt::LeftButton, {}, {10, 10});
    // The tool's colour need only equal the swatch, but the screen and the tool must share one
    // object, or later edits would miss the tool.
    EXPECT_TRUE(colorOf(*paint)->isEqualToColor(*swatch));
    EXPECT_EQ(root->color(), paint->color());
    EXPECT_EQ(opener.calls.back(), "object");

    // Kept as a pointer, so the check below also notices a replacement by an equal colour.
    const auto before = paint->color();
    MVColorCollectionCell* other = swatches->cellForItem(2);
    // While a tool gesture runs the tool refuses a new colour, yet the group still marks the
    // clicked swatch as selected. The manager is shared by the whole process, so the gesture is
    // ended before the checks; left open, it would reach into later tests.
    KivProcessingManager::sharedInstance().toolGestureStarted();
    QTest::mouseClick(other, Qt::LeftButton, {}, {10, 10});
    KivProcessingManager::sharedInstance().toolGestureEnded();
    EXPECT_EQ(paint->color(), before);
    EXPECT_TRUE(colors()->currentGroup()->isItemSelected(*other->presetItem()));
}

TEST_F(MVColorEditorRootControllerTest, TheLiveColourDroppedOnTheSwatchesIsSavedThere) {
    MVColorEditorRootController* root = openStandalone();
    const auto group = colors()->currentGroup();
    const auto count = group->items().size();
    MVColorPreviewView* live = root->previewImageView();
    MVColorsCollectionController* swatches = root->presetViewerController();
    // dropColor takes a global position and decides by it whether the swatches were hit. This
    // point lies on the preview itself, so nothing may be added.
    root->dropColor(live->color(), live->mapToGlobal(QPoint(5, 5)));  // not over the swatches
    EXPECT_EQ(group->items().size(), count);
    root->dropColor(live->color(), swatches->viewport()->mapToGlobal(QPoint(5, 5)));
    ASSERT_EQ(group->items().size(), count + 1);
    // The saved colour is added at the end and is equal to the live one without being the same
    // object, so editing on does not change the new swatch.
    EXPECT_TRUE(std::dynamic_pointer_cast<KivColorPresetItem>(group->items().back())->isEqualToColor(*root->color()));
    EXPECT_NE(group->items().back(), root->color());
}

TEST_F(MVColorEditorRootControllerTest, TheViewModesSizeTheSwatchesAndEnableTheValueSliders) {
    MVColorEditorRootController* root = openStandalone();
    // The heights below are sums for the panel at its opening height, so a different one stops the
    // test here.
    ASSERT_EQ(root->height(), MVColorEditorRootController::PanelHeight);
    root->showValues();
    // Comes to 156, the height that the editor view must give again further down.
    EXPECT_EQ(root->presetViewerController()->height(), 684 - 390 - 44 - 50 - 44);
    EXPECT_FALSE(root->canShowInfo());
    root->showThumbnailsOnly();
    // Comes to 594: without the editor the swatches take up its room.
    EXPECT_EQ(root->presetViewerController()->height(), 684 - 90);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingColorEditorViewKey), 0);
    EXPECT_EQ(root->colorEditorController()->height(), 0);  // the editor shrinks to its bar
    // The way back from the thumbnails: the mode goes into the setting, the swatches shrink from
    // 594 to 156, the editor regains its height, and the square has a picture again.
    root->colorEditorController()->modeAction(2);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingColorEditorViewKey), 2);
    EXPECT_EQ(root->presetViewerController()->height(), 684 - 390 - 44 - 50 - 44);
    EXPECT_GT(root->colorEditorController()->height(), 300);
    EXPECT_TRUE(root->canShowInfo());
    EXPECT_FALSE(root->colorEditorController()->squareSlider()->backgroundImage().isNull());
}

TEST_F(MVColorEditorRootControllerTest, AColourRowEditsItsOwnColourAndTakesWhatTheScreenEndsWith) {
    // The gradient editor's row of its active stop's colour.
    const auto owner = KivGradientPresetItem::defaultGradient();
    const auto fill = KivColorPresetItem::colorWithRed(1, 0, 0);
    // The row knows its colour only through this holder and key, so the colour must be stored
    // under the key that setObject is given below.
    owner->properties()->setObject(fill, QStringLiteral("activeHandleColorItem"));
    MVColorPresetCell cell(QStringLiteral("Color"), &window);
    cell.setObject(owner->properties(), QStringLiteral("activeHandleColorItem"));
    cell.resize(400, 50);
    cell.show();
    // The swatch has painted the bound colour before any editor is opened; the same pixel is
    // compared again after the edit.
    EXPECT_EQ(cell.swatch()->pixmap().toImage().pixelColor(10, 10).rgb(), qRgb(255, 0, 0));

    // The row makes its own screen, which is not standalone, so edits go to the row's object and
    // not to the active tool.
    cell.showColorEditor();
    MVColorEditorRootController* root = cell.editorRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->standalone());
    EXPECT_EQ(root->color(), fill);  // the row's very colour
    typeHex(root->colorEditorController(), QStringLiteral("0000ff"));
    // The same object is edited, so `fill` has the new colour at once and the row repaints its
    // swatch from it.
    EXPECT_EQ(hexOf(fill), QStringLiteral("0000ff"));
    EXPECT_EQ(cell.swatch()->pixmap().toImage().pixelColor(10, 10).rgb(), qRgb(0, 0, 255));
    // The tool is not touched from a row.
    EXPECT_EQ(hexOf(colorOf(*paint)), QStringLiteral("336699"));

    QTest::mouseClick(root->oldPreviewImageView(), Qt::LeftButton, {}, {5, 5});
    // Read from the owner again, because going back to the opening colour may put another object
    // under the key. Whichever it is, the screen must be editing that one.
    const auto restored = std::dynamic_pointer_cast<KivColorPresetItem>(
        owner->properties()->objectNamed(QStringLiteral("activeHandleColorItem")));
    EXPECT_EQ(hexOf(restored), QStringLiteral("ff0000"));
    EXPECT_EQ(restored, root->color());
}

}  // namespace

namespace {

TEST_F(MVColorEditorRootControllerTest, TheSaveHintSpansTheRowAndHidesItselfAfterFiveSeconds) {
    MVColorEditorRootController* root = openStandalone();
    MVColorPreviewView* live = root->previewImageView();
    live->showInfo();
    QLabel* hint = live->infoLabel();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Drag down to save"));
    // The hint is as wide as the row that holds the preview, not just the preview.
    EXPECT_EQ(hint->width(), live->parentWidget()->width());
    // Steps to 4.9 and then 5.1 seconds, one on each side of the limit. The clock is moved by
    // hand, so the test doesn't wait.
    MediaClock::advance(4.9);
    EXPECT_TRUE(hint->isVisible());
    MediaClock::advance(0.2);
    EXPECT_FALSE(hint->isVisible());
    live->showInfo();
    // Hiding by hand must also cancel the hint's timer: a forgotten one would still be counted as
    // pending below, and could cut short a hint shown later.
    live->hideInfo();
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
}

}  // namespace

namespace {

// The screen's groups bar makes, copies and switches colour groups, and the
// colour column beside the canvas follows whatever group is current.
TEST_F(MVColorEditorRootControllerTest, TheGroupsBarSwitchesTheColourGroupAndTheColumnFollows) {
    // The column is never told of a switch by this test; it has to notice the library's current
    // group by itself.
    MVColorsDockController column(&window);
    column.setGeometry(0, 0, 80, 600);
    column.show();
    // Its swatches come on the next turn.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(column.collectionController()->cells().size(),
              static_cast<std::size_t>(colors()->currentGroup()->countInSection(0)));
    MVColorEditorRootController* root = openStandalone();
    ASSERT_TRUE(root->groupsButton()->isVisible());
    // Taken from the original group before it is copied, so the last checks also prove that the
    // copy holds as many colours. It must be above 0, or the empty group would look no different.
    const auto count = colors()->currentGroup()->countInSection(0);
    ASSERT_GT(count, 0);
    // Picks an entry of the options menu by its title and closes the menu again. A title that
    // isn't there returns false, so the ASSERT around the call stops the test before it goes on
    // with the wrong group.
    const auto choose = [root](const QString& title) {
        QMenu* sheet = root->groupOptionsTapped(root->groupOptionsButton());
        QAction* found = nullptr;
        for (QAction* action : sheet->actions())
            if (action->text() == title) found = action;
        if (found) found->trigger();
        sheet->close();
        return found != nullptr;
    };

    // A copy of the group, then an empty group: the screen and the column follow each.
    ASSERT_TRUE(choose(QStringLiteral("Duplicate Group")));
    // The copy is already current once its menu entry has run, so the stored ident is the copy's.
    // It is noted now because the next step makes another group current.
    const QString copy = colors()->storedIdent();
    const QString copyTitle = root->groupsButton()->text();
    EXPECT_TRUE(copyTitle.startsWith(QStringLiteral("Group: "))) << copyTitle.toStdString();
    ASSERT_TRUE(choose(QStringLiteral("Create Empty Group")));
    EXPECT_NE(root->groupsButton()->text(), copyTitle);
    EXPECT_TRUE(root->presetViewerController()->cells().empty());
    EXPECT_TRUE(column.collectionController()->cells().empty());

    // Back to the copy through the groups list.
    root->groupsButtonTapped(root->groupsButton());
    ASSERT_TRUE(root->groupsList());
    MVArrayTableController* list = root->groupsList()->rootChooser();
    // The row is looked up by ident and not by a fixed place, as the sections and their order
    // belong to the list. It stays empty if no row matches, which the ASSERT below catches.
    std::optional<std::pair<int, int>> path;
    for (int section = 0; section < list->numberOfSections(); ++section)
        for (int row = 0; row < list->numberOfRowsInSection(section); ++row)
            if (list->itemAtIndexPath(section, row).value(QStringLiteral("uniqId")).toString() == copy)
                path = std::pair{section, row};
    ASSERT_TRUE(path.has_value());
    list->didSelectRowAtIndexPath(path->first, path->second);
    // A slow library switches on the next turn, behind its indicator.
    MainQueue::shared().drain();
    EXPECT_EQ(root->groupsButton()->text(), copyTitle);
    EXPECT_EQ(root->presetViewerController()->cells().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(column.collectionController()->cells().size(), static_cast<std::size_t>(count));
}

// The groups list opened with the mouse lies below the screen's bar: none of
// the bar's buttons is covered, and the list takes the rest of the screen.
// The window is kept as "ColorGroupsList.window.png" beside the test's log.
TEST_F(MVColorEditorRootControllerTest, TheGroupsListLeavesTheScreensBarUncovered) {
    MVColorEditorRootController* root = openStandalone();
    // Sizes and positions are compared here, so the window must be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    QWidget* bar = root->screenBar();
    ASSERT_TRUE(bar && bar->isVisible());
    QTest::mouseClick(root->groupsButton(), Qt::LeftButton);
    // Lets the events that the click left behind run, so the list has its place before it is
    // measured.
    QApplication::processEvents();
    ASSERT_TRUE(root->groupsList() && root->groupsList()->isVisible());
    const QRect list = root->groupsList()->geometry();
    // geometry() is given in the parent's coordinates and the bar is mapped into the screen's, so
    // the two can be compared as long as the list is a direct child of the screen.
    const QRect barArea(bar->mapTo(root, QPoint(0, 0)), bar->size());
    EXPECT_FALSE(list.intersects(barArea));
    // The search goes down through nested widgets too. Hidden ones are skipped because they can't
    // be covered, and the message names the button that is.
    for (const QWidget* button : bar->findChildren<QWidget*>()) {
        if (!button->isVisible()) continue;
        EXPECT_FALSE(list.intersects(QRect(button->mapTo(root, QPoint(0, 0)), button->size())))
            << button->objectName().toStdString();
    }
    // QRect::bottom() is the last row inside the rectangle: a bar of 44 rows from 0 ends at 43,
    // and the list must start at 44, with no gap and no overlap.
    EXPECT_EQ(list.top(), barArea.bottom() + 1);
    EXPECT_EQ(list.bottom(), root->rect().bottom());
    EXPECT_EQ(list.width(), root->width());
    const QString kept = QStringLiteral("ColorGroupsList.window.png");
    // Removed first, so a failed save can't leave an older picture that looks like this run's. The
    // result is ignored, as there may be no earlier file.
    QFile::remove(kept);
    EXPECT_TRUE(window.grab().save(kept));
}

}  // namespace
