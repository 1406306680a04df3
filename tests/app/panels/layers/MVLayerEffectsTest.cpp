// The layer effects pages and the panel's effects sheet against a real
// document: an edit on the pages is one undo step when closed, none when its
// changes are lost, and one step whenever the pages go away otherwise.
#include "LayersPanelFixture.h"

#include "app/controls/MVNumericField.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVTextField.h"
#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/layers/MVLayerEffectController.h"
#include "app/panels/layers/MVLayerEffectsController.h"
#include "app/panels/layers/MVLayerFxImageView.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "app/panels/presets/MVGradientEditorController.h"
#include "app/panels/presets/MVGradientEditorRootController.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGradientPresetCell.h"
#include "engine/brush/KivGradientItem.h"
#include "engine/document/KivGradientOverlayEffect.h"
#include "engine/document/KivGradientPresetItemInterface.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivEffectOperations.h"
#include "engine/document/KivEffectSet.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// The layer colours are fully opaque, so a clear or partly clear pixel in a picture comes from the
// canvas around a layer or from an effect.
const Color kRed = Color::colorWithRed(0.8, 0.1, 0.1, 1.0);
const Color kGreen = Color::colorWithRed(0.1, 0.7, 0.2, 1.0);
const QString kDropShadow = QStringLiteral("dropShadow");
const QString kDistance = QStringLiteral("distance");
const QString kEnabled = QStringLiteral("enabled");

// The helpers drive the panel as a user would: openPages goes through the toolbar's sheet to the
// effects page, and addDropShadow or strokeInBlue then makes an edit on one effect's page. The
// tests check the layer's effects, the drawn picture and the undo stack. Helpers that return a
// page give null when the expected page is not on top, so callers assert the result first.
class MVLayerEffectsTest : public LayersPanelTest {
protected:
    // The shadows blur as the program has them blur.
    void SetUp() override {
        // The base comes first because it builds the document and the panel. The blur maker is
        // then in place before a test draws any shadow.
        LayersPanelTest::SetUp();
        KivEffectOperations::setGaussianBlurMaker([] { return KivGaussianBlurOperation::createOperation(); });
    }
    void TearDown() override {
        // The maker is shared by the whole process, so it is cleared here, or later tests in the
        // same run would inherit it.
        KivEffectOperations::setGaussianBlurMaker(nullptr);
        LayersPanelTest::TearDown();
    }
    // "A" over the middle of the canvas, active and selected alone.
    void buildLayer() {
        // The square covers pixels 4 to 11 of a 16 × 16 canvas, leaving a clear border of four
        // pixels in which shadows and strokes can be seen.
        addToRoot({painted("A", CGRectMake(4, 4, 8, 8), kRed)});
        // The layer is made active before the panel loads its rows.
        image->activateMerger(layer("A"));
        show();
    }
    // The effect is looked up in the layer's present set on every call, so a test comparing values
    // before and after an undo does not read from an object it kept. The result is null if the
    // layer has no such set.
    std::shared_ptr<KivEffect> effect(const QString& key) {
        const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer("A")->effects());
        return set ? set->effectForKey(key) : nullptr;
    }
    // Switches are read as numbers too, 1 for on and 0 for off. A missing effect gives -1, which
    // matches neither.
    float value(const QString& key, const QString& property) {
        const auto found = effect(key);
        return found ? found->properties()->floatForKey(property) : -1;
    }
    QImage picture() {
        // Pending changes are taken into the graph before the export, so the picture shows the
        // document as it is now. The fixed pixel format makes two pictures comparable with ==.
        image->updateGraphIfNecessary();
        return image->exportOSImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    MVLayerActionSheet* sheet() const { return panel->presentedSheet(); }
    // "Edit Effects..." from the toolbar's effects sheet.
    MVLayerEffectsController* openPages() {
        click(panel->fxButtonItem());
        chooseOn(sheet(), QStringLiteral("Edit Effects..."));
        // The effects pages have a navigation stack of their own, which sits on top of the panel's
        // stack. Two steps are therefore needed: the panel's top controller is that inner stack,
        // and its top is the effects page.
        auto* stack = dynamic_cast<MVNavigationController*>(navigation->topViewController());
        return stack ? dynamic_cast<MVLayerEffectsController*>(stack->topViewController()) : nullptr;
    }
    // The drop shadow switched on and moved further away, through the pages' controls.
    void addDropShadow(MVLayerEffectsController& pages) {
        click(pages.effectSwitch(kDropShadow));
        // In section 1 the rows follow the order of effectKeys(), so the key's index is also its
        // row.
        const int row = static_cast<int>(MVLayerEffectsController::effectKeys().indexOf(kDropShadow));
        pages.didSelectRowAtIndexPath(1, row);
        settle();
        auto* page = dynamic_cast<MVLayerEffectController*>(pages.navigationController()->topViewController());
        ASSERT_TRUE(page);
        // The page must edit the layer's own effect object. With a copy, the changes would not
        // reach the picture.
        ASSERT_EQ(page->effect(), effect(kDropShadow));
        auto* distance = childOfKind<MVSliderNumerWideTableViewCell>(page, QStringLiteral("distanceCell"));
        ASSERT_TRUE(distance);
        // Three steps up take the distance away from its starting value, so tests can tell an
        // edited shadow from a reset one.
        for (int step = 0; step < 3; ++step) distance->numericField()->increment();
        settle();
    }
    // The layers list is the bottom of the panel's stack, so a count above one means something is
    // shown over it.
    bool pagesShown() const { return navigation->viewControllerCount() > 1; }
    // The page of the effect, opened from its row on the effects page.
    MVLayerEffectController* openEffect(MVLayerEffectsController& pages, const QString& key) {
        pages.didSelectRowAtIndexPath(1, static_cast<int>(MVLayerEffectsController::effectKeys().indexOf(key)));
        settle();
        return dynamic_cast<MVLayerEffectController*>(pages.navigationController()->topViewController());
    }
    // A click on the page's row of that name.
    static void clickRow(MVLayerEffectController& page, const QString& name) {
        // The row is found by the cell's object name, so tests do not depend on where a row stands
        // on the page. A missing name is reported as a failure, but the calling test goes on.
        for (int row = 0; row < page.numberOfRowsInSection(0); ++row)
            if (page.staticCell(0, row)->objectName() == name) {
                page.didSelectRowAtIndexPath(0, row);
                settle();
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    static QWidget* topOf(MVLayerEffectsController& pages) { return pages.navigationController()->topViewController(); }
    // The stroke switched on and its colour typed into the colour editor the
    // colour row opens on the pages' stack.
    void strokeInBlue(MVLayerEffectsController& pages) {
        click(pages.effectSwitch(QStringLiteral("stroke")));
        MVLayerEffectController* page = openEffect(pages, QStringLiteral("stroke"));
        ASSERT_TRUE(page);
        clickRow(*page, QStringLiteral("colorItemCell"));
        auto* editor = dynamic_cast<MVColorEditorRootController*>(topOf(pages));
        ASSERT_TRUE(editor) << "the colour editor is on the pages' stack";
        EXPECT_TRUE(navigation->isVisible()) << "the panel stays open";
        EXPECT_TRUE(image->isEditingLayerEffects());
        MVTextField* hex = editor->colorEditorController()->hexTextField();
        // The present colour's text is selected so that the six digits replace it, and Return then
        // commits them.
        hex->selectAll();
        QTest::keyClicks(hex, QStringLiteral("0000FF"));
        QTest::keyClick(hex, Qt::Key_Return);
        settle();
        click(editor->colorEditorController()->closeButton());
        settle();
        EXPECT_EQ(topOf(pages), page) << "Close goes back to the effect's page";
        EXPECT_TRUE(image->isEditingLayerEffects());
    }
    // Black, fully opaque, is the stroke's colour before a test edits it, so this check tells
    // whether an edit was taken back entirely.
    static void expectBlack(const Color& colour) {
        EXPECT_EQ(red(colour), 0);
        EXPECT_EQ(green(colour), 0);
        EXPECT_EQ(blue(colour), 0);
        EXPECT_EQ(alpha(colour), 1);
    }
    // The picture's pixel as straight bytes.
    std::array<int, 4> pixelAt(int x, int y) {
        // The exported picture is premultiplied. Turning it back to straight values keeps a
        // half-clear pixel from reading as a darker colour than it has.
        const QColor c = picture().convertToFormat(QImage::Format_RGBA8888).pixelColor(x, y);
        return {c.red(), c.green(), c.blue(), c.alpha()};
    }
};

TEST_F(MVLayerEffectsTest, CloseKeepsTheWholeEditAsOneStepThatUndoTakesBack) {
    buildLayer();
    const QImage before = picture();
    // The starting distance is kept because undo must bring back this very value and not only
    // switch the shadow off.
    const float distance = value(kDropShadow, kDistance);
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    ASSERT_TRUE(image->isEditingLayerEffects());
    addDropShadow(*pages);
    EXPECT_EQ(value(kDropShadow, kEnabled), 1);
    EXPECT_GT(value(kDropShadow, kDistance), distance);
    EXPECT_NE(picture(), before) << "shown at once";
    // This also shows that building the layer left no step behind, on which the single-step check
    // further down depends.
    EXPECT_FALSE(image->undoManager()->canUndo()) << "no step while the edit is open";

    // The drop shadow's page is still on top here. Closing from the effects page ends the whole
    // edit, and the inner stack leaves with it.
    click(pages->closeButton());
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_FALSE(pagesShown());
    EXPECT_EQ(undoTitle(*image->undoManager()).value_or(QString()), QStringLiteral("Edit Layers Effects"));
    const QImage shadowed = picture();
    EXPECT_NE(shadowed, before);

    undo();
    // One undo empties the stack, so switching the shadow on and the three distance steps were
    // joined into a single entry.
    EXPECT_FALSE(image->undoManager()->canUndo()) << "one step";
    EXPECT_EQ(value(kDropShadow, kEnabled), 0);
    EXPECT_EQ(value(kDropShadow, kDistance), distance);
    EXPECT_EQ(picture(), before);
    image->undoManager()->redo();
    settle();
    // Redo must draw the same picture pixel for pixel, so the step holds the effects' values as
    // well as the switch.
    EXPECT_EQ(picture(), shadowed);
}

TEST_F(MVLayerEffectsTest, LoseChangesPutsTheEffectsBackWithNoStep) {
    buildLayer();
    const QImage before = picture();
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    addDropShadow(*pages);
    // Back from the effect's page to the effects page.
    pages->navigationController()->popViewControllerAnimated(false);
    settle();

    click(pages->cancelButton());
    // Cancel does not discard anything by itself. It presents a sheet, and the edit ends only with
    // the choice made there.
    ASSERT_TRUE(pages->presentedSheet());
    EXPECT_EQ(pages->presentedSheet()->title(), MVLayerEffectsController::LostChangesTitle);
    EXPECT_EQ(pages->presentedSheet()->entryTitles(), (QStringList{"Lose Changes", "Continue Editing"}));
    // Continue Editing must leave the edit exactly as open as before, so Cancel can be used again
    // right after it.
    chooseOn(pages->presentedSheet(), QStringLiteral("Continue Editing"));
    EXPECT_TRUE(image->isEditingLayerEffects()) << "still open";
    EXPECT_TRUE(pagesShown());

    click(pages->cancelButton());
    chooseOn(pages->presentedSheet(), QStringLiteral("Lose Changes"));
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_FALSE(pagesShown());
    // Discarding puts the old values back without leaving a step, so there is nothing to undo and
    // no redo of the lost changes is offered as an undo either.
    EXPECT_FALSE(image->undoManager()->canUndo());
    EXPECT_EQ(value(kDropShadow, kEnabled), 0);
    EXPECT_EQ(picture(), before);
}

TEST_F(MVLayerEffectsTest, EffectsThatWereOffAreOnWhileThePagesAreOpenAndOffAgainAfterLoseChanges) {
    buildLayer();
    // The effects are switched off with undo recording off, because the last check expects an
    // empty undo stack and would otherwise find this preparation in it.
    image->undoManager()->disableUndoRegistration();
    image->enableEffects();
    layer("A")->disableEffectsQuiet();
    image->undoManager()->enableUndoRegistration();
    // The test means something only if the layer's effects really are off before the pages open.
    ASSERT_FALSE(layer("A")->areEffectsEnabled());
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    // Opening the pages switches the effects on so that edits can be seen. This is part of the
    // edit, so Lose Changes has to take it back too, although no value was touched on the pages.
    EXPECT_TRUE(layer("A")->areEffectsEnabled());
    click(pages->cancelButton());
    chooseOn(pages->presentedSheet(), QStringLiteral("Lose Changes"));
    EXPECT_FALSE(layer("A")->areEffectsEnabled());
    EXPECT_FALSE(image->undoManager()->canUndo());
}

TEST_F(MVLayerEffectsTest, ThePanelGoingAwayKeepsTheEditAsOneStepAndTheNextChangeIsItsOwn) {
    buildLayer();
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    addDropShadow(*pages);
    // A click outside the panel hides it.
    navigation->hide();
    settle();
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_EQ(undoTitle(*image->undoManager()).value_or(QString()), QStringLiteral("Edit Layers Effects"));

    (void)image->addEmptyLayer();
    settle();
    EXPECT_EQ(undoTitle(*image->undoManager()).value_or(QString()), QStringLiteral("Add Layer"));
    // The first undo removes only the added layer and the second only the effects edit, which
    // proves both the order and the separation of the two steps.
    undo();
    EXPECT_EQ(rows(), QStringList{"A"});
    EXPECT_EQ(value(kDropShadow, kEnabled), 1) << "the effects edit is a step of its own";
    undo();
    EXPECT_EQ(value(kDropShadow, kEnabled), 0);
    EXPECT_FALSE(image->undoManager()->canUndo());

    // Shown again, the panel starts at its list.
    navigation->show();
    // Hiding also dropped the effects pages, so showing the panel again does not bring back a page
    // whose edit is over.
    settle();
    EXPECT_FALSE(pagesShown());
}

TEST_F(MVLayerEffectsTest, ADeletedPageNeverLeavesUndoRecordingOff) {
    buildLayer();
    {
        // The constructor alone begins the edit and the destructor must end it. The block destroys
        // the page without Close or Cancel, so the checks after it see what the destructor did.
        MVLayerEffectsController pages(layer("A"));
        EXPECT_TRUE(image->isEditingLayerEffects());
    }
    EXPECT_FALSE(image->isEditingLayerEffects());
    // If recording stayed off after the page was gone, later changes to the document could not be
    // undone.
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
}

TEST_F(MVLayerEffectsTest, OnlyTheNineEffectSeguesPassAnEffect) {
    buildLayer();
    MVLayerEffectsController pages(layer("A"));
    for (const QString& key : MVLayerEffectsController::effectKeys()) {
        MVLayerEffectController destination;
        // The segue hands the layer's effect to the destination page before it is shown, which is
        // how the page knows what to edit.
        pages.prepareForSegue(MVLayerEffectsController::segueIdentifierForEffectKey(key), destination);
        EXPECT_EQ(destination.effect(), effect(key)) << key.toStdString();
        // The comparison above would also hold if both sides were null, so the effect's presence
        // is checked separately.
        EXPECT_TRUE(destination.effect()) << key.toStdString();
    }
    EXPECT_EQ(MVLayerEffectsController::segueIdentifierForEffectKey(kDropShadow),
              QStringLiteral("MVLayerDropShadowEffectSegueIdentifier"));
    MVLayerEffectController other;
    // An identifier that belongs to none of the effects must leave the destination without one.
    pages.prepareForSegue(QStringLiteral("MVInfoLayerSegueIdentifier"), other);
    EXPECT_FALSE(other.effect());
}

// The effects sheet offers enabling or disabling, never both.
TEST_F(MVLayerEffectsTest, TheSheetOffersWhatTheLayersEffectsAllow) {
    buildLayer();
    click(panel->fxButtonItem());
    EXPECT_EQ(sheet()->title(), QStringLiteral("Layer Effects"));
    // With no effect switched on there is nothing to disable, copy, clear or rasterize, so the
    // sheet offers only the editor and Cancel.
    EXPECT_EQ(sheet()->entryTitles(), (QStringList{"Edit Effects...", "Cancel"}));
    chooseOn(sheet(), QStringLiteral("Cancel"));

    image->undoManager()->disableUndoRegistration();
    // One enabled effect is enough to bring up the full sheet. It is set directly, with recording
    // off, as mere preparation.
    effect(kDropShadow)->properties()->setBool(true, kEnabled);
    image->undoManager()->enableUndoRegistration();
    click(panel->fxButtonItem());
    EXPECT_EQ(sheet()->entryTitles(), (QStringList{"Edit Effects...", "Disable Effects", "Copy Effects",
                                                   "Clear Effects", "Rasterize Effects", "Cancel"}));
    chooseOn(sheet(), QStringLiteral("Disable Effects"));
    EXPECT_FALSE(layer("A")->areEffectsEnabled());

    // The row's fx icon opens the same sheet.
    auto* row = dynamic_cast<MVLayerCell*>(cellOf("A"));
    ASSERT_TRUE(row);
    // The view's handler is called directly with the row's fx icon, so this checks which sheet it
    // opens and not how the click is delivered.
    panel->fxClicked(*row->fxView());
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->entryTitles().contains(QStringLiteral("Enable Effects")));
    EXPECT_FALSE(sheet()->entryTitles().contains(QStringLiteral("Disable Effects")));
    chooseOn(sheet(), QStringLiteral("Enable Effects"));
    EXPECT_TRUE(layer("A")->areEffectsEnabled());
}

TEST_F(MVLayerEffectsTest, RasterizeEffectsBakesThemAsOneStep) {
    // B fills the whole canvas with an opaque colour, so the shadow is compared as blended with
    // another layer and not just over clear pixels.
    addToRoot({painted("B", CGRectMake(0, 0, 16, 16), kGreen), painted("A", CGRectMake(4, 4, 8, 8), kRed)});
    image->activateMerger(layer("A"));
    show();
    image->undoManager()->disableUndoRegistration();
    effect(kDropShadow)->properties()->setBool(true, kEnabled);
    image->undoManager()->enableUndoRegistration();
    // This is the reference: the picture with the shadow still computed live. Rasterizing must
    // leave the look unchanged, and undo must bring back exactly this.
    const QImage shadowed = picture();
    click(panel->fxButtonItem());
    chooseOn(sheet(), QStringLiteral("Rasterize Effects"));
    EXPECT_EQ(undoTitle(*image->undoManager()).value_or(QString()), QStringLiteral("Rasterize Effects"));
    // The shadow is now in the layer's pixels. An effect still enabled would draw a second one
    // around them.
    EXPECT_FALSE(image->activeLayer()->hasAnyEffectEnabled()) << "baked, not drawn twice";
    const QImage baked = picture();
    for (int y = 0; y < baked.height(); ++y)
        for (int x = 0; x < baked.width(); ++x) {
            const QRgb a = baked.pixel(x, y), b = shadowed.pixel(x, y);
            // Baked pixels are stored and blended again, so each channel may be off by up to 2 of
            // 255 from rounding. The assertion stops at the first pixel further away and names its
            // position.
            ASSERT_NEAR(qRed(a), qRed(b), 2) << x << "," << y;
            ASSERT_NEAR(qGreen(a), qGreen(b), 2) << x << "," << y;
            ASSERT_NEAR(qBlue(a), qBlue(b), 2) << x << "," << y;
            ASSERT_NEAR(qAlpha(a), qAlpha(b), 2) << x << "," << y;
        }
    undo();
    EXPECT_EQ(picture(), shadowed);
    EXPECT_FALSE(image->undoManager()->canUndo());
}

// The choices of the effects are lists of named options, the yes-or-no values
// switches, and a choice made on the page is the effect's value.
TEST_F(MVLayerEffectsTest, ChoicesShowTheirOptionsByName) {
    buildLayer();
    // This page object stays alive to the end of the test, which keeps the effects edit open while
    // the separate pages below are built and clicked.
    MVLayerEffectsController pages(layer("A"));
    struct Case {
        // A case names an effect and a property and lists what its row must show, either as
        // segments in order or as the text of a pop-up.
        const char* effect;
        const char* key;
        QStringList segments;  // empty: a pop-up showing `shown`
        const char* shown;
    };
    const std::vector<Case> cases{
        {"stroke", "position", {"Outside", "Inside", "Center"}, ""},
        {"innerGlow", "position", {"Edge", "Center"}, ""},
        {"outerGlow", "type", {"Distance", "Blur"}, ""},
        {"bevelEmboss", "position", {"Outside", "Inside"}, ""},
        {"gradientOverlay", "repeat", {"None", "Normal", "Mirrored"}, ""},
        {"gradientOverlay", "shape", {}, "Linear"},
        {"dropShadow", "blending", {}, "Normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + "." + c.key);
        MVLayerEffectController page;
        // A page needs no navigation stack to be examined: setting the effect is enough to give it
        // the rows that are looked up next.
        page.setEffect(effect(QString::fromLatin1(c.effect)));
        // Cells are named after the property, so "position" is shown by "positionCell".
        const QString cellName = QString::fromLatin1(c.key) + QStringLiteral("Cell");
        if (c.segments.isEmpty()) {
            auto* popUp = childOfKind<MVBasicPresetCell>(&page, cellName);
            ASSERT_TRUE(popUp);
            EXPECT_EQ(popUp->detailLabel()->text(), QString::fromLatin1(c.shown));
            // A pop-up has no segments to compare, so the case ends here.
            continue;
        }
        auto* row = childOfKind<MVSegmentWideTableViewCell>(&page, cellName);
        ASSERT_TRUE(row);
        QStringList titles;
        for (int i = 0; i < row->segment()->numberOfSegments(); ++i) titles << row->segment()->titleForSegmentAtIndex(i);
        // Both the names and their order must match, since a click picks a segment by its index.
        EXPECT_EQ(titles, c.segments);
    }
    for (const auto& [effectKey, key] : {std::pair{"bevelEmboss", "hardEdges"}, std::pair{"gradientOverlay", "invert"},
                                         std::pair{"gradientOverlay", "dither"}}) {
        MVLayerEffectController page;
        page.setEffect(effect(QString::fromLatin1(effectKey)));
        // Only the kind of row matters here: a yes-or-no value must be shown as a switch.
        EXPECT_TRUE(childOfKind<MVSwitchTableViewCell>(&page, QString::fromLatin1(key) + QStringLiteral("Cell"))) << key;
    }

    MVLayerEffectController stroke;
    stroke.setEffect(effect(QStringLiteral("stroke")));
    auto* position = childOfKind<MVSegmentWideTableViewCell>(&stroke, QStringLiteral("positionCell"));
    ASSERT_TRUE(position);
    click(position->segment()->segmentButton(2));
    // The stored value is not the segment's index. Center is the third segment, index 2, but the
    // effect holds 3, so the page has to translate between the two.
    EXPECT_EQ(value(QStringLiteral("stroke"), QStringLiteral("position")), 3) << "Center";
}

// The page's Reset row puts the effect's values back and leaves it on.
TEST_F(MVLayerEffectsTest, ResetOnAnEffectPagePutsItsValuesBack) {
    buildLayer();
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    const float distance = value(kDropShadow, kDistance);
    addDropShadow(*pages);
    // Reset can be seen to work only if the distance has really moved away from its starting
    // value.
    ASSERT_GT(value(kDropShadow, kDistance), distance);
    auto* page = dynamic_cast<MVLayerEffectController*>(topOf(*pages));
    ASSERT_TRUE(page);
    // The effect's own rows are in section 0 and Reset is alone in the second section, so it is
    // chosen by position after its name has been checked.
    ASSERT_EQ(page->numberOfSections(), 2);
    ASSERT_EQ(page->staticCell(1, 0)->objectName(), QStringLiteral("resetCell"));
    page->didSelectRowAtIndexPath(1, 0);
    settle();
    EXPECT_EQ(value(kDropShadow, kDistance), distance);
    EXPECT_EQ(value(kDropShadow, kEnabled), 1);
    // Reset is one more change within the open edit. It neither closes the pages nor ends the
    // edit.
    EXPECT_TRUE(image->isEditingLayerEffects());
}

// A colour typed into the editor the stroke's colour row opens is drawn at
// once and belongs to the one step "Close" makes.
TEST_F(MVLayerEffectsTest, AColourPickedOnThePagesIsDrawnAndCloseKeepsItAsOneStep) {
    buildLayer();
    // The square begins at x = 4, so (3, 8) lies one pixel to its left, halfway down. It is clear
    // until a stroke is drawn outside the edge.
    ASSERT_EQ(pixelAt(3, 8)[3], 0);
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    strokeInBlue(*pages);
    expectNear(pixelAt(3, 8), {0, 0, 255, 255}, 3);
    // The colour was committed in an editor of its own, yet it must not add an undo step while the
    // effects edit is open.
    EXPECT_FALSE(image->undoManager()->canUndo());

    click(pages->closeButton());
    EXPECT_FALSE(image->isEditingLayerEffects());
    // Closing must not change what is drawn: the colour shown during the edit is the one that is
    // kept.
    expectNear(pixelAt(3, 8), {0, 0, 255, 255}, 3);
    undo();
    EXPECT_FALSE(image->undoManager()->canUndo()) << "one step";
    EXPECT_EQ(pixelAt(3, 8)[3], 0);
    // The single undo takes back the colour together with the switch. Checking the pixel alone
    // would miss a colour left blue on a stroke that is off.
    expectBlack(effect(QStringLiteral("stroke"))->color());
}

TEST_F(MVLayerEffectsTest, LoseChangesGivesTheColourBack) {
    buildLayer();
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    strokeInBlue(*pages);
    expectNear(pixelAt(3, 8), {0, 0, 255, 255}, 3);
    // strokeInBlue ends on the stroke's page, and the Cancel button used next belongs to the
    // effects page below it.
    pages->navigationController()->popViewControllerAnimated(false);
    settle();
    click(pages->cancelButton());
    chooseOn(pages->presentedSheet(), QStringLiteral("Lose Changes"));
    settle();
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_EQ(pixelAt(3, 8)[3], 0);
    // The colour is checked on the effect itself, because a switched-off stroke draws nothing and
    // would hide a colour that was not restored.
    expectBlack(effect(QStringLiteral("stroke"))->color());
    EXPECT_FALSE(image->undoManager()->canUndo());
}

// The gradient overlay's gradient row opens the gradient editor on the
// overlay's very gradient, on the pages' stack, and its Close comes back.
TEST_F(MVLayerEffectsTest, TheGradientRowOpensTheGradientEditorOnTheOverlaysGradient) {
    // New overlays get the gradient library's default gradient, as in the program.
    KivGradientPresetItem::registerClass();
    struct Unregister {
        // The default makers are shared by the whole process. Clearing them in a destructor covers
        // every way out of the test, including a failed assertion that returns early.
        ~Unregister() {
            KivGradientPresetItemInterface::setDefaultGradientMaker(nullptr);
            KivGradientItem::setDefaultGradientMaker(nullptr);
        }
    } unregister;
    buildLayer();
    MVLayerEffectsController* pages = openPages();
    ASSERT_TRUE(pages);
    click(pages->effectSwitch(QStringLiteral("gradientOverlay")));
    MVLayerEffectController* page = openEffect(*pages, QStringLiteral("gradientOverlay"));
    ASSERT_TRUE(page);
    const auto overlay = std::dynamic_pointer_cast<KivGradientOverlayEffect>(effect(QStringLiteral("gradientOverlay")));
    // Later lines use the gradient without checking again, so both the overlay and its gradient
    // must exist here.
    ASSERT_TRUE(overlay && overlay->gradientItem());
    ASSERT_TRUE(childOfKind<MVGradientPresetCell>(page, QStringLiteral("gradientItemCell")));
    clickRow(*page, QStringLiteral("gradientItemCell"));
    auto* editor = dynamic_cast<MVGradientEditorRootController*>(topOf(*pages));
    ASSERT_TRUE(editor);
    // The two pointers must be equal: the editor works on the overlay's own gradient, not on one
    // that merely looks the same.
    EXPECT_EQ(std::dynamic_pointer_cast<KivGradientPresetItemInterface>(editor->gradient()), overlay->gradientItem());
    EXPECT_TRUE(image->isEditingLayerEffects());
    // A gradient picked there is the one the overlay draws with.
    const auto original = overlay->gradientItem();
    // Picking a preset in the editor is done by calling its handler with a new gradient, blue at
    // both ends.
    editor->didTapPresetItem(KivGradientPresetItem::initWithColor1(
        KivColorPresetItem::colorWithColor(Color::colorWithRed(0, 0, 1, 1)),
        KivColorPresetItem::colorWithColor(Color::colorWithRed(0, 0, 1, 1))));
    settle();
    const auto drawn = std::dynamic_pointer_cast<KivGradientPresetItem>(overlay->gradientItem());
    ASSERT_TRUE(drawn);
    // After the pick, the editor and the overlay must again share one gradient, or further edits
    // would not show in the overlay.
    EXPECT_EQ(drawn, editor->gradient());
    EXPECT_NE(overlay->gradientItem(), original);
    click(editor->gradientEditorController()->closeButton());
    settle();
    // Closing the editor removes only its own page. The overlay's page is on top again and the
    // effects edit is still open.
    EXPECT_EQ(topOf(*pages), page);
    EXPECT_TRUE(image->isEditingLayerEffects());
}

}  // namespace
