// The driven runs of the panels: the colour editor and the dock's swatches,
// the layer's opacity on its options page and full-screen mode.
#include "EndToEndRun.h"

#include "app/canvas/CanvasView.h"
#include "app/controls/MVAreaSlider.h"
#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVNumericPadCell.h"
#include "app/controls/MVNumericPadController.h"
#include "app/controls/MVSegmentedButtonBar.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVTextField.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVFullscreenOverlay.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/layers/MVLayerSimpleCell.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/presets/MVColorCollectionCell.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorsCollectionController.h"
#include "app/panels/presets/MVColorsDockController.h"
#include "app/panels/tools/MVToolIpadButton.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivCropTool.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "foundation/UIColorAdditions.h"
#include "platform/UndoManager.h"
#include "tests/app/mainview/EventLoopWait.h"

#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace endtoend {

// Clicks the colour button and returns the editor in its Editor mode, with the hex field there to
// be read. The same button closes the editor again in closeColorEditor, so this expects it to be
// closed. Null means the run has failed and the caller just returns.
MVColorEditorController* EndToEndRun::openColorEditor() {
    QTest::mouseClick(mainView_.colorButton(), Qt::LeftButton);
    // The editor is made on its first opening.
    MVColorEditorRootController* root = nullptr;
    // The root is fetched anew at each poll, since it can still be null right after the click. The
    // pointer from the last poll is the one used below.
    if (!runEventsUntil([&] { return (root = mainView_.colorEditor()) && root->isVisible(); }))
        return fail("no colour editor"), nullptr;
    MVColorEditorController* editor = root->colorEditorController();
    // The mode button is clicked only when another mode is showing. The visible hex field is the
    // sign that the switch is done, and colours() reads its text.
    if (editor->viewModeSegment()->selectedSegmentIndex() != MVColorEditorController::Editor) {
        QWidget* mode = editor->viewModeSegment()->segmentButton(MVColorEditorController::Editor);
        if (!clickOnTop(mode, mode->rect().center())) return nullptr;
        if (!runEventsUntil([&] { return editor->hexTextField()->isVisible(); }))
            return fail("the editor mode shows no hex field"), nullptr;
    }
    return editor;
}

// Needs an editor that was opened before: the wait dereferences colorEditor() without a null
// check. The click is the same as the opening one, so calling this on a closed editor would open
// it.
bool EndToEndRun::closeColorEditor() {
    QTest::mouseClick(mainView_.colorButton(), Qt::LeftButton);
    return runEventsUntil([&] { return !mainView_.colorEditor()->isVisible(); }) || fail("the colour editor stays");
}

// The active tool's colour as "#rrggbb" in lower case, the form that QColor::name() gives. It is
// empty when there is no active tool or its colour is not a KivColorPresetItem, so a comparison
// with a real colour name then fails instead of crashing.
QString EndToEndRun::toolColour() const {
    const auto tool = mainView_.activeTool();
    const auto colour = tool ? std::dynamic_pointer_cast<KivColorPresetItem>(tool->color()) : nullptr;
    return colour ? qColorFromColor(colour->color()).name() : QString();
}

// Paints one stroke in a colour picked on the editor's sliders and one in a swatch's colour, then
// saves the composite and the names of both colours. The editor is closed before the first stroke,
// and each colour is checked on the tool itself before anything is painted with it.
bool EndToEndRun::colours() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!pickTool(editorStroke().tool)) return false;
    MVColorEditorController* editor = openColorEditor();
    if (!editor) return false;
    // Red on the strip, blue across and green up on the square.
    QWidget* red = editor->slidersModeRGBSegment()->segmentButton(0);
    if (!clickOnTop(red, red->rect().center())) return false;
    // Turns fractions of the slider's picture into a widget point, with y counted upwards from the
    // bottom edge. In a picture with left 10, top 0, width 200 and height 100, the fractions 0.2
    // and 0.6 give x = 10 + 40 = 50 and y = 100 - 60 = 40.
    const auto pointOn = [](const MVAreaSlider* slider, double x, double y) {
        const QRectF p = slider->pictureRect();
        return QPointF(p.left() + x * p.width(), p.bottom() - y * p.height()).toPoint();
    };
    if (!clickOnTop(editor->rectSlider(), pointOn(editor->rectSlider(), 0.5, 0.85))) return false;
    if (!clickOnTop(editor->squareSlider(), pointOn(editor->squareSlider(), 0.2, 0.6))) return false;
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-editor-picked"));
    // The hex field holds the digits without "#", while toolColour() has it. The comparison below
    // is case-sensitive, so the field has to show lower-case digits.
    const QString picked = QLatin1Char('#') + editor->hexTextField()->text();
    if (toolColour() != picked)
        return fail(QStringLiteral("the editor shows %1 but the tool paints %2").arg(picked, toolColour()));
    // The comparison above would also pass if the clicks had changed nothing, as the editor and
    // the tool would still agree. Therefore the RGB segment, index 0, must be active and the
    // colour must be other than black.
    if (editor->slidersMode() != 0 || picked == QStringLiteral("#000000"))
        return fail("the clicks on the sliders picked nothing");
    if (!closeColorEditor()) return false;
    if (!paintStroke(editorStroke())) return false;

    // A strong colour the first stroke does not have.
    const QString swatchColour = clickSwatch([&](const KivColorPresetItem& colour) {
        // A swatch of the picked colour would meet clickSwatch's wait before its click had any
        // effect, so such a swatch is passed over. The names are compared, which means that two
        // colours equal in 8 bits a channel count as the same.
        return qColorFromColor(colour.color()).name() != picked &&
               colour.properties()->floatForKey(QStringLiteral("saturation")) > 0.5f;
    });
    // An empty name means that clickSwatch has already reported its failure.
    if (swatchColour.isEmpty()) return false;
    if (!paintStroke(swatchStroke())) return false;
    nextFrame();
    nextFrame();
    shot(QStringLiteral("02-swatch-painted"));
    if (!saveComposite(ColouredComposite)) return fail("no composite");
    QFile file(folder_.filePath(ColoursPath));
    // If the file does not open, nothing is written; a write that returns -1 fails as well. The
    // file has one colour a line in the order of the strokes: the editor's first, the swatch's
    // second.
    if (!file.open(QIODevice::WriteOnly) || file.write((picked + '\n' + swatchColour + '\n').toUtf8()) < 0)
        return fail("could not write the colours");
    return true;
}

// Clicks the first swatch, in the order of cells(), that the caller wants and that lies in the
// visible part of the dock. It returns the colour's name once the active tool has taken it, or an
// empty string after a failure. The colour goes to the tool active at that moment, so the caller
// picks its tool first.
QString EndToEndRun::clickSwatch(const std::function<bool(const KivColorPresetItem&)>& wanted) {
    MVColorsCollectionController* swatches = mainView_.colorsDock()->collectionController();
    for (MVColorCollectionCell* cell : swatches->cells()) {
        const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(cell->presetItem());
        // The cell's rectangle is mapped to the viewport's coordinates, as a cell scrolled out of
        // view still exists but cannot be clicked. A cell whose item is not a colour is skipped
        // before wanted() is asked.
        if (!colour || !wanted(*colour) ||
            !swatches->viewport()->rect().intersects(QRect(cell->mapTo(swatches->viewport(), QPoint()), cell->size())))
            continue;
        const QString name = qColorFromColor(colour->color()).name();
        if (!clickOnTop(cell, cell->rect().center())) return {};
        // The click counts as done when the tool has the colour, not when the cell looks selected,
        // so a stroke painted next has the swatch's colour.
        if (!runEventsUntil([&] { return toolColour() == name; }))
            return fail(QStringLiteral("the swatch %1 left the tool at %2").arg(name, toolColour())), QString();
        return name;
    }
    return fail("the dock shows no swatch to pick"), QString();
}

// Sets the painted layer's opacity twice on its options page, to 40 by mouse on the numeric pad
// and to 60 by keyboard, and saves a composite at each value as well as at the start. It then
// types a crop ratio on the pad, to try the same kind of field among a tool's options.
bool EndToEndRun::opacity() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!paintStroke(selectedStroke())) return false;
    if (!saveComposite(OpaqueComposite)) return fail("no composite");
    const auto image = controller()->activeKivImage();
    // The layer's row is looked up by this name, as the cells are matched by the text of their
    // titles.
    const QString name = image->activeLayer() ? image->activeLayer()->name() : QString();
    QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
    MVLayersNavController* panel = mainView_.layersNavController();
    MVLayerSimpleCell* row = nullptr;
    // The search is repeated at each poll, because the rows may appear only some time after the
    // click. The inner loop does not stop at a match, so of several visible rows with the same
    // title the last one found is taken.
    if (!runEventsUntil([&] {
            for (QWidget* w : mainView_.layersPanel()->findChildren<QWidget*>()) {
                auto* cell = dynamic_cast<MVLayerSimpleCell*>(w);
                if (cell && cell->isVisible() && cell->title()->text() == name) row = cell;
            }
            return panel->isVisible() && row;
        }))
        return fail("the layers panel shows no row for the painted layer");
    QTest::mouseClick(row->infoButton(), Qt::LeftButton);
    MVLayerOptionsContoller* page = nullptr;
    // The top controller is read again at each poll: until the options page has been pushed, the
    // cast gives null and the wait goes on.
    if (!runEventsUntil([&] {
            page = dynamic_cast<MVLayerOptionsContoller*>(panel->topViewController());
            return page && page->isVisible();
        }))
        return fail("the info button opened no options page");
    MVNumericField* field = page->opacityCell()->numericField();
    // The field is typed in percent but its property holds a fraction, so 40 must arrive as 0.4.
    // The tolerance is there because 0.4 has no exact float value. QObject has a property() of its
    // own, and the qualified call picks the one of the bound control. With no property bound the
    // answer is false.
    const auto opacityIs = [field](float value) {
        const auto& property = field->MVBoundControl::property();
        return property && std::abs(property->value() - value) < 1e-4f;
    };

    // By mouse: the field, then 4, 0 and OK on its pad, each pressed where
    // the window shows it, so that a pad under the panel would fail here.
    if (!clickOnTop(field, field->rect().center())) return false;
    if (!runEventsUntil([&] { return field->pad() && field->pad()->isVisible(); }))
        return fail("a click in the opacity field opened no pad");
    MVNumericPadController* pad = field->pad();
    // The keys are clicked on the pad one after the other, so "4" and "0" make 40.
    if (!clickPadKeys(pad, {"4", "0"})) return false;
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-pad-typed"));
    if (!pad->isVisible() || field->pad() != pad) return fail("the pad went while typing on it");
    if (!clickOnTop(pad->okButton(), pad->okButton()->rect().center())) return false;
    // The value alone is not enough: the pad must be gone and the program idle before the
    // composite is saved, or the picture could still be the one from before the change.
    if (!runEventsUntil([&] { return opacityIs(0.4f) && !field->pad() && idle(); }))
        return fail(QStringLiteral("OK on the pad did not set the opacity (the field shows %1)").arg(field->text()));
    if (!saveComposite(Opacity40Composite)) return fail("no composite");

    // By keyboard: the field, 6, 0 and Return.
    if (!clickOnTop(field, field->rect().center())) return false;
    // The pad only has to exist here, not to be visible, since the digits go to the field and no
    // key of the pad is clicked.
    if (!runEventsUntil([&] { return field->pad() != nullptr; })) return fail("the second click opened no pad");
    // The field still shows 40 from the pad. The wait below asks for 0.6, so the typed digits must
    // replace the old text and not be added to it.
    QTest::keyClicks(field, QStringLiteral("60"));
    QTest::keyClick(field, Qt::Key_Return);
    if (!runEventsUntil([&] { return opacityIs(0.6f) && !field->pad() && idle(); }))
        return fail(QStringLiteral("Return did not set the opacity (the field shows %1)").arg(field->text()));
    nextFrame();
    shot(QStringLiteral("02-keyboard-60"));
    if (!saveComposite(Opacity60Composite)) return fail("no composite");
    // The layers button also hides its panel. The panel is closed before the crop tool's options
    // are used.
    QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
    if (!runEventsUntil([&] { return !panel->isVisible(); })) return fail("the layers panel stays");

    // A tool's options: the crop tool's custom ratio, 3 typed on the pad.
    if (!pickTool(cropBox().tool)) return false;
    const auto crop = std::dynamic_pointer_cast<KivCropTool>(mainView_.activeTool());
    if (!crop) return fail("the Crop tool is not a crop tool");
    // The ratio kind is set straight in the tool's properties, with no click on the options bar.
    // It comes before the wait for the ratio field, which must be enabled as well as visible. Note
    // the order of the arguments: the value first, then the key.
    crop->properties()->setInteger(KivCropTool::Custom, KivCropTool::AspectRatioKey);
    // The field is looked up once, by its type and key. If it is not found, the null pointer makes
    // the wait below run out and fail.
    auto* aspectX = childOfKind<MVNumericField>(&window_, KivCropTool::AspectXKey);
    if (!runEventsUntil([&] { return aspectX && aspectX->isVisible() && aspectX->isEnabled(); }))
        return fail("the crop options show no ratio field");
    if (!clickOnTop(aspectX, aspectX->rect().center())) return false;
    if (!runEventsUntil([&] { return aspectX->pad() && aspectX->pad()->isVisible(); }))
        return fail("a click in the ratio field opened no pad");
    MVNumericPadController* cropPad = aspectX->pad();
    if (!clickPadKeys(cropPad, {"3"})) return false;
    nextFrame();
    nextFrame();
    shot(QStringLiteral("03-crop-ratio-pad"));
    if (!clickOnTop(cropPad->okButton(), cropPad->okButton()->rect().center())) return false;
    // An exact comparison is right here, unlike the one for the opacity, because 3 is exact as a
    // float.
    if (!runEventsUntil([&] { return crop->properties()->floatForKey(KivCropTool::AspectXKey) == 3.0f && !aspectX->pad(); }))
        return fail(QStringLiteral("OK on the pad did not set the ratio (the field shows %1)").arg(aspectX->text()));
    return quitWithTheKeys();
}

// Enters full-screen mode by the menu bar's button, picks tools, sets the size, paints and undoes
// on the overlay's strip, and leaves by the same button. F11 then goes in and out once more. The
// last part, back in the normal window, tries the pen, Pencil Mode and a finger.
bool EndToEndRun::fullscreen() {
    if (!activate()) return false;
    if (!waitForShownDocument(QString())) return fail("no new document at start");
    if (!saveComposite(BlankComposite)) return fail("no composite");
    // Lists the visible bars by object name and the visible menus by title. The order is fixed, so
    // two lists can be compared directly: the list must be empty in full-screen mode and equal to
    // the first one after leaving. A bar that is not found counts as not shown.
    const auto shownWidgets = [&] {
        QStringList shown;
        for (const char* name : {"toolsBar", "optionsView", "rightView"})
            if (auto* bar = window_.findChild<QWidget*>(QString::fromLatin1(name)); bar && bar->isVisible())
                shown << QString::fromLatin1(name);
        for (const QAction* menu : window_.menuBar()->actions())
            if (menu->isVisible()) shown << menu->text();
        return shown;
    };
    const QStringList before = shownWidgets();
    // Kept in full, so that leaving must bring back the exact state, for example maximized, and
    // not just clear the full-screen flag.
    const Qt::WindowStates stateBefore = window_.windowState();
    auto* fullscreenButton = window_.menuBar()->findChild<QToolButton*>(QStringLiteral("menuFullscreen"));
    if (!fullscreenButton) return fail("the menu bar has no Fullscreen Mode button");
    if (!clickOnTop(fullscreenButton, fullscreenButton->rect().center())) return false;
    MVFullscreenOverlay* overlay = nullptr;
    // The overlay is read at each poll, as it may be null before the mode is entered. The pointer
    // is then used to the end of the run, even after the mode has been left.
    if (!runEventsUntil([&] {
            overlay = mainView_.fullscreenOverlay();
            return mainView_.fullscreenMode() && overlay && overlay->isVisible() && shownWidgets().isEmpty() &&
                   idle();
        }))
        return fail(QStringLiteral("full-screen mode still shows %1").arg(shownWidgets().join(QStringLiteral(", "))));
    if (!(window_.windowState() & Qt::WindowFullScreen)) return fail("the window is not full screen");
    nextFrame();
    nextFrame();
    shot(QStringLiteral("01-fullscreen"));

    // The sliders follow the tool: none for the eyedropper, both for the eraser.
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    // Made active through the tools container, without a click on the strip.
    tools->setActiveTool(tools->toolByType(static_cast<qint64>(KivToolType::Eyedropper)));
    if (!runEventsUntil([&] { return !overlay->sizeSlider()->isEnabled() && !overlay->opacitySlider()->isEnabled(); }))
        return fail("the eyedropper leaves the strip's sliders enabled");
    // Clicks the strip's first button whose tool has the given type, then waits until the main
    // view's active tool is that very object, not just one of the same type. Buttons without a
    // KivTool are skipped.
    const auto pickOnStrip = [&](KivToolType type) {
        for (MVToolIpadButton* button : overlay->toolButtons()) {
            const auto tool = std::dynamic_pointer_cast<KivTool>(button->tool());
            if (!tool || tool->type() != static_cast<qint64>(type)) continue;
            if (!clickOnTop(button, button->rect().center())) return false;
            return runEventsUntil([&] { return mainView_.activeTool() == tool; }) ||
                   fail(QStringLiteral("the strip's button did not pick %1").arg(tool->name()));
        }
        return fail("the strip has no button for the tool");
    };
    if (!pickOnStrip(KivToolType::Eraser)) return false;
    if (!runEventsUntil([&] { return overlay->sizeSlider()->isEnabled() && overlay->opacitySlider()->isEnabled(); }))
        return fail("the eraser leaves the strip's sliders disabled");
    if (!pickOnStrip(KivToolType::Paint)) return false;
    if (overlay->sizeSlider()->thumbLetter() != QStringLiteral("S")) return fail("the size slider shows no S");

    // 12, then the stroke's size, set on the strip; the stroke and its undo.
    mainView_.setToolColor(QColor(Qt::black));
    // Both sizes go through the strip's own slider, which is passed in; brushSize() calls the same
    // helper without one.
    if (!setBrushSize(12, QStringLiteral("02-size-12"), overlay->sizeSlider())) return false;
    if (!setBrushSize(sizedStroke().size, QStringLiteral("03-size-dragged"), overlay->sizeSlider())) return false;
    const auto undo = controller()->activeMVDocument()->undoManager();
    // Counted after the tools and sizes are set, so that only the stroke can account for the next
    // step.
    const std::size_t steps = undo->undoCount();
    // The stroke is drawn only once the program is idle, since the second half of the condition is
    // not evaluated after a failed wait. Either failure gives the same message.
    if (!runEventsUntil([&] { return idle(); }) || !draw(sizedStroke())) return fail("busy before the stroke");
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail("the stroke was not committed");
    nextFrame();
    shot(QStringLiteral("04-painted"));
    if (!saveComposite(SizedComposite)) return fail("no composite");
    if (!clickOnTop(overlay->undoButton(), overlay->undoButton()->rect().center())) return false;
    // The count must return to exactly its value before the stroke, so an Undo that took back more
    // than one step would fail too.
    if (!runEventsUntil([&] { return undo->undoCount() == steps && idle(); })) return fail("the strip's Undo did not undo");
    if (!saveComposite(UndoneComposite)) return fail("no composite");

    // The button must still be within reach in full-screen mode, although the menus beside it are
    // hidden.
    if (!clickOnTop(fullscreenButton, fullscreenButton->rect().center())) return false;
    if (!runEventsUntil([&] { return !mainView_.fullscreenMode() && shownWidgets() == before && !overlay->isVisible(); }))
        return fail(QStringLiteral("leaving full screen shows %1, not %2")
                        .arg(shownWidgets().join(QStringLiteral(", ")), before.join(QStringLiteral(", "))));
    if (window_.windowState() != stateBefore) return fail("the window keeps another state");
    // The blank document shows again on the screen.
    if (!runEventsUntil([&] { return idle() && qGray(onScreen({0.5, 0.25})) > 240; }))
        return fail("the document is not shown after leaving full screen");
    shot(QStringLiteral("05-left"));

    // The desktop's F11 (View > Fullscreen) enters the same mode and leaves it,
    // though the menus are hidden meanwhile.
    QTest::keyClick(&window_, Qt::Key_F11);
    if (!runEventsUntil([&] {
            return mainView_.fullscreenMode() && shownWidgets().isEmpty() && overlay->isVisible() && idle();
        }))
        return fail("F11 did not enter full-screen mode");
    if (!(window_.windowState() & Qt::WindowFullScreen)) return fail("F11 left the window as it was");
    nextFrame();
    shot(QStringLiteral("05-f11"));
    QTest::keyClick(&window_, Qt::Key_F11);
    if (!runEventsUntil([&] { return !mainView_.fullscreenMode() && shownWidgets() == before && idle(); }))
        return fail("F11 did not leave full-screen mode");
    if (window_.windowState() != stateBefore) return fail("F11 left the window in another state");

    // The pen shows Pencil Mode once; pen-only input ignores a finger.
    QToolButton* pencil = mainView_.pencilModeButton();
    if (!pencil || pencil->isVisible()) return fail("Pencil Mode shows before the pen was used");
    // Two short pen strokes, each 40 pixels to the right. The button must be visible after both,
    // so one that was hidden again by the second use of the pen would fail.
    for (const QPointF& at : {onView({0.3, 0.6}), onView({0.6, 0.6})}) {
        penStroke(at, at + QPointF(40, 0));
        if (!runEventsUntil([&] { return pencil->isVisible() && idle(); })) return fail("the pen did not show Pencil Mode");
    }
    MVAppController* app = MVAppController::sharedInstance();
    // False as long as there is no info bar, so it can be polled before the first message appears.
    const auto infoBarSays = [&](const QString& text) {
        return app->infoBarView() && app->infoBarView()->text() == text;
    };
    if (!clickOnTop(pencil, pencil->rect().center())) return false;
    if (!runEventsUntil([&] { return app->isPencilMode() && infoBarSays(QStringLiteral("Pencil Only Mode")); }))
        return fail("Pencil Mode did not switch to pen-only input");
    // Counted after the pen strokes, which may have added steps of their own.
    const std::size_t penSteps = undo->undoCount();
    fingerStroke(onView({0.2, 0.75}), onView({0.8, 0.75}));
    // There is no event to wait for when nothing should happen. Ten frames give a wrongly accepted
    // finger stroke time to reach the undo stack before the count is checked.
    for (int frame = 0; frame < 10; ++frame) nextFrame();
    if (undo->undoCount() != penSteps) return fail("a finger painted in pen-only mode");
    if (!clickOnTop(pencil, pencil->rect().center())) return false;
    if (!runEventsUntil([&] { return !app->isPencilMode() && infoBarSays(QStringLiteral("Finger And Pencil Mode")); }))
        return fail("Pencil Mode did not switch back");
    // The same finger paints again.
    fingerStroke(onView({0.2, 0.75}), onView({0.8, 0.75}));
    // Exactly one step more shows that this stroke was painted and that the ignored one did not
    // turn up late.
    if (!runEventsUntil([&] { return undo->undoCount() == penSteps + 1 && idle(); }))
        return fail("a finger did not paint with finger and pen input");
    nextFrame();
    shot(QStringLiteral("06-finger-paints-again"));
    return quitWithTheKeys();
}

}  // namespace endtoend
