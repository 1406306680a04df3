// The gradient editor screen on real gradients: its view modes and the
// preview's name, the group sheet's midpoint entry, the preview following a
// colour the gradient holds, the gradients below it, and the gradient row
// that opens it.
#include "GradientFixtures.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVGradientEditorController.h"
#include "app/panels/presets/MVGradientEditorRootController.h"
#include "app/panels/presets/MVGradientPresetCell.h"
#include "app/panels/presets/MVGradientPreviewView.h"
#include "app/panels/presets/MVGradientsEditorRootControllerDelegate.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/tools/KivGradientFillTool.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

// Tests the gradient editor screen in its two forms: opened from a row it edits the very gradient
// it was given and reports to a delegate, and standalone it edits the active tool's current
// gradient. open() builds a screen and presents it through the application object, and the tests
// then act on its parts or on the gradient and look for the change elsewhere. The preview, the
// colour track, the delegate, the row's swatch and the library group are the places looked at. A
// gradient passes between library and editor as a copy, so many checks compare pointers and not
// contents.
const QString kGradient = QStringLiteral("gradient");

// Allows two steps per channel for rounding in the drawing; alpha is not compared.
bool near(QRgb actual, QRgb expected) {
    return std::abs(qRed(actual) - qRed(expected)) <= 2 && std::abs(qGreen(actual) - qGreen(expected)) <= 2 &&
           std::abs(qBlue(actual) - qBlue(expected)) <= 2;
}

// Keeps the named calls in order, so a test can demand exactly one call of a kind. Property
// changes are only counted, since a single edit may send several, and they leave the last gradient
// untouched.
struct Opener : MVGradientsEditorRootControllerDelegate {
    void gradientEditorChanged(const std::shared_ptr<KivGradientPresetItem>& g) override { record("changed", g); }
    void gradientEditorDidClose() override { calls.push_back("closed"); }
    void gradientObjectChanged(const std::shared_ptr<KivGradientPresetItem>& g) override { record("object", g); }
    void gradientPropertyChanged(const std::shared_ptr<KivGradientPresetItem>&) override { ++propertyChanges; }
    void record(const char* what, const std::shared_ptr<KivGradientPresetItem>& g) {
        calls.push_back(what);
        last = g;
    }
    std::vector<std::string> calls;
    std::shared_ptr<KivGradientPresetItem> last;
    int propertyChanges = 0;
};

class MVGradientEditorRootControllerTest : public gradientfixtures::GradientTest {
protected:
    // The delegate is attached after the gradient, so setting the first gradient cannot appear
    // among the recorded calls. The window is the parent, and the caller gets a pointer it must
    // not delete.
    MVGradientEditorRootController* open(const std::shared_ptr<KivGradientPresetItem>& edited, bool standalone) {
        auto* root = new MVGradientEditorRootController(&window);
        root->setStandalone(standalone);
        root->setGradient(edited);
        root->setDelegate(&opener);
        app->presentPanel(root, nullptr);
        return root;
    }
    // Returns null when no entry has the text, which the tests also use to show that an entry is
    // absent.
    static QAction* entry(QMenu* sheet, const QString& text) {
        for (QAction* action : sheet->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // The manager hands out the general container type; the cast gives null if another kind is
    // registered.
    static std::shared_ptr<KivGradientsPresetContainer> gradients() {
        return std::dynamic_pointer_cast<KivGradientsPresetContainer>(
            KivPresetManager::sharedInstance()->gradientsContainer());
    }
    Opener opener;
};

TEST_F(MVGradientEditorRootControllerTest, InThumbnailsOnlyThePreviewShowsTheNameAndTheGradientsFillTheScreen) {
    const auto gradient = makeGradient({{0, {1, 0, 0}}, {1, {0, 0, 1}}}, {{0, 1}});
    // The name has to be there before the screen opens, as the preview's label is compared with
    // it.
    gradient->setNameQuiet(QStringLiteral("Red to Blue"));
    MVGradientEditorRootController* root = open(gradient, false);
    // The heights below are worked out from the panel's full height of 684, so the size is fixed
    // first.
    root->resize(MVGradientEditorRootController::PanelWidth, MVGradientEditorRootController::PanelHeight);
    root->showThumbnailsOnly();
    EXPECT_EQ(MVSettings::integerForKey(MVSettingGradientEditorViewKey), 0);
    EXPECT_TRUE(root->previewImageView()->nameLabel()->isVisible());
    EXPECT_EQ(root->previewImageView()->nameLabel()->text(), QStringLiteral("Red to Blue"));
    // In this mode everything below the topmost 100 goes to the gradients: 584.
    EXPECT_EQ(root->bottomView()->height(), 684 - 100);
    // Sent to the inner editor, yet the outer screen must answer: the label goes and the lower
    // area shrinks to 684 - 407 - 44 - 50 = 183.
    root->gradientEditorController()->modeAction(MVGradientEditorController::Editor);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingGradientEditorViewKey), 1);
    EXPECT_FALSE(root->previewImageView()->nameLabel()->isVisible());
    EXPECT_EQ(root->bottomView()->height(), 684 - 407 - 44 - 50);
    EXPECT_GT(root->gradientEditorController()->height(), 200);
}

TEST_F(MVGradientEditorRootControllerTest, TheGroupSheetHidesAndShowsTheMidpointsAtOnce) {
    MVGradientEditorRootController* root =
        open(makeGradient({{0, {1, 0, 0}}, {0.5, {0, 1, 0}}, {1, {0, 0, 1}}}, {{0, 1}}), false);
    MVGradientEditorController* editor = root->gradientEditorController();
    MVMultiSlider* colors = editor->colorMultiSlider();
    QTest::mouseClick(colors, Qt::LeftButton, {}, pointOf(*colors, 0.5));
    // Three stops and the two midpoints of the selected one. This is the count that hiding must
    // bring down to three.
    ASSERT_EQ(colors->handles().size(), 5u);

    // The sheet is built for the setting as it is now and offers one of the two entries, so it has
    // to be asked for again after a change.
    QMenu* sheet = root->groupOptionsTapped(root->groupOptionsButton());
    ASSERT_NE(entry(sheet, QStringLiteral("Hide Midpoints")), nullptr);
    EXPECT_EQ(entry(sheet, QStringLiteral("Show Midpoints")), nullptr);
    entry(sheet, QStringLiteral("Hide Midpoints"))->trigger();
    sheet->close();
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingShowMidPointsInGradientEditor));
    // The open editor follows at once, without the gradient being set again.
    EXPECT_EQ(colors->handles().size(), 3u);

    // Hiding clears the selection, and midpoints belong to a selected stop, so one is selected
    // before they are shown again.
    QTest::mouseClick(colors, Qt::LeftButton, {}, pointOf(*colors, 0.5));
    sheet = root->groupOptionsTapped(root->groupOptionsButton());
    ASSERT_NE(entry(sheet, QStringLiteral("Show Midpoints")), nullptr);
    entry(sheet, QStringLiteral("Show Midpoints"))->trigger();
    sheet->close();
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingShowMidPointsInGradientEditor));
    EXPECT_EQ(colors->handles().size(), 5u);
}

TEST_F(MVGradientEditorRootControllerTest, ChangingAColourTheGradientHoldsRepaintsThePreviewAndTheColourTrack) {
    MVSettings::setInteger(MVGradientEditorController::Editor, MVSettingGradientEditorViewKey);
    const auto gradient = makeGradient({{0, {1, 0, 0}}, {0.5, {0, 1, 0}, 0.3f}, {1, {0, 0, 1}}}, {{0, 1}});
    MVGradientEditorRootController* root = open(gradient, false);
    MVGradientPreviewView* preview = root->previewImageView();
    const auto green = gradient->colorStops()[1]->colorItem();
    // Three separate changes made on the colour item itself, turning green into magenta without
    // going through the editor. The screen can learn of them only by watching the colours its
    // gradient holds.
    green->properties()->setFloat(1, QStringLiteral("red"));
    green->properties()->setFloat(0, QStringLiteral("green"));
    green->properties()->setFloat(1, QStringLiteral("blue"));
    const QImage shown = preview->grab().toImage();
    // With equal widths one image column is one point of the preview, which comparing it with the
    // ramp relies on.
    ASSERT_EQ(shown.width(), preview->width());
    // The middle row keeps clear of the upper and lower edges.
    expectRowMatchesRamp(shown, shown.height() / 2, *gradient);
    expectRowMatchesRamp(root->gradientEditorController()->colorMultiSlider()->backgroundImage(), 0, *gradient);
    EXPECT_GT(opener.propertyChanges, 0);
}

TEST_F(MVGradientEditorRootControllerTest, AGradientPickedBelowIsCopiedIntoARowsScreenAndGoesIntoTheToolStandalone) {
    const auto group = gradients()->currentGroup();
    ASSERT_NE(group, nullptr);
    // One gradient is picked for each of the two forms of the screen.
    ASSERT_GE(group->items().size(), 2);
    const auto first = std::dynamic_pointer_cast<KivGradientPresetItem>(group->itemAtIndex(0));
    const auto second = std::dynamic_pointer_cast<KivGradientPresetItem>(group->itemAtIndex(1));
    ASSERT_NE(first, nullptr);

    MVGradientEditorRootController* row = open(makeGradient({{0, {1, 0, 0}}}, {{0, 1}}), false);
    // Calls the delegate method the grid would call, so the gradient need not be scrolled into
    // view.
    row->didTapPresetItem(first);
    // A different object with as many stops: a copy, so later edits leave the library's gradient
    // alone. The editor and the preview below must have moved to that same copy.
    EXPECT_NE(row->gradient(), first);
    EXPECT_EQ(row->gradient()->colorStops().size(), first->colorStops().size());
    EXPECT_EQ(row->gradientEditorController()->gradient(), row->gradient());
    EXPECT_EQ(row->previewImageView()->gradient(), row->gradient());
    // One pick makes one call, and it is the call for a replaced gradient, not for a changed one.
    EXPECT_EQ(opener.calls, (std::vector<std::string>{"object"}));
    EXPECT_EQ(opener.last, row->gradient());

    // The current gradient is that of the active tool, so the tool comes first and the screen is
    // opened on what it holds.
    const auto fill = activate(QStringLiteral("KivGradientFillTool"));
    ASSERT_NE(fill, nullptr);
    MVGradientEditorRootController* standalone = open(gradients()->currentGradient(), true);
    // isVisibleTo() asks whether the button would show if the screen did, so the answer does not
    // hang on the window.
    EXPECT_FALSE(standalone->gradientEditorController()->closeButton()->isVisibleTo(standalone));
    standalone->didTapPresetItem(second);
    // The pick goes to the tool as a copy and the screen follows the tool, while the mark in the
    // library stays on the original.
    EXPECT_EQ(standalone->gradient(), gradients()->currentGradient());
    EXPECT_NE(standalone->gradient(), second);
    EXPECT_EQ(group->selectedItemForActiveTool(), second);
}

// A mouse event sent straight to a widget, the left button held until released.
void send(QWidget* widget, QEvent::Type type, QPoint at) {
    // In Qt a release no longer lists the released button among those held, and a move names no
    // button as its cause. Drag code reads both, so they are set as a real mouse would.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    // sendEvent() returns after delivery, so the event can live on the stack and the results can
    // be checked right away.
    QApplication::sendEvent(widget, &event);
}

TEST_F(MVGradientEditorRootControllerTest, ThePreviewDraggedDownOntoTheGradientsAndTheAddButtonKeepCopiesInTheGroup) {
    MVSettings::setInteger(MVGradientEditorController::Editor, MVSettingGradientEditorViewKey);
    const auto gradient = makeGradient({{0, {1, 0, 0}}, {0.3, {0, 1, 0}}, {1, {0, 0, 1}}}, {{0, 1}});
    MVGradientEditorRootController* root = open(gradient, false);
    // Lets the layout settle, because cell frames and global positions are read next.
    QApplication::processEvents();
    const auto group = gradients()->currentGroup();
    const auto count = group->items().size();
    auto* grid = root->presetViewerController()->collectionView();
    // Held over the gap before the first gradient: the floating copy rides 20 points above the pointer.
    const QRect first = grid->cellFrameAt(0);
    // A tenth into the first cell at mid-height, near enough to its left edge to count as the
    // place before it.
    const QPoint gap = grid->viewport()->mapToGlobal(QPoint(first.x() + first.width() / 10, first.center().y()));
    MVGradientPreviewView* preview = root->previewImageView();
    send(preview, QEvent::MouseButtonPress, QPoint(100, 25));
    // A drag starts only after the button has been held for this long. Moving the clock stands in
    // for the wait; without it the next move would not drag.
    MediaClock::advance(MVDragAndDropViewController::MinimumPressDuration);
    ASSERT_TRUE(root->isDragging());
    // Aimed 20 points lower, so that the floating copy itself and not the pointer lies over the
    // gap.
    send(preview, QEvent::MouseMove, preview->mapFromGlobal(gap) + QPoint(0, 20));
    send(preview, QEvent::MouseButtonRelease, preview->mapFromGlobal(gap) + QPoint(0, 20));
    ASSERT_EQ(group->items().size(), count + 1);
    // Index 0, since it was dropped before what used to be the first gradient.
    const auto saved = std::dynamic_pointer_cast<KivGradientPresetItem>(group->itemAtIndex(0));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->colorStops().size(), 3u);
    EXPECT_FLOAT_EQ(saved->colorStops()[1]->position(), 0.3f);

    // Add New Gradient keeps a copy too, apart from the gradient under edit.
    root->gradientEditorController()->addCurrent();
    ASSERT_EQ(group->items().size(), count + 2);
    // Both additions are copies; if the group held the edited object, further edits would change
    // the library.
    for (const auto& item : group->items()) EXPECT_NE(item, gradient);
}

TEST_F(MVGradientEditorRootControllerTest, TheApplicationOpensOneStandaloneScreenOnTheActiveToolsGradient) {
    app->showGradientController(nullptr);  // no presenter yet: nothing
    EXPECT_EQ(app->presentedPanel(), nullptr);
    // The application object knows no gradient screen by itself; this gives it the one to open.
    MVGradientEditorRootController::installStandalonePresenter(*app);
    ASSERT_NE(activate(QStringLiteral("KivGradientFillTool")), nullptr);
    app->showGradientController(gradients()->currentGradient());
    auto* root = dynamic_cast<MVGradientEditorRootController*>(app->presentedPanel());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->standalone());
    EXPECT_EQ(root->gradient(), gradients()->currentGradient());
    EXPECT_TRUE(root->isVisible());
    root->gradientEditorController()->doneAction();
    // Done hides the screen and does not destroy it, so the next call brings back the same object.
    EXPECT_FALSE(root->isVisible());
    app->showGradientController(gradients()->currentGradient());
    EXPECT_EQ(app->presentedPanel(), root);
}

TEST_F(MVGradientEditorRootControllerTest, AGradientRowEditsItsOwnGradientAndShowsItsEdits) {
    // The gradient fill's row of its gradient.
    const auto fill = activate(QStringLiteral("KivGradientFillTool"));
    ASSERT_NE(fill, nullptr);
    const auto gradient = makeGradient({{0, {1, 0, 0}}, {1, {0, 0, 1}}}, {{0, 1}});
    // Put into the tool before the row is configured, so the row finds this gradient under the
    // property.
    fill->properties()->setObject(gradient, kGradient);
    MVGradientPresetCell cell(&window);
    cell.configureFromProperty({kGradient, fill->properties()});
    cell.resize(400, 50);
    cell.show();
    // The swatch's left edge, 1/41 of the way to blue.
    const auto swatchAt = [&cell](int x) { return cell.swatch()->pixmap().toImage().pixel(x, 21); };
    // 1/41 of the way from red to blue: 255 * 40 / 41 = 249 for red and 255 / 41 = 6 for blue.
    EXPECT_TRUE(near(swatchAt(1), qRgb(249, 0, 6))) << std::hex << swatchAt(1);
    cell.setEnabled(false);
    EXPECT_FALSE(cell.swatch()->isVisible());
    cell.setEnabled(true);
    EXPECT_TRUE(cell.swatch()->isVisible());

    cell.showGradientEditor();
    MVGradientEditorRootController* root = cell.gradientsController();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->standalone());
    EXPECT_EQ(root->gradient(), gradient);  // the row's very gradient
    // Recolouring the first stop from the screen shows in the row at once.
    MVMultiSlider* colors = root->gradientEditorController()->colorMultiSlider();
    // Selects the first stop, the one recoloured next through its colour item.
    QTest::mouseClick(colors, Qt::LeftButton, {}, pointOf(*colors, 0));
    gradient->colorStops()[0]->colorItem()->properties()->setFloat(1, QStringLiteral("green"));
    // The first stop is yellow now, so green fades towards blue exactly as red does and also reads
    // 249.
    EXPECT_TRUE(near(swatchAt(1), qRgb(249, 249, 6))) << std::hex << swatchAt(1);

    root->gradientEditorController()->doneAction();
    // Closing the screen leaves the tool with the object it had, not with a copy.
    EXPECT_EQ(fill->properties()->objectNamed(kGradient), gradient);
}

}  // namespace

TEST_F(MVGradientEditorRootControllerTest, AGradientFillToolWithoutAGradientOpensTheEditorOnACopyOfTheLibrarys) {
    MVGradientEditorRootController::installStandalonePresenter(*app);
    const auto tool = activate(QStringLiteral("KivGradientFillTool"));
    ASSERT_NE(tool, nullptr);
    // Takes away the gradient the tool came with, so there is nothing for the screen to edit yet.
    tool->setGradient(nullptr);
    ASSERT_EQ(gradients()->currentGradient(), nullptr);
    const auto group = gradients()->currentGroup();
    ASSERT_GT(group->countInSection(0), 2);
    const auto chosen = group->itemAtIndex(2, 0);
    // The library's selected gradient is the one to be copied. The third is chosen, so that
    // falling back to the first would be noticed.
    group->selectItem(chosen);

    // Null leaves it to the screen's presenter to find a gradient.
    app->showGradientController(nullptr);
    auto* root = dynamic_cast<MVGradientEditorRootController*>(app->presentedPanel());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isVisible());
    const auto held = gradients()->currentGradient();
    ASSERT_NE(held, nullptr);
    // The tool is given a copy bearing the same name, and the screen edits what the tool now
    // holds, so the library's gradient is not touched.
    EXPECT_NE(held, chosen);
    EXPECT_EQ(held->name(), chosen->name());
    EXPECT_EQ(root->gradient(), held);
}
