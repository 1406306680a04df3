// The layers panel over a real document: its rows and their codes, the eye,
// selection and select mode, reordering by dragging rows, the opacity of the
// settings bar, and the selected rows' thumbnails.
#include "LayersPanelFixture.h"

#include "app/controls/MVSlider.h"
#include "app/panels/layers/MVLayerFxImageView.h"
#include "app/panels/layers/MVLayerPreviewImageView.h"
#include "app/panels/layers/MVLayerBlendingSettingsController.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVFadeTransition.h"
#include "app/shell/MVSmartHidingFade.h"
#include "app/shell/UIViewControllerSmartHiding.h"
#include "engine/document/KivCanvas.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "foundation/UIColorAdditions.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QToolButton>

namespace {

using blendref::RGBA;

const Color kRed = Color::colorWithRed(0.8, 0.1, 0.1, 1.0);
const Color kGreen = Color::colorWithRed(0.1, 0.7, 0.2, 1.0);
const Color kBlue = Color::colorWithRed(0.2, 0.3, 0.9, 1.0);
const Color kGrey = Color::colorWithRed(0.5, 0.5, 0.5, 1.0);

RGBA rgbaOf(const Color& c) { return {{red(c), green(c), blue(c)}, 1.0}; }

class MVLayersControllerTest : public LayersPanelTest {
protected:
    // The stack A, G {B, C}, D, bottom first.
    void buildGroupStack() {
        addToRoot({solid("A", kRed), group("G", {solid("B", kGreen), solid("C", kBlue)}), solid("D", kGrey)});
        std::dynamic_pointer_cast<KivLayersGroup>(layer("G"))->properties()->setBool(true, QStringLiteral("expanded"));
    }
    // The stack A, B, ... bottom first, each layer of its own colour.
    void buildFlatStack(const QStringList& names) {
        const Color colours[] = {kRed, kGreen, kBlue, kGrey, Color::colorWithRed(0.9, 0.8, 0.1, 1.0)};
        KivImage3::MergerList layers;
        for (qsizetype i = 0; i < names.size(); ++i) layers.push_back(solid(names[i], colours[i % 5]));
        addToRoot(layers);
    }
    QStringList rootOrder() const {
        QStringList names;
        for (const auto& merger : image->rootLayers()->mergersArray()) names << merger->name();
        return names;
    }
    void selectOnly(const QStringList& names) {
        image->deselectLayers();
        for (const QString& name : names) layer(name)->select();
        settle();
    }
    std::size_t undoSteps() const {
        std::size_t steps = 0;
        auto& manager = *image->undoManager();
        while (manager.canUndo() && steps < 100) {
            manager.undo();
            ++steps;
        }
        return steps;
    }
};

TEST_F(MVLayersControllerTest, RowsShowTheTopOfTheStackFirstAndFollowTheGroupsExpandedFlag) {
    buildGroupStack();
    show();
    EXPECT_EQ(rows(), QStringList({"D", "G", "C", "B", "A"}));
    EXPECT_EQ(tree().levelForCellForItem(tree().itemAtRow(rowOf("C"))), 1);
    EXPECT_EQ(tree().levelForCellForItem(tree().itemAtRow(rowOf("B"))), 1);
    EXPECT_EQ(cellOf("G")->objectName(), QStringLiteral("groupLayersCell"));
    EXPECT_EQ(cellOf("A")->objectName(), QStringLiteral("layerCell"));
    EXPECT_EQ(dynamic_cast<MVLayerSimpleCell*>(cellOf("C"))->leftMargin(), 21 + 11);

    // The group's arrow collapses it through its stored flag.
    auto* groupRow = dynamic_cast<MVGroupLayersCell*>(cellOf("G"));
    ASSERT_TRUE(groupRow);
    QTest::mouseClick(groupRow->expandButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(std::dynamic_pointer_cast<KivLayersGroup>(layer("G"))->isExpanded());
    EXPECT_EQ(rows(), QStringList({"D", "G", "A"}));
}

TEST_F(MVLayersControllerTest, EffectAndLockCodesFollowTheLayersFlags) {
    buildFlatStack({"A"});
    const auto a = layer("A");
    EXPECT_EQ(MVLayersController::effectCodeForLayer(*a), 0) << "effects present, none enabled";
    a->disableEffectsQuiet();
    EXPECT_EQ(MVLayersController::effectCodeForLayer(*a), 2) << "effects switched off";
    const struct {
        bool transparency, position;
        std::int64_t code;
    } locks[] = {{false, false, 1}, {true, true, 2}, {false, true, 3}, {true, false, 4}};
    for (const auto& c : locks) {
        a->properties()->setBool(c.transparency, QStringLiteral("lockTransparency"));
        a->properties()->setBool(c.position, QStringLiteral("lockPosition"));
        EXPECT_EQ(MVLayersController::lockTypeWithLayer(*a), c.code) << c.transparency << c.position;
    }
    // The row shows them.
    show();
    auto* row = dynamic_cast<MVLayerCell*>(cellOf("A"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->effect(), 2);
    EXPECT_EQ(row->lockType(), 4);
}

TEST_F(MVLayersControllerTest, TheEyeHidesTheLayerAsOneUndoStepAndUndoShowsItAndTheEyeAgain) {
    buildFlatStack({"A", "D"});
    show();
    expectNear(composite(), bytesOf(rgbaOf(kGreen)));
    auto* row = dynamic_cast<MVLayerCell*>(cellOf("D"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row->visibleButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(layer("D")->isEnabled());
    expectNear(composite(), bytesOf(rgbaOf(kRed)));
    EXPECT_FALSE(dynamic_cast<MVLayerCell*>(cellOf("D"))->isLayerVisible());
    ASSERT_TRUE(image->undoManager()->canUndo());

    undo();
    EXPECT_TRUE(layer("D")->isEnabled());
    expectNear(composite(), bytesOf(rgbaOf(kGreen)));
    EXPECT_TRUE(dynamic_cast<MVLayerCell*>(cellOf("D"))->isLayerVisible());
    EXPECT_FALSE(image->undoManager()->canUndo()) << "one step";
}

TEST_F(MVLayersControllerTest, ClickingARowActivatesItsLayerAndTwoSelectedLayersTurnSelectModeOn) {
    buildFlatStack({"A", "B", "C"});
    show();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(150, rowRect(rowOf("B")).center().y()));
    settle();
    EXPECT_EQ(image->activeLayer(), layer("B"));
    EXPECT_FALSE(panel->selectModeActive());
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Layers"));

    // A second layer selected from outside the panel.
    layer("C")->select();
    image->updateLayersTreeView();
    settle();
    EXPECT_TRUE(panel->selectModeActive());
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Selected: 2"));
    EXPECT_EQ(panel->selectionTypeButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(tree().itemsForSelectedRows().size(), 2u);

    // Back to one: select mode ends by itself and the row is selected again a tenth of a second later.
    selectOnly({"C"});
    image->updateLayersTreeView();
    settle();
    EXPECT_FALSE(panel->selectModeActive());
    EXPECT_EQ(panel->selectionTypeButton()->text(), QStringLiteral("Select"));
    MediaClock::advance(MVLayersController::DelayedReselection);
    EXPECT_EQ(tree().itemsForSelectedRows().size(), 1u);

    // "Select" turns select mode on by hand, where a click adds a layer; "Done" ends it.
    QTest::mouseClick(panel->selectionTypeButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->selectModeActive());
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Selected: 1"));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(150, rowRect(rowOf("A")).center().y()));
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Selected: 2"));
    EXPECT_TRUE(layer("A")->isSelected());
    EXPECT_TRUE(layer("C")->isSelected());
    QTest::mouseClick(panel->selectionTypeButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->selectModeActive());
    EXPECT_EQ(panel->selectionTypeButton()->text(), QStringLiteral("Select"));
}

TEST_F(MVLayersControllerTest, DraggingARowOntoAnotherPutsItAboveAndAMoveToItsOwnPlaceIsRefused) {
    buildFlatStack({"A", "B", "C"});
    image->activateMerger(layer("A"));
    show();
    ASSERT_EQ(rows(), QStringList({"C", "B", "A"}));

    // Below the last row is where A already is: no line, no change.
    const QPoint below(150, 3 * 47 + 20);
    const QPoint from(150, rowRect(rowOf("A")).center().y());
    press(from);
    MediaClock::advance(MVTreeTableView::MinimumPressDuration);
    move(below);
    ASSERT_TRUE(tree().lineView());
    EXPECT_FALSE(tree().lineView()->isVisibleTo(&tree()));
    EXPECT_FALSE(tree().borderView()->isVisibleTo(&tree()));
    // Onto C's row: the line along C's row.
    move(ontoRow(0));
    EXPECT_TRUE(tree().lineView()->isVisibleTo(&tree()));
    EXPECT_EQ(tree().lineView()->geometry().top(), rowRect(0).top());
    move(below);
    release(below);
    settle();
    EXPECT_EQ(rootOrder(), QStringList({"A", "B", "C"}));
    EXPECT_FALSE(image->undoManager()->canUndo());

    drag("A", ontoRow(0));
    EXPECT_EQ(rootOrder(), QStringList({"B", "C", "A"}));
    EXPECT_EQ(rows(), QStringList({"A", "C", "B"}));
}

TEST_F(MVLayersControllerTest, AGroupDraggedOntoItsOwnChildIsRefused) {
    buildGroupStack();
    image->activateMerger(layer("G"));
    show();
    drag("G", ontoRow(rowOf("C")));
    EXPECT_EQ(rootOrder(), QStringList({"A", "G", "D"}));
    EXPECT_EQ(rows(), QStringList({"D", "G", "C", "B", "A"}));
    EXPECT_FALSE(image->undoManager()->canUndo());
}

TEST_F(MVLayersControllerTest, ThreeSelectedLayersMoveTogetherAsOneUndoStepThatRestoresTheOrder) {
    buildFlatStack({"A", "B", "C", "D", "E"});
    selectOnly({"A", "B", "C"});
    show();
    ASSERT_TRUE(panel->selectModeActive());
    drag("C", ontoRow(rowOf("E")));
    EXPECT_EQ(rootOrder(), QStringList({"D", "E", "A", "B", "C"}));
    image->undoManager()->undo();
    settle();
    EXPECT_EQ(rootOrder(), QStringList({"A", "B", "C", "D", "E"}));
    EXPECT_FALSE(image->undoManager()->canUndo());
}

TEST_F(MVLayersControllerTest, TheOpacitySliderChangesTheLastSelectedLayerOrEverySelectedOneInOneStep) {
    buildFlatStack({"A", "B", "C"});
    image->activateMerger(layer("C"));
    show();
    MVSlider& slider = *panel->opacitySlider();
    ASSERT_TRUE(slider.isEnabled());
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, slider.height() / 2));
    for (int i = 0; i < 120; ++i) MediaClock::advance(1.0 / 120.0);
    settle();
    const double opacity = layer("C")->properties()->floatForKey(QStringLiteral("opacity"));
    EXPECT_NEAR(opacity, 0.5, 0.02);
    // C at that opacity over B, against the colours mixed on the CPU.
    const RGBA b = rgbaOf(kGreen), c = rgbaOf(kBlue);
    RGBA expected{{0, 0, 0}, 1.0};
    for (size_t i = 0; i < 3; ++i) expected.c[i] = blendref::mixd(b.c[i], c.c[i], opacity);
    expectNear(composite(), bytesOf(expected));
    undo();
    EXPECT_FLOAT_EQ(layer("C")->properties()->floatForKey(QStringLiteral("opacity")), 1.0f);

    // Two selected layers: one step changes both.
    selectOnly({"A", "C"});
    image->updateLayersTreeView();
    settle();
    while (image->undoManager()->canUndo()) image->undoManager()->undo();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, slider.height() / 2));
    for (int i = 0; i < 120; ++i) MediaClock::advance(1.0 / 120.0);
    settle();
    EXPECT_NEAR(layer("A")->properties()->floatForKey(QStringLiteral("opacity")), opacity, 1e-6);
    EXPECT_NEAR(layer("C")->properties()->floatForKey(QStringLiteral("opacity")), opacity, 1e-6);
    EXPECT_FLOAT_EQ(layer("B")->properties()->floatForKey(QStringLiteral("opacity")), 1.0f);
    undo();
    EXPECT_FLOAT_EQ(layer("A")->properties()->floatForKey(QStringLiteral("opacity")), 1.0f);
    EXPECT_FLOAT_EQ(layer("C")->properties()->floatForKey(QStringLiteral("opacity")), 1.0f);
}

// While the opacity slider is held the layer tree, the buttons and the
// panel's background fade out over the fade's time on the media clock, and
// the slider stays; let go, everything fades back to what it was, a row that
// was half faded before included.
TEST_F(MVLayersControllerTest, HoldingTheOpacitySliderFadesThePanelAroundItUntilItIsLetGo) {
    buildFlatStack({"A", "B", "C"});
    image->activateMerger(layer("C"));
    show();
    MVSlider& slider = *panel->opacitySlider();
    QWidget* layers = &tree();
    QWidget* rowB = cellOf("B");
    QToolButton* select = panel->selectionTypeButton();
    ASSERT_TRUE(rowB && select);
    setSmartHidingAlpha(rowB, 0.5);
    ASSERT_TRUE(smartHidingBackground(panel).has_value());
    const auto advance = [](double seconds) {
        for (int i = 0; i < 60; ++i) MediaClock::advance(seconds / 60);
    };
    const double fade = MVFadeTransition::DefaultDuration;

    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, slider.height() / 2));
    ASSERT_TRUE(panel->smartHidingFade().isHiding());
    advance(fade / 2);
    for (QWidget* faded : {layers, static_cast<QWidget*>(select)}) {
        EXPECT_GT(smartHidingAlpha(faded), 0.1);
        EXPECT_LT(smartHidingAlpha(faded), 0.9);
    }
    advance(fade);
    EXPECT_EQ(smartHidingAlpha(layers), 0.0);
    EXPECT_EQ(smartHidingAlpha(select), 0.0);
    EXPECT_EQ(smartHidingAlpha(&slider), 1.0);
    // Inside the faded tree a row keeps its own opacity.
    EXPECT_NEAR(smartHidingAlpha(rowB), 0.5, 1e-6);
    EXPECT_FALSE(smartHidingBackground(panel).has_value());

    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, slider.height() / 2));
    EXPECT_FALSE(panel->smartHidingFade().isHiding());
    EXPECT_TRUE(smartHidingBackground(panel).has_value());
    advance(fade / 2);
    EXPECT_GT(smartHidingAlpha(layers), 0.1);
    EXPECT_LT(smartHidingAlpha(layers), 0.9);
    advance(fade);
    EXPECT_EQ(smartHidingAlpha(layers), 1.0);
    EXPECT_EQ(layers->graphicsEffect(), nullptr);
    EXPECT_NEAR(smartHidingAlpha(rowB), 0.5, 1e-6);
    EXPECT_EQ(smartHidingAlpha(select), 1.0);
    settle();
}

// A slider of another panel, or the panel while it is not shown as the
// layers panel, hides nothing.
TEST_F(MVLayersControllerTest, OnlyTheShownPanelsOwnOpacitySliderHides) {
    buildFlatStack({"A", "B"});
    image->activateMerger(layer("B"));
    show();
    MVSlider elsewhere;
    elsewhere.setObjectName(QStringLiteral("elsewhere"));
    NotificationCenter::defaultCenter()->postNotificationName(MVSlider::DidStartDraggingNotification, &elsewhere);
    EXPECT_FALSE(panel->smartHidingFade().isHiding());
    panel->setLayerControllerIsVisible(false);
    MVSlider& slider = *panel->opacitySlider();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, slider.height() / 2));
    EXPECT_FALSE(panel->smartHidingFade().isHiding());
    EXPECT_EQ(smartHidingAlpha(&tree()), 1.0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, slider.height() / 2));
    settle();
}

TEST_F(MVLayersControllerTest, AThumbnailRefreshRedrawsTheSelectedRowsThumbnailOnly) {
    buildFlatStack({"A", "B"});
    image->activateMerger(layer("B"));
    show();
    const auto thumbnailOf = [this](const QString& name) {
        return dynamic_cast<MVLayerCell*>(cellOf(name))->previewImageView()->previewImage()->pixmap().toImage();
    };
    const QImage a = thumbnailOf("A"), b = thumbnailOf("B");
    ASSERT_FALSE(b.isNull());
    // A stroke on each layer's pixels.
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        auto painted = std::dynamic_pointer_cast<KivLayer3>(layer(name));
        fillWithColor(*painted->contentBuffer()->bufferInLevel(1), Color::whiteColor(), CGRectMake(0, 0, 8, 8));
        painted->invalidateContentBounds();
        painted->changed();
    }
    image->notificationCenter()->postNotificationName(KivCanvas::LayerThumbnailRefreshNotification);
    EXPECT_NE(thumbnailOf("B"), b);
    EXPECT_EQ(thumbnailOf("A"), a);
}

}  // namespace

namespace {

// A painter's session with the panel, all by mouse: two layers swapped by
// dragging, one hidden with its eye and the opacity of another set on the
// slider; the composite against the colours mixed on the CPU. The panel's
// window is kept beside the test's log as "LayersPanel.session.png".
TEST_F(MVLayersControllerTest, APainterReordersHidesAndFadesLayersByMouse) {
    buildFlatStack({"A", "B", "C"});
    image->activateMerger(layer("B"));
    show();
    // B dragged onto C's row goes on top: A, C, B.
    drag("B", ontoRow(rowOf("C")));
    ASSERT_EQ(rootOrder(), QStringList({"A", "C", "B"}));
    // B hidden: C shows.
    QTest::mouseClick(dynamic_cast<MVLayerCell*>(cellOf("B"))->visibleButton(), Qt::LeftButton);
    settle();
    // C activated by a click on its row, then faded on the slider.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(150, rowRect(rowOf("C")).center().y()));
    settle();
    ASSERT_EQ(image->activeLayer(), layer("C"));
    MVSlider& slider = *panel->opacitySlider();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 4, slider.height() / 2));
    for (int i = 0; i < 120; ++i) MediaClock::advance(1.0 / 120.0);
    settle();
    const double opacity = layer("C")->properties()->floatForKey(QStringLiteral("opacity"));
    EXPECT_GT(opacity, 0.1);
    EXPECT_LT(opacity, 0.4);
    (void)window.grab().save(QStringLiteral("LayersPanel.session.png"));

    const RGBA a = rgbaOf(kRed), c = rgbaOf(kBlue);
    RGBA expected{{0, 0, 0}, 1.0};
    for (size_t i = 0; i < 3; ++i) expected.c[i] = blendref::mixd(a.c[i], c.c[i], opacity);
    expectNear(composite(), bytesOf(expected));
    EXPECT_FALSE(layer("B")->isEnabled());
}

}  // namespace

namespace {

TEST_F(MVLayersControllerTest, WithoutADocumentOrAfterItResignsThePanelShowsNoRowsAndNoOpacity) {
    buildFlatStack({"A", "B"});
    image->activateMerger(layer("B"));
    show();
    ASSERT_EQ(rows().size(), 2);
    ASSERT_TRUE(panel->opacitySlider()->isEnabled());
    NotificationCenter::defaultCenter()->postNotificationName(MVDocumentInterface::WillResignActiveNotification);
    settle();
    EXPECT_EQ(tree().numberOfRows(), 0);
    EXPECT_FALSE(panel->rootLayers());
    EXPECT_FALSE(panel->opacitySlider()->isEnabled());
    // A tree change of the resigned document brings nothing back.
    image->updateLayersTreeView();
    settle();
    EXPECT_EQ(tree().numberOfRows(), 0);
    // Active again: its rows come back, scrolled to its last selected layer.
    NotificationCenter::defaultCenter()->postNotificationName(MVDocumentInterface::DidBecomeActiveNotification);
    image->updateLayersTreeView();
    settle();
    EXPECT_EQ(rows(), QStringList({"B", "A"}));

    MVLayersController empty([] { return std::shared_ptr<KivImage3>(); });
    empty.initLayers();
    empty.layersChanged();
    settle();
    EXPECT_EQ(empty.layersTreeView()->numberOfRows(), 0);
    EXPECT_FALSE(empty.opacitySlider()->isEnabled());
}

}  // namespace

namespace {

// The option list's row of the named blend mode.
MVTableViewCell* rowNamed(MVBasicPresetController& picker, const QString& name) {
    for (int section = 0; section < picker.numberOfSections(); ++section)
        for (int row = 0; row < picker.numberOfRowsInSection(section); ++row)
            if (picker.presetItemAtIndexPath(section, row)->name() == name)
                return picker.tableCellForRowAtIndexPath(section, row);
    return nullptr;
}

TEST_F(MVLayersControllerTest, TheBlendingRowSetsMultiplyOnTheSelectedLayersInOneStep) {
    buildFlatStack({"A", "B", "C"});
    image->activateMerger(layer("C"));
    show();
    const auto chooseMultiply = [this] {
        MVBasicPresetCell* cell = panel->layerBlendingSettingsController()->blendingCell();
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        auto* picker = dynamic_cast<MVBasicPresetController*>(navigation->topViewController());
        ASSERT_TRUE(picker) << "the option list is pushed over the panel";
        settle();
        MVTableViewCell* multiply = rowNamed(*picker, QStringLiteral("Multiply"));
        ASSERT_TRUE(multiply);
        QTest::mouseClick(multiply, Qt::LeftButton, {}, multiply->rect().center());
        settle();
        EXPECT_EQ(navigation->topViewController(), panel) << "back on the panel";
    };
    // Two selected layers: one step changes both, and undoes both.
    selectOnly({"A", "C"});
    image->updateLayersTreeView();
    settle();
    chooseMultiply();
    EXPECT_EQ(layer("A")->blending(), 4);
    EXPECT_EQ(layer("C")->blending(), 4);
    EXPECT_EQ(layer("B")->blending(), 1);
    undo();
    EXPECT_EQ(layer("A")->blending(), 1);
    EXPECT_EQ(layer("C")->blending(), 1);
    EXPECT_FALSE(image->undoManager()->canUndo());

    // C alone: multiplied over B, against the product worked out on the CPU.
    selectOnly({"C"});
    image->updateLayersTreeView();
    settle();
    chooseMultiply();
    EXPECT_EQ(layer("C")->blending(), 4);
    EXPECT_EQ(layer("A")->blending(), 1);
    EXPECT_EQ(panel->layerBlendingSettingsController()->blendingCell()->detailLabel()->text(), QStringLiteral("Multiply"));
    const RGBA expected{blendref::blendColours(4, rgbaOf(kGreen).c, rgbaOf(kBlue).c).front(), 1.0};
    expectNear(composite(), bytesOf(expected));
}

}  // namespace
