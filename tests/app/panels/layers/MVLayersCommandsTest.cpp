// The layers panel's commands by mouse against a real document: the toolbar's
// add and delete, the group, mask and merge sheets and the lock and mask
// sheet; each one undo step that undo takes back to the same tree and the
// same composite.
#include "LayersPanelFixture.h"

#include "app/controls/MVArrayTableController.h"
#include "app/panels/layers/MVLayerActionSheet.h"
#include "app/panels/layers/MVLayerLockImageView.h"
#include "app/panels/layers/MVLayerLockMaskButton.h"
#include "app/panels/layers/MVLayerPreviewImageView.h"
#include "app/shell/MVAppController.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/document/KivGroupMerger.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <QToolButton>

namespace {

const Color kRed = Color::colorWithRed(0.8, 0.1, 0.1, 1.0);
const Color kGreen = Color::colorWithRed(0.1, 0.7, 0.2, 1.0);
// Blue and grey are translucent, so what lies under them shows through and a change of order or a
// wrong merge alters the composite.
const Color kBlue = Color::colorWithRed(0.2, 0.3, 0.9, 0.6);
const Color kGrey = Color::colorWithRed(0.5, 0.5, 0.5, 0.5);

// The fixture drives the panel's real buttons and sheets over a small document and reads the
// result in three ways: tree() from the document, rows() from the list, and picture() from the
// composite. The table-driven tests call buildStack, show and selectOnly in that order, then click
// a button and choose entries by title. Setup changes are kept out of the undo history, because
// the tests prove "one step" by finding nothing left to undo after a single undo.
class MVLayersCommandsTest : public LayersPanelTest {
protected:
    // Bottom first: A, G {B, C}, D; each painted over its own part of the
    // canvas, so that every change of the tree shows in the composite.
    void buildStack() {
        // The rectangles overlap on purpose: C covers x 2 to 14 and y 8 to 14, which crosses B at
        // x 4 to 14 and y 4 to 14, and both cross A below and D above.
        addToRoot({painted("A", CGRectMake(0, 0, 12, 12), kRed),
                   group("G", {painted("B", CGRectMake(4, 4, 10, 10), kGreen),
                               painted("C", CGRectMake(2, 8, 12, 6), kBlue)}),
                   painted("D", CGRectMake(6, 0, 10, 9), kGrey)});
        // Building the stack is not the painter's step.
        image->undoManager()->disableUndoRegistration();
        // The group is opened so that B and C have rows of their own. A step left by this write
        // would still be undoable after the command's undo and break the one-step checks.
        // Registration must be turned on again, or the command under test would record nothing.
        std::dynamic_pointer_cast<KivLayersGroup>(layer("G"))->properties()->setBool(true, QStringLiteral("expanded"));
        image->undoManager()->enableUndoRegistration();
    }
    // The first layer named becomes the active one.
    void selectOnly(const QStringList& names) {
        // Activation comes first so that any selection it makes is cleared before the named layers
        // are selected. For A and D, A is active and both are selected; an empty list leaves the
        // active layer alone and selects nothing.
        if (!names.isEmpty()) image->activateMerger(layer(names.first()));
        image->deselectLayers();
        for (const QString& name : names) layer(name)->select();
        settle();
    }
    // The tree bottom first, groups with their children in braces.
    static QString describe(const KivGroupMerger& group) {
        // Recurses into groups, so the stack from buildStack reads "A,G{B,C},D". Only names, order
        // and nesting are written; a change of pixels or properties does not show here.
        QStringList parts;
        for (const auto& merger : group.mergersArray()) {
            const auto* inner = merger->isGroupMergerType() ? dynamic_cast<const KivGroupMerger*>(merger.get()) : nullptr;
            parts << (inner ? merger->name() + "{" + describe(*inner) + "}" : merger->name());
        }
        return parts.join(',');
    }
    // The rows the tree should show: top first, the children of expanded groups under them.
    static QStringList shownRows(const KivGroupMerger& group) {
        // Walks the children backwards because the document keeps them bottom first and the list
        // shows them top first. The stack from buildStack gives D, G, C, B, A; with G closed it
        // would give D, G, A.
        QStringList names;
        const auto& children = group.mergersArray();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            names << (*it)->name();
            const auto* inner = dynamic_cast<const KivLayersGroup*>(it->get());
            if (inner && inner->isExpanded()) names << shownRows(*inner);
        }
        return names;
    }
    std::string tree() const { return describe(*image->rootLayers()).toStdString(); }
    QImage picture() {
        // The graph is brought up to date before the export, so the image shows the tree as it is
        // now. The fixed pixel format makes two pictures comparable with ==.
        image->updateGraphIfNecessary();
        return image->exportOSImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    // Null when no sheet is open, which the tests use to check that a click opened nothing.
    MVLayerActionSheet* sheet() const { return panel->presentedSheet(); }
    void choose(const QString& entry) { chooseOn(sheet(), entry); }
};

struct Command {
    const char* name;
    QStringList selected;
    // The button's object name, since the table is built before there is any panel to take a
    // pointer from.
    const char* button;
    QStringList entries;  // chosen in turn on the sheets the button opens
    const char* undoTitle;
    const char* tree;     // after the command
};

class EachCommand : public MVLayersCommandsTest, public ::testing::WithParamInterface<Command> {};

// The tree and the composite are recorded after the selection is made and before the click, so
// they hold the exact state undo must return to. A single undo must restore both and leave nothing
// more to undo; a command that registered two steps would fail at the end.
TEST_P(EachCommand, IsOneUndoStepOfItsTitleThatUndoTakesBackExactly) {
    const Command& command = GetParam();
    buildStack();
    show();
    selectOnly(command.selected);
    const std::string before = tree();
    const QImage composite = picture();

    click(panel->findChild<QToolButton*>(QLatin1String(command.button)));
    for (const QString& entry : command.entries) choose(entry);
    EXPECT_EQ(tree(), command.tree);
    // The expected rows are worked out from the document, not written in the table, so this
    // catches a list that was not refreshed after the command.
    EXPECT_EQ(rows(), shownRows(*image->rootLayers())) << "the rows follow the tree";
    ASSERT_TRUE(image->undoManager()->canUndo());
    // A missing title becomes an empty string, which fails the comparison with a readable message.
    EXPECT_EQ(undoTitle(*image->undoManager()).value_or(QString()).toStdString(), command.undoTitle);

    undo();
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(picture(), composite);
    EXPECT_FALSE(image->undoManager()->canUndo()) << "one step";
}

// Grouping A and D takes both out of their places and puts the group where D was, above G. Merging
// C down joins it with B inside G, so G keeps one child. Hiding all on a mask passes through two
// sheets, hence its two entries. The last function names each test after its case, so names must
// be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    LayersPanel, EachCommand,
    ::testing::Values(
        Command{"AddLayer", {"D"}, "addLayerButton", {}, "Add Layer", "A,G{B,C},D,Layer 5"},
        Command{"DeleteTwo", {"A", "D"}, "deleteButtonItem", {}, "Delete layer", "G{B,C}"},
        Command{"GroupTwo", {"A", "D"}, "groupButtonItem", {"Group Selected Layers"}, "Group Layers", "G{B,C},Group of Layers{A,D}"},
        Command{"DuplicateGroup", {"G"}, "groupButtonItem", {"Duplicate Group"}, "Duplicate Layers", "A,G{B,C},G copy{B,C},D"},
        Command{"MergeDown", {"C"}, "mergeButtonItem", {"Merge Down"}, "Merge Down", "A,G{Layer Merged 5},D"},
        Command{"HideAllOnAMask", {"D"}, "groupButtonItem", {"Add Mask", "Hide All"}, "Hide All", "A,G{B,C},D,Mask"}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

struct SheetCase {
    const char* name;
    QStringList selected;
    const char* button;
    QStringList opening;  // chosen first, on the way to the sheet looked at
    const char* title;
    // The full list in the order shown. The last entry must be one that changes nothing, because
    // the test chooses it to close the sheet.
    QStringList entries;
    // Layers made invisible before the sheet opens; left out by most cases, which then hide none.
    QStringList hidden = {};
};

class EachSheet : public MVLayersCommandsTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(EachSheet, OffersOnlyWhatTheDocumentAllows) {
    const SheetCase& sheetCase = GetParam();
    buildStack();
    show();
    selectOnly(sheetCase.selected);
    image->undoManager()->disableUndoRegistration();
    // Visibility is set straight on the layer's properties with registration off, so that the
    // closing check for an empty undo history speaks only of the sheet.
    for (const QString& name : sheetCase.hidden) layer(name)->properties()->setBool(false, QStringLiteral("enabled"));
    image->undoManager()->enableUndoRegistration();
    click(panel->findChild<QToolButton*>(QLatin1String(sheetCase.button)));
    for (const QString& entry : sheetCase.opening) choose(entry);
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->title().toStdString(), sheetCase.title);
    // Joining the titles compares wording, order and number at once, and a failure prints both
    // lists whole.
    EXPECT_EQ(sheet()->entryTitles().join('|').toStdString(), sheetCase.entries.join('|').toStdString());
    // "Cancel" and "OK" change nothing.
    choose(sheetCase.entries.back());
    // This also covers the entries chosen on the way: picking "Add Mask" only opens the next sheet
    // and must not record a step.
    EXPECT_FALSE(image->undoManager()->canUndo());
}

// The entries follow the selection: two layers offer grouping in place of "Add Group", a single
// group is duplicated or merged as a group, and with nothing selected there is no duplicate entry.
// C can merge down because B lies under it in the same group.
INSTANTIATE_TEST_SUITE_P(
    LayersPanel, EachSheet,
    ::testing::Values(
        SheetCase{"TwoLayers", {"A", "D"}, "groupButtonItem", {}, "",
                  {"Duplicate Layers", "Group Selected Layers", "Add Mask", "Cancel"}},
        SheetCase{"OneGroup", {"G"}, "groupButtonItem", {}, "", {"Duplicate Group", "Add Group", "Add Mask", "Cancel"}},
        SheetCase{"OneLayer", {"B"}, "groupButtonItem", {}, "", {"Duplicate Layer", "Add Group", "Add Mask", "Cancel"}},
        SheetCase{"NothingSelected", {}, "groupButtonItem", {}, "", {"Add Group", "Add Mask", "Cancel"}},
        // The bottom layer, hidden: nothing under it and nothing visible to merge it with.
        SheetCase{"NothingToMerge", {"A"}, "mergeButtonItem", {}, "Select Layers to Merge", {"OK"}, {"A"}},
        SheetCase{"ALayerOverALayer", {"C"}, "mergeButtonItem", {}, "Merge Layers", {"Merge Down", "Merge Visible", "Cancel"}},
        // A layer is not merged down into a group.
        SheetCase{"ALayerOverAGroup", {"D"}, "mergeButtonItem", {}, "Merge Layers", {"Merge Visible", "Cancel"}},
        SheetCase{"AGroup", {"G"}, "mergeButtonItem", {}, "Merge Layers",
                  {"Merge Group", "Merge Visible", "Cancel"}},
        SheetCase{"NoCanvasSelection", {"D"}, "groupButtonItem", {"Add Mask"}, "", {"Reveal All", "Hide All", "Cancel"}}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

TEST_F(MVLayersCommandsTest, TheLockSheetLocksBothSelectedLayersAsOneStep) {
    buildStack();
    show();
    selectOnly({"A", "D"});
    click(panel->lockMaskButton());
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->entryTitles().first(), QStringLiteral("Lock Transparency"));
    choose(QStringLiteral("Lock Transparency"));
    EXPECT_TRUE(layer("A")->isTransparencyLocked());
    EXPECT_TRUE(layer("D")->isTransparencyLocked());
    // The lock must also reach the value the row's icon is drawn from, not just the layer.
    EXPECT_EQ(panel->lockTypeWithLayer(*layer("D")), MVLayerSimpleCell::LockTransparency);

    // The row's lock icon opens the sheet again, which now unlocks.
    auto* row = dynamic_cast<MVLayerCell*>(cellOf("D"));
    ASSERT_TRUE(row);
    // Calls the panel's click handler directly with the row's lock view, so no mouse event is
    // involved.
    panel->lockClicked(*row->lockView());
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->entryTitles().first(), QStringLiteral("Unlock Transparency"));
    // Cancelling keeps the second sheet from adding a step, so the undo below takes back the lock
    // itself, for both layers at once.
    choose(QStringLiteral("Cancel"));

    undo();
    EXPECT_FALSE(layer("A")->isTransparencyLocked());
    EXPECT_FALSE(layer("D")->isTransparencyLocked());
    EXPECT_FALSE(image->undoManager()->canUndo()) << "one step";
}

TEST_F(MVLayersCommandsTest, TheMaskEntriesMakeTheLayerAMaskOrAClippingMaskAndBack) {
    buildStack();
    show();
    selectOnly({"D"});
    click(panel->lockMaskButton());
    choose(QStringLiteral("Enable Clipping Mask"));
    EXPECT_TRUE(layer("D")->isClippingMask());
    click(panel->lockMaskButton());
    // The sheet is opened a second time because its entries depend on the layer's state at that
    // moment: a layer that is already a clipping mask is not offered to become one.
    EXPECT_FALSE(sheet()->entryTitles().contains(QStringLiteral("Enable Clipping Mask")));
    choose(QStringLiteral("Disable Mask/Clipping Mask"));
    EXPECT_FALSE(layer("D")->isMaskOrClippingMask());
}

// G is a group, for which the sheet would have no entry to offer, so the button must open none at
// all rather than an empty one.
TEST_F(MVLayersCommandsTest, ALayerWithNoLockAndNoMaskChangeOpensNothing) {
    buildStack();
    show();
    selectOnly({"G"});
    click(panel->lockMaskButton());
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(image->undoManager()->canUndo());
}

// A painter's session by mouse: three layers added and painted, two of them
// grouped, the first merged down onto the background, one deleted; the tree
// and the composite checked against the topmost colour at each pixel.
TEST_F(MVLayersCommandsTest, APainterAddsGroupsMergesAndDeletesLayersByMouse) {
    addToRoot({solid("Background", kRed)});
    image->activateMerger(layer("Background"));
    show();
    const QString names[] = {QStringLiteral("Left"), QStringLiteral("Middle"), QStringLiteral("Right")};
    // Left and Middle overlap at x 4 to 6, Middle and Right at x 10 to 12. All the colours are
    // opaque, so the topmost one is the exact colour to expect.
    const CGRect rects[] = {CGRectMake(0, 0, 6, Side), CGRectMake(4, 4, 8, 8), CGRectMake(10, 0, 6, Side)};
    const Color colours[] = {kGreen, Color::colorWithRed(0.2, 0.3, 0.9, 1.0), Color::colorWithRed(0.9, 0.8, 0.1, 1.0)};
    for (int i = 0; i < 3; ++i) {
        click(panel->addLayerButton());
        // A new layer becomes the active one, which is how the test gets hold of it.
        const auto added = image->activeLayer();
        ASSERT_TRUE(added);
        added->setNameQuiet(names[i]);
        auto* raster = dynamic_cast<KivLayer3*>(added.get());
        ASSERT_TRUE(raster);
        // Painted behind the layer's back, as a stroke would.
        fillWithColor(*raster->contentBuffer()->bufferInLevel(1), colours[i], rects[i]);
        // The buffer was written directly, so the layer has to be told that its painted area is no
        // longer what it was.
        raster->invalidateContentBounds();
    }
    // The names were set quietly and the pixels written by hand, so the list is refreshed here
    // before rows are looked up by name.
    image->updateLayersTreeView();
    settle();
    ASSERT_EQ(tree(), "Background,Left,Middle,Right");

    // Middle and Right picked in select mode and grouped.
    const auto clickRow = [this](const QString& name) {
        // The row is looked up by name at every click, because its index moves as layers are
        // grouped, merged and opened.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(150, rowRect(rowOf(name)).center().y()));
        settle();
    };
    // Right was added last and is still selected, so in select mode one click on Middle adds to it
    // and both are selected.
    click(panel->selectionTypeButton());
    clickRow(QStringLiteral("Middle"));
    ASSERT_TRUE(layer("Middle")->isSelected() && layer("Right")->isSelected());
    click(panel->groupButtonItem());
    choose(QStringLiteral("Group Selected Layers"));
    ASSERT_EQ(tree(), "Background,Left,Group of Layers{Middle,Right}");

    // Left merged down onto the background.
    if (panel->selectModeActive()) click(panel->selectionTypeButton());
    // Outside select mode a click makes the row's layer the active one, which the merge below
    // works on.
    clickRow(QStringLiteral("Left"));
    ASSERT_EQ(image->activeLayer(), layer("Left"));
    click(panel->mergeButtonItem());
    choose(QStringLiteral("Merge Down"));
    // The merged layer gets a name of its own, so it is read from the bottom of the tree and used
    // in the later checks.
    const QString merged = image->rootLayers()->mergersArray().front()->name();
    ASSERT_EQ(tree(), merged.toStdString() + ",Group of Layers{Middle,Right}");

    // Right deleted from inside the group, opened by its arrow when closed.
    if (rowOf(QStringLiteral("Right")) < 0) {
        auto* groupRow = dynamic_cast<MVGroupLayersCell*>(cellOf(QStringLiteral("Group of Layers")));
        ASSERT_TRUE(groupRow);
        QTest::mouseClick(groupRow->expandButton(), Qt::LeftButton);
        settle();
    }
    clickRow(QStringLiteral("Right"));
    click(panel->deleteButtonItem());
    EXPECT_EQ(tree(), merged.toStdString() + ",Group of Layers{Middle}");
    EXPECT_EQ(rows(), shownRows(*image->rootLayers()));
    (void)window.grab().save(QStringLiteral("LayersPanel.commands.png"));

    // Each pixel shows the topmost colour painted there.
    const auto expectedAt = [&](int x, int y) {
        // Starts from the background and lets later rectangles win, testing the pixel's centre.
        // Only Left and Middle are tried, since Right was deleted: (3, 3) gives Left's green, (6,
        // 6) Middle's blue, and (12, 0), once under Right, is red again.
        Color top = kRed;
        for (int i = 0; i < 2; ++i)
            if (CGRectContainsPoint(rects[i], CGPointMake(x + 0.5, y + 0.5))) top = colours[i];
        return top;
    };
    image->updateGraphIfNecessary();
    for (int y = 0; y < Side; y += 3)
        for (int x = 0; x < Side; x += 3) {
            const std::optional<Color> sampled = image->sampleColorAtPoint(CGPointMake(x, y));
            ASSERT_TRUE(sampled);
            const Color expected = expectedAt(x, y);
            // One step of an 8-bit channel is allowed for rounding in the merge and the composite.
            EXPECT_NEAR(red(*sampled), red(expected), 1.0 / 255) << x << ", " << y;
            EXPECT_NEAR(green(*sampled), green(expected), 1.0 / 255) << x << ", " << y;
            EXPECT_NEAR(blue(*sampled), blue(expected), 1.0 / 255) << x << ", " << y;
        }
}

TEST_F(MVLayersCommandsTest, ADoubleClickOnARasterLayersThumbnailDoesNothing) {
    buildStack();
    show();
    selectOnly({"D"});
    const std::string before = tree();
    auto* row = dynamic_cast<MVLayerCell*>(cellOf("D"));
    ASSERT_TRUE(row);
    QWidget* thumbnail = row->previewImageView();
    // The click is sent to the window in window coordinates, so it reaches the thumbnail the way a
    // real double click would.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, thumbnail->mapTo(&window, thumbnail->rect().center()));
    settle();
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(image->undoManager()->canUndo());
}

// The chooser adds the adjustment layer as one step and starts its editing;
// a double click on its thumbnail starts the editing again; the panel goes each time.
TEST_F(MVLayersCommandsTest, AnAdjustmentLayerIsAddedFromTheChooserAndEditedFromItsThumbnail) {
    // The adjustments must be registered before the chooser opens, as the test looks for one of
    // them in its list.
    KivAdjustmentEdit::registerBuiltInAdjustments();
    auto* app = new MVAppController(&window);
    buildStack();
    show();
    selectOnly({"D"});
    const std::string before = tree();
    click(panel->adjustmentButtonItem());
    MVArrayNavController* chooser = panel->adjustmentChooser();
    ASSERT_TRUE(chooser);
    MVArrayTableController* list = chooser->rootChooser();
    std::optional<std::pair<int, int>> levels;
    // The entry is found by its identifier, so the test does not depend on its section, row or
    // displayed title.
    for (int section = 0; section < list->numberOfSections(); ++section)
        for (int row = 0; row < list->numberOfRowsInSection(section); ++row)
            if (list->itemAtIndexPath(section, row).value("uniqId").toString() == "KivLevelsAdjustment")
                levels = std::make_pair(section, row);
    ASSERT_TRUE(levels) << "the chooser lists the adjustment layers";
    list->didSelectRowAtIndexPath(levels->first, levels->second);
    settle();
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    ASSERT_TRUE(image->activeLayer()->isAdjustmentType());
    EXPECT_TRUE(edit.isLayerAdjusting()) << "its editing starts";
    EXPECT_FALSE(navigation->isVisible()) << "the panel goes";
    // Editing is ended before the panel is shown again, so the later check can only pass if the
    // double click starts it anew.
    edit.endLayerAdjustment();
    settle();
    ASSERT_TRUE(image->activeLayer()->isAdjustmentType());
    const QString added = image->activeLayer()->name();

    // Starting the edit hid the panel; it is shown and refreshed so that the new layer has a row
    // to click.
    navigation->show();
    panel->layersChanged();
    settle();
    auto* row = dynamic_cast<MVLayerCell*>(cellOf(added));
    ASSERT_TRUE(row);
    QWidget* thumbnail = row->previewImageView();
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, thumbnail->mapTo(&window, thumbnail->rect().center()));
    settle();
    EXPECT_TRUE(edit.isLayerAdjusting());
    EXPECT_FALSE(navigation->isVisible());
    edit.endLayerAdjustment();
    settle();

    // Editing was started and ended twice without changing a value, and neither round may leave a
    // step: one undo removes the layer and empties the history.
    undo();
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(image->undoManager()->canUndo()) << "added in one step";
    delete app;
}

}  // namespace
