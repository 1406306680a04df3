// Text typed on the canvas of the real window: the text tool chosen from the
// tool column, a click on the canvas, "Héllo wörld ffi 🙂" typed with key
// events into the editing view laid over it, "wörld" selected with the
// keyboard and made bold with the panel's bold toggle, Done in the editing
// view's bar; the layer holds the text and its runs as typed, and the saved
// file, opened in a new start of the program, shows the same pixels. "Hello"
// typed and exported from the export screen as PSD is a layer of the file by
// its name, beside the picture's other layers, as psd-tools reads it.
#include "EndToEndScript.h"
#include "WindowRunPhases.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "tests/app/SliderDrag.h"
#include "app/canvas/CanvasView.h"
#include "app/export/MVExportViewController.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/options/MVOptionsController.h"
#include "app/panels/text/MVFontStyleView.h"
#include "app/controls/MVSlider.h"
#include "app/panels/options/MVToolMoreNavController.h"
#include "app/panels/text/MVFontToggleButton.h"
#include "app/panels/text/MVTextToolMoreTableController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/properties/KivProperty.h"
#include "engine/text/KivFontManager.h"
#include "app/panels/text/MVTextEditor.h"
#include "app/panels/text/MVTextToolController.h"
#include "app/panels/text/MVTextView.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivTextLayer.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivTextTool.h"
#include "platform/UndoManager.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QToolButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace endtoend {
namespace {

// The string is 18 UTF-16 units long, since the emoji takes two of them, 16 and 17. Indexes and
// ranges into it throughout this code count units, not visible characters.
const QString Typed = QStringLiteral("Héllo wörld ffi 🙂");
// "wörld" in UTF-16 units.
constexpr int BoldFrom = 6, BoldTo = 11;

// One object drives one phase in the running program. Each phase method waits on a condition after
// each thing it does that takes effect later, and leaves through fail with a message at the first
// thing that is wrong, so a later step may rely on all earlier ones having worked. The window, the
// main view and the folder come from the base class.
class TextRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    // Types, makes one word bold, ends the typing and checks the layer character by character,
    // then saves. The composite and the path it leaves behind are what the reopening run is
    // compared with.
    bool run() {
        MVTextView* view = nullptr;
        if (!beginTyping(view)) return false;
        const auto document = controller()->activeMVDocument();
        const auto image = controller()->activeKivImage();
        MVTextToolController* panel = textPanel();
        MVTextEditor* editor = view->editor();
        // beginTyping left the whole placeholder selected, so the first character typed replaces
        // it. That is why the view must then hold exactly Typed and not Typed added to something.
        type(editor, Typed);
        if (view->attributedText().string != Typed)
            return fail("the view holds " + view->attributedText().string);
        // Home puts the caret at 0, six presses of Right bring it to 6, and five more with Shift
        // extend the selection to 11. One press moves one UTF-16 unit here only because the emoji,
        // a pair of units, comes after the word; a pair earlier in the text would make the counts
        // differ.
        QTest::keyClick(editor, Qt::Key_Home);
        for (int i = 0; i < BoldFrom; ++i) QTest::keyClick(editor, Qt::Key_Right);
        for (int i = BoldFrom; i < BoldTo; ++i) QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
        // A range is a start and a length, not a start and an end, so the word is {6, 5}.
        if (view->selectedRange() != KivTextTool::Range{BoldFrom, BoldTo - BoldFrom})
            return fail("the keys did not select wörld");
        MVFontToggleButton* bold = panel->fontStyleView() ? panel->fontStyleView()->boldButton() : nullptr;
        if (!bold || !bold->isEnabled()) return fail("the panel has no bold toggle to press");
        QTest::mouseClick(bold, Qt::LeftButton);
        // Looks only at the first unit of the word, enough to know that the toggle has taken
        // effect. The loop over the layer further down checks where the bold begins and ends.
        if (!runEventsUntil([&] { return fontNameAt(view->attributedText(), BoldFrom) == QStringLiteral("DejaVuSans-Bold"); }))
            return fail("the bold toggle left wörld in " + fontNameAt(view->attributedText(), BoldFrom));
        shot(QStringLiteral("01-editing"));

        // Counted just before Done, so that undo steps the typing or the bold toggle may have made
        // cannot pass for the one Done has to make.
        const std::size_t steps = document->undoManager()->undoCount();
        QTest::mouseClick(view->doneButton(), Qt::LeftButton);
        // The typing is over when the image says so, the panel has let go of its text view and
        // nothing is still working. From here on the method reads the layer and no longer touches
        // view or editor.
        if (!runEventsUntil([&] { return !image->isTyping() && !panel->textView() && idle(); }))
            return fail("Done did not end the typing");
        if (document->undoManager()->undoCount() <= steps) return fail("Done made no undo step");
        shot(QStringLiteral("02-done"));
        // The cast gives null both for no active layer and for a layer of another kind, so the one
        // check after it covers both.
        const auto layer = std::dynamic_pointer_cast<KivTextLayer>(image->activeLayer());
        if (!layer) return fail("the active layer is no text layer");
        if (layer->string().string != Typed) return fail("the layer holds " + layer->string().string);
        // Units 6 to 10 must be in the bold face and the others in the regular one. The two units
        // of the emoji are checked as well: they must still name DejaVuSans as their font
        // attribute, whatever font draws the glyph.
        for (int i = 0; i < int(Typed.size()); ++i) {
            const QString expected = i >= BoldFrom && i < BoldTo ? QStringLiteral("DejaVuSans-Bold") : QStringLiteral("DejaVuSans");
            if (fontNameAt(layer->string(), i) != expected)
                return fail(QStringLiteral("character %1 of the layer is in %2").arg(i).arg(fontNameAt(layer->string(), i)));
            if (std::abs(KivTextAttribute::fontSize(valueAt(layer->string(), i, KivTextAttribute::Font)) - 48) > 0.01)
                return fail(QStringLiteral("character %1 of the layer is not at 48 points").arg(i));
        }

        return saveKeepCompositeAndQuit();
    }

    // With nothing selected a size of 12.7 (applied as 12) and a colour go
    // to the text typed next only; an alignment changes the caret's whole line.
    bool styles() {
        MVTextView* view = nullptr;
        if (!beginTyping(view)) return false;
        const auto image = controller()->activeKivImage();
        MVTextToolController* panel = textPanel();
        auto tool = std::dynamic_pointer_cast<KivTextTool>(panel->tool());
        MVTextEditor* editor = view->editor();
        // Typed before either style is changed: these two characters show that a later change with
        // nothing selected leaves existing text alone.
        type(editor, QStringLiteral("ab"));
        // Set between "b" and "c", with only a caret in the text. The size must reach "c" and stay
        // in force for "d" too, which is why both are expected at 12.
        tool->properties()->setFloat(12.7f, KivTextTool::FontSizeKey);
        type(editor, QStringLiteral("c"));
        // Changed after "c", so "c" has the new size but the old black, and "d" has both changes.
        // This tells a colour that goes to the next typed text from one that also reaches
        // backwards.
        tool->setColor(KivColorPresetItem::initWithRed(0.8, 0.1, 0.1));
        type(editor, QStringLiteral("d"));
        // The state of the first line before the second one is typed. The size and colour lambdas
        // below read this value, not the live view.
        const AttributedString typed = view->attributedText();
        if (typed.string != QStringLiteral("abcd")) return fail("the view holds " + typed.string);
        const auto size = [&](int i) { return KivTextAttribute::fontSize(valueAt(typed, i, KivTextAttribute::Font)); };
        const auto colour = [&](int i) { return valueAt(typed, i, KivTextAttribute::ForegroundColor).value<QColor>().name(); };
        // Compared exactly: 12.7 has to be cut down to 12, and a size rounded to 13 or kept at
        // 12.7 fails.
        if (size(0) != 48 || size(1) != 48 || size(2) != 12 || size(3) != 12)
            return fail(QStringLiteral("the sizes are %1 %2 %3 %4").arg(size(0)).arg(size(1)).arg(size(2)).arg(size(3)));
        // QColor::name gives eight bits a channel, so the colours are compared at that precision,
        // and tiny differences between float and double do not matter.
        if (colour(0) != "#000000" || colour(2) != "#000000" || colour(3) != QColor::fromRgbF(0.8f, 0.1f, 0.1f).name())
            return fail(QStringLiteral("the colours are %1 %2 %3").arg(colour(0), colour(2), colour(3)));
        // A second line, then centre alignment with the caret in it.
        QTest::keyClick(editor, Qt::Key_Return);
        // The text is now "abcd", a line break at 4, "e" at 5 and "f" at 6. The caret stands at 7
        // after typing, and the Left that follows puts it at 6, inside the second line and not at
        // its end.
        type(editor, QStringLiteral("ef"));
        QTest::keyClick(editor, Qt::Key_Left);
        // The property and the stored paragraph style number the alignments differently: the 2 set
        // here is read back as 1 by the checks below.
        tool->properties()->setInteger(2, KivTextTool::TextAlignmentKey);
        shot(QStringLiteral("01-styled"));
        const AttributedString aligned = view->attributedText();
        // A character without a paragraph style gives -1, so it counts as not centred instead of
        // being read as some default alignment.
        const auto alignment = [&](int i) {
            const QVariant style = valueAt(aligned, i, KivTextAttribute::ParagraphStyle);
            return style.isValid() ? KivTextAttribute::alignment(style) : -1;
        };
        if (aligned.string != QStringLiteral("abcd\nef")) return fail("the view holds " + aligned.string);
        // Both characters of the caret's line are checked, one on each side of the caret, because
        // alignment belongs to the whole paragraph. The next check takes the first and last
        // character of the line above.
        if (alignment(5) != 1 || alignment(6) != 1) return fail("the caret's line is not centred");
        if (alignment(0) == 1 || alignment(3) == 1) return fail("the line above the caret was centred too");
        if (view->selectedRange() != KivTextTool::Range{6, 0}) return fail("the alignment moved the caret");
        QTest::mouseClick(view->doneButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !image->isTyping() && !panel->textView() && idle(); }))
            return fail("Done did not end the typing");
        const auto layer = std::dynamic_pointer_cast<KivTextLayer>(image->activeLayer());
        if (!layer || layer->string().string != aligned.string) return fail("the layer does not hold the typed text");
        return true;
    }

    // "Turn" typed and done, then Ctrl+T: the frame lies on the text; its
    // bottom-right corner dragged out and Return: the text is laid out again
    // at the larger size under a matrix of unit scale, as one undo step.
    bool transform() {
        MVTextView* view = nullptr;
        if (!beginTyping(view)) return false;
        const auto document = controller()->activeMVDocument();
        const auto image = controller()->activeKivImage();
        MVTextToolController* panel = textPanel();
        type(view->editor(), QStringLiteral("Turn"));
        QTest::mouseClick(view->doneButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !image->isTyping() && !panel->textView() && idle(); }))
            return fail("Done did not end the typing");
        const auto layer = std::dynamic_pointer_cast<KivTextLayer>(image->activeLayer());
        if (!layer || layer->string().string != QStringLiteral("Turn")) return fail("no text layer holds the text");
        // The matrix and the bounds are taken before the transform: the matrix places the expected
        // corner of the frame and is what undo must bring back, and the bounds are the measure for
        // the growth at the end.
        const CGAffineTransform before = layer->textTransform();
        const CGRect shown = layer->renderBoundsInDocumentSpace();
        shot(QStringLiteral("01-typed"));

        // Counted after Done, so the step for the typing is already in it. The transform must then
        // bring the count to exactly one more, and a single undo back to this number.
        const std::size_t steps = document->undoManager()->undoCount();
        // The shortcut is meant for the window, so the canvas gets the focus first and no text
        // field is holding the keyboard when Ctrl+T arrives.
        window_.canvasView()->setFocus();
        QTest::keyClick(&window_, Qt::Key_T, Qt::ControlModifier);
        std::shared_ptr<KivFreeTransformTool> tool;
        // The condition itself assigns tool, so the result of the pass that succeeded is kept and
        // used below. The shared pointer also keeps the tool alive for as long as this method
        // needs it.
        if (!runEventsUntil([&] { return (tool = std::dynamic_pointer_cast<KivFreeTransformTool>(mainView_.activeTool())) != nullptr; }))
            return fail("Ctrl+T started no free transform");
        if (!tool->bottomRightHelper() || !runEventsUntil([&] { return idle(); })) return fail("the free transform shows no frame");
        const CGPoint corner = tool->bottomRightHelper()->locationInDocumentSpace();
        // The right edge of the text is the matrix's shift plus the right edge of the content
        // rectangle. With a tx of 100 and a rectangle starting at 2 and 120 wide, the corner
        // belongs at 222, and up to 1.5 to either side is accepted.
        if (std::abs(corner.x - (before.tx + tool->contentRectInDocumentSpace().size.width +
                                 tool->contentRectInDocumentSpace().origin.x)) > 1.5)
            return fail(QStringLiteral("the frame's corner is at x %1, not on the text").arg(corner.x));
        shot(QStringLiteral("02-frame"));
        // The corner dragged to half as far again from the top-left one.
        const CGPoint topLeft = tool->topLeftHelper()->locationInDocumentSpace();
        // The handles give their places in document space, while mouse events need places in the
        // canvas view. Both ends of the drag therefore go through the shown canvas's conversion,
        // which keeps the drag right at whatever zoom the document is shown.
        const auto canvas = mainView_.shownCanvas()->canvas();
        const CGPoint from = canvas->convertPointFromDocumentSpace(corner);
        // Both axes are stretched by the same factor from the top-left corner. With that corner at
        // x 100 and the dragged one at 220, the target is 100 + 120 * 1.5 = 280.
        const CGPoint to = canvas->convertPointFromDocumentSpace(
            CGPointMake(topLeft.x + (corner.x - topLeft.x) * 1.5, topLeft.y + (corner.y - topLeft.y) * 1.5));
        drag(QPointF(from.x, from.y), QPointF(to.x, to.y));
        if (!runEventsUntil([&] { return idle(); })) return fail("busy after the drag");
        // While the tool is active the enlargement shows in the layer's matrix; it goes into the
        // font size only when Return applies it. The limit of 1.2 lies well under the 1.5 dragged,
        // and the negated comparison also fails on a value that is not a number.
        if (!(layer->textTransform().a > 1.2)) return fail("the drag did not scale the text's preview");
        shot(QStringLiteral("03-dragged"));
        window_.canvasView()->setFocus();
        QTest::keyClick(window_.canvasView(), Qt::Key_Return);
        // Exactly one more step is demanded: a transform recorded as several steps would never
        // satisfy this and would end in the failure below.
        if (!runEventsUntil([&] { return document->undoManager()->undoCount() == steps + 1 && !image->isTransforming() && idle(); }))
            return fail("Return applied no transform");
        shot(QStringLiteral("04-applied"));
        const double size = KivTextAttribute::fontSize(valueAt(layer->string(), 0, KivTextAttribute::Font));
        // 48 points enlarged by 1.5 are 72. The wide limits of 60 and 84 leave room for the drag
        // landing a little off, yet exclude both the old size and a scale applied twice, which
        // would be 108.
        if (!(size > 60 && size < 84)) return fail(QStringLiteral("the text is at %1 points, not about 72").arg(size));
        // For example, a drag that came out as 1.50 across and 1.49 down gives a font size of 48 *
        // 1.49 = 71.52 and leaves 1.50 / 1.49, about 1.007, across. That is within the 0.02
        // allowed for a, whereas d must be 1 and b must be 0 almost exactly.
        const CGAffineTransform after = layer->textTransform();
        // The vertical scale went into the font sizes; what is left across is
        // the difference of the two scales, a pixel's snapping at most.
        if (std::abs(after.a - 1) > 0.02 || std::abs(after.d - 1) > 1e-6 || std::abs(after.b) > 1e-6)
            return fail(QStringLiteral("the text's matrix kept a scale of %1 by %2").arg(after.a).arg(after.d));
        if (!(layer->renderBoundsInDocumentSpace().size.width > shown.size.width * 1.3))
            return fail("the text's pixels did not grow");
        // One Ctrl+Z has to take back the whole transform. The matrix is then compared without
        // tolerance, so it must be the earlier matrix itself and not one calculated back from the
        // enlarged one.
        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
        if (!runEventsUntil([&] { return document->undoManager()->undoCount() == steps && idle(); }))
            return fail("Ctrl+Z did not undo the transform");
        if (!CGAffineTransformEqualToTransform(layer->textTransform(), before)) return fail("undo did not restore the matrix");
        shot(QStringLiteral("05-undone"));
        return true;
    }

    // A font file dropped on the window is imported: its family is listed for
    // the pickers. Typed in it: a first line, a second at twice the line
    // height set on the more page with the caret in it, ending in a
    // superscript "2" set there with nothing selected. Done, saved, quit.
    bool importedFont() {
        // This phase cannot begin with beginTyping as the others do, because the family it types
        // in does not exist until the drop. It therefore waits here itself for a document that is
        // open and shown.
        window_.activateWindow();
        if (!runEventsUntil([&] { return controller()->activeKivImage() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        // The drag and drop events hold only a pointer to the data, so it is declared before them
        // and must outlive both. The enter event goes first and has to be accepted, as in a real
        // drag, where a widget that refuses it gets no drop.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder_.filePath(ImportedFontFile))});
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window_, &enter);
        if (!enter.isAccepted()) return fail("the window does not take a dropped font");
        QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window_, &drop);
        MVAppController* app = MVAppController::sharedInstance();
        const auto fonts = KivFontManager::sharedInstance();
        // Waits for the notice as well as for the family. If the family alone were enough, the
        // loop below could find no alert to close and one could appear later, over the typing.
        if (!runEventsUntil([&] { return fonts->fontExistsForFamilyName(ImportedFontFamily) && !app->progressAlerts().empty(); }))
            return fail("the dropped font was not imported");
        shot(QStringLiteral("01-imported"));
        for (MVProgressAlert* alert : app->progressAlerts()) QTest::mouseClick(alert->button(), Qt::LeftButton);
        if (!runEventsUntil([&] { return idle(); })) return fail("the import's notice stays");
        bool listed = false;
        for (const QVariant& item : MVTextToolController::arrayTableItems())
            listed = listed || item.toMap().value(QStringLiteral("title")).toString() == ImportedFontFamily;
        if (!listed) return fail("the font pickers do not list the imported family");

        MVTextView* view = nullptr;
        // The default typeface name, "Book", suits DejaVu Sans only, so the font manager is asked
        // for the name that the imported family uses.
        if (!beginTyping(view, ImportedFontFamily, fonts->defaultTypefaceNameForFamilyName(ImportedFontFamily)))
            return false;
        const auto document = controller()->activeMVDocument();
        const auto image = controller()->activeKivImage();
        MVTextToolController* panel = textPanel();
        MVTextEditor* editor = view->editor();
        type(editor, QStringLiteral("Line one"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Puts a character on the second line and leaves the caret behind it, so that the line
        // height set next belongs to this line and not to the first.
        type(editor, QStringLiteral("x"));

        auto* more = panel->view()->findChild<QToolButton*>(QStringLiteral("moreButton"));
        if (!more) return fail("the text panel has no More button");
        QTest::mouseClick(more, Qt::LeftButton);
        MVTextToolMoreTableController* page = nullptr;
        // The condition sets page each time it runs, and page is null until the More stack has a
        // text page at its root. It also waits for the line height cell to be visible, because the
        // slider in it is then worked as by a hand.
        if (!runEventsUntil([&] {
                auto* stack = panel->toolMoreNavController();
                page = stack ? dynamic_cast<MVTextToolMoreTableController*>(stack->rootPage()) : nullptr;
                return page && page->isVisible() && page->lineHeightCell() && page->lineHeightCell()->isVisible();
            }))
            return fail("More showed no text page");
        MVSlider* slider = page->lineHeightCell()->slider();
        const auto property = panel->tool()->properties()->propertyForKey(KivTextTool::TextLineHeightKey);
        sliderdrag::slide(slider, *property, 2.0);
        // The slide has to land only near the value: anything from 1.9 to 2.1 passes, and the same
        // margin is used again below for the line height stored in the layer.
        if (std::abs(property->value() - 2.0) > 0.1)
            return fail(QStringLiteral("the line height slider set %1").arg(property->value()));
        QTest::mousePress(page->fontScriptCell()->superscriptButton(), Qt::LeftButton);
        QTest::mouseRelease(page->fontScriptCell()->superscriptButton(), Qt::LeftButton);
        if (panel->tool()->properties()->integerForKey(KivTextTool::TextSuperscriptKey) != 1)
            return fail("the superscript toggle did not set superscript");
        shot(QStringLiteral("02-more-page"));
        QTest::mouseClick(more, Qt::LeftButton);
        // The clicks on the panel and its page may have taken the focus, so the editor is given it
        // back and the focus is waited for before typing goes on. The "2" must land at the old
        // caret, right after the "x".
        editor->activateWindow();
        editor->setFocus();
        if (!runEventsUntil([&] { return editor->hasFocus(); })) return fail("the editing view did not get the focus back");
        type(editor, QStringLiteral("2"));
        // The indexes used below: the first line is 0 to 7, the line break 8, "x" 9 and the
        // superscript "2" 10.
        const QString typed = QStringLiteral("Line one\nx2");
        if (view->attributedText().string != typed) return fail("the view holds " + view->attributedText().string);
        shot(QStringLiteral("03-typed"));

        QTest::mouseClick(view->doneButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !image->isTyping() && !panel->textView() && idle(); }))
            return fail("Done did not end the typing");
        const auto layer = std::dynamic_pointer_cast<KivTextLayer>(image->activeLayer());
        if (!layer || layer->string().string != typed) return fail("the layer does not hold the typed text");
        const QString face = fonts->defaultPostscriptNameForFamilyName(ImportedFontFamily);
        const auto lineHeight = [&](int i) {
            return KivTextAttribute::lineHeight(valueAt(layer->string(), i, KivTextAttribute::ParagraphStyle));
        };
        // The line break is left out because it draws nothing, so its font is not part of what is
        // promised.
        for (int i = 0; i < int(typed.size()); ++i)
            if (typed[i] != QLatin1Char('\n') && fontNameAt(layer->string(), i) != face)
                return fail(QStringLiteral("character %1 is in %2, not %3").arg(i).arg(fontNameAt(layer->string(), i), face));
        // The second line must be within 0.1 of 2.0 and the first at least 0.5 away from it. A
        // first line at 1.0 passes, while one that was changed along with the second would be near
        // 2.0 and fail.
        if (std::abs(lineHeight(9) - 2.0f) > 0.1f || std::abs(lineHeight(0) - 2.0f) < 0.5f)
            return fail(QStringLiteral("the line heights are %1 and %2").arg(lineHeight(0)).arg(lineHeight(9)));
        // A character without the attribute gives an invalid value, which toInt turns into 0. The
        // "x" therefore passes both with an explicit 0 and with no superscript attribute at all.
        if (valueAt(layer->string(), 10, KivTextAttribute::Superscript).toInt() != 1 ||
            valueAt(layer->string(), 9, KivTextAttribute::Superscript).toInt() != 0)
            return fail("only the last character should be superscript");
        shot(QStringLiteral("04-done"));

        return saveKeepCompositeAndQuit();
    }

    // "Hello" typed and done, then File > Export..., PSD: the written file and
    // the names of the document's layers are left in the folder (PsdExport,
    // PsdLayerNames, one a line); then File > Quit.
    bool exportPsd() {
        MVTextView* view = nullptr;
        if (!beginTyping(view)) return false;
        const auto image = controller()->activeKivImage();
        MVTextToolController* panel = textPanel();
        type(view->editor(), QStringLiteral("Hello"));
        QTest::mouseClick(view->doneButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !image->isTyping() && !panel->textView() && idle(); }))
            return fail("Done did not end the typing");
        if (!std::dynamic_pointer_cast<KivTextLayer>(image->activeLayer())) return fail("the active layer is no text layer");
        shot(QStringLiteral("01-typed"));
        if (!choose(QStringLiteral("File"), QStringLiteral("Export..."))) return false;
        MVExportViewController* exporter = nullptr;
        // The export screen is a window of its own, so it is looked for among the top-level
        // widgets. The format's number serves as an index into the array and as a row of the list,
        // so the array must be longer than PSD before that row is clicked.
        if (!runEventsUntil([&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* shown = dynamic_cast<MVExportViewController*>(widget); shown && shown->isVisible())
                        exporter = shown;
                return exporter && exporter->formatArray().size() > MVExportViewController::PSD;
            }))
            return fail("File > Export... showed no formats");
        QListWidget* formats = exporter->formatCollectionView();
        // An item view takes its mouse events on the viewport, and visualItemRect is given in the
        // viewport's coordinates, so the click is sent there and not to the list widget itself.
        QTest::mouseClick(formats->viewport(), Qt::LeftButton, {},
                          formats->visualItemRect(formats->item(MVExportViewController::PSD)).center());
        // Choosing a format is enough to have the file written; Done is never pressed. All three
        // conditions are needed, since the button or the format alone would not show that the file
        // has any content yet.
        if (!runEventsUntil([&] {
                return exporter->doneButton()->isEnabled() && exporter->formatType() == MVExportViewController::PSD &&
                       QFileInfo(exporter->fileURL().toLocalFile()).size() > 0;
            }))
            return fail("choosing PSD wrote no file");
        shot(QStringLiteral("02-psd-chosen"));
        // QFile::copy does not overwrite, so a file left under this name would make it fail. The
        // copy is made before Cancel, and the test thus does not depend on what becomes of the
        // exporter's own file after that.
        QFile::remove(folder_.filePath(PsdExport));
        if (!QFile::copy(exporter->fileURL().toLocalFile(), folder_.filePath(PsdExport))) return fail("cannot keep the PSD");
        QFile names(folder_.filePath(PsdLayerNames));
        if (!names.open(QIODevice::WriteOnly)) return fail("cannot write the layer names");
        QStringList layers;
        // The names are taken from the open document, not from the exported file, so that the test
        // has an independent list to hold against it. They are joined by line breaks, which the
        // test splits at again.
        for (const auto& layer : image->allLayersAndVectors()) layers << layer->name();
        names.write(layers.join(QLatin1Char('\n')).toUtf8());
        names.close();
        QTest::mouseClick(exporter->cancelButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !exporter->isVisible() && idle(); })) return fail("Cancel left the export screen");
        // The quit keys go to the window once it has the keyboard again (a
        // window manager hands it back a moment after the export screen goes).
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); }))
            return fail("the window did not get the keyboard back after the export screen");
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        // fail gives false, so the result is true only if the window did go away. Otherwise the
        // message is recorded and the phase fails.
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }

    // File > Save with the keys, the composite and the document's path kept for
    // the reopening run, then File > Quit.
    bool saveKeepCompositeAndQuit() {
        const auto document = controller()->activeMVDocument();
        const auto image = controller()->activeKivImage();
        if (!document || !image) return fail("no document to save");
        QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
        // Both conditions matter: the composite and the quit must come after the file operations
        // have ended, not just after the document has stopped counting as changed.
        if (!runEventsUntil([&] { return !document->hasUnsavedChanges() && document->pendingFileOperations() == 0; }))
            return fail("File > Save did not save");
        // The picture is taken from the document in memory, so it shows the text as typed. The
        // reopening run has only the file to draw from, and a difference between the two is
        // something that saving or loading lost.
        if (!image->exportOSImage().convertToFormat(QImage::Format_RGBA8888).save(folder_.filePath(TextComposite)))
            return fail("no composite");
        QFile path(folder_.filePath(DocumentPath));
        if (!path.open(QIODevice::WriteOnly)) return fail("cannot write the document's path");
        // Written as UTF-8, which is how the test decodes it, so a path with other letters than
        // ASCII survives the way between the two processes.
        path.write(document->fileURL().toLocalFile().toUtf8());
        path.close();
        QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
    }


    // The text tool picked, DejaVu Sans at 48 points, a click on the canvas:
    // the editing view over it with the new text all selected and the focus.
    bool beginTyping(MVTextView*& view, const QString& family = QStringLiteral("DejaVu Sans"),
                     const QString& typeface = QStringLiteral("Book")) {
        // The order is fixed: an active window, an open document, the tool with its panel, the
        // font settings, and only then the click that creates the text. On success view is set and
        // visible, and its editor has the focus; on failure the caller must not use view.
        window_.activateWindow();
        if (!runEventsUntil([&] { return window_.isActiveWindow(); })) return fail("the window never became active");
        if (!runEventsUntil([&] { return controller()->activeKivImage() && mainView_.shownCanvas() && idle(); }))
            return fail("no document at start");
        const auto image = controller()->activeKivImage();
        if (const QString failure = pickFromToolColumn(mainView_, QStringLiteral("Text")); !failure.isEmpty())
            return fail(failure);
        MVTextToolController* panel = nullptr;
        // textPanel gives null until the options area shows the text tool's panel, so it is asked
        // again on each pass and the last answer is kept in panel.
        if (!runEventsUntil([&] { return (panel = textPanel()) && panel->isViewLoaded() && idle(); }))
            return fail("the text tool showed no panel");
        auto tool = std::dynamic_pointer_cast<KivTextTool>(panel->tool());
        if (!tool) return fail("the panel has no text tool");
        // A family with a bold face, at a size that reads on the canvas.
        tool->setFontFamily(family);
        // The typeface is one of the faces of the family, so it is set after the family. The font
        // is settled before the click on the canvas, so that the new text begins with it.
        tool->setFontTypeface(typeface);
        // The checks in the other methods count on this 48: the sizes in run and styles, and the
        // 72 points that transform expects after enlarging by half.
        tool->properties()->setFloat(48, KivTextTool::FontSizeKey);

        // The point is a fraction of the picture, not pixels: on a picture of 1000 by 800 it is
        // (200, 320). That leaves room to the right and below for the text and for dragging its
        // corner outwards.
        clickOnCanvas(QPointF(0.2, 0.4));
        if (!runEventsUntil([&] { return (view = panel->textView()) && view->isVisible() && image->isTyping(); }))
            return fail("a click on the canvas laid no editing view over it");
        // What is typed first must replace the placeholder text. If only a part of it were
        // selected, the rest would stay in front of or behind the typed text in each phase.
        if (!view->isSelectedAll()) return fail("the new text is not all selected");
        MVTextEditor* editor = view->editor();
        editor->activateWindow();
        if (!runEventsUntil([&] { return editor->hasFocus(); })) return fail("the editing view has no focus");
        return true;
    }

    // The character travels in the text of the event, with an unknown key code, so letters such as
    // "é" and the emoji need no key of their own. Line breaks are not sent this way: the callers
    // press Return for them.
    static void type(MVTextEditor* editor, const QString& text) {
        for (const QString& character : characters(text))
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, character, Qt::NoModifier);
    }

private:
    static std::shared_ptr<MVDocumentController> controller() { return MVDocumentController::sharedDocumentController(); }

    // Gives null when there are no options yet or when they belong to another tool. The callers
    // use that as the sign to go on waiting.
    MVTextToolController* textPanel() const {
        const auto options = mainView_.optionsController();
        return options ? dynamic_cast<MVTextToolController*>(options->toolController().get()) : nullptr;
    }

    // One key event per character as the keyboard sends it: a surrogate pair whole.
    static QStringList characters(const QString& text) {
        QStringList result;
        // For a pair, mid takes two units and the i++ inside it skips the second: with the emoji
        // at 16, i becomes 17 and the loop moves on to 18. A high surrogate at the very end has no
        // partner and is sent alone, without reading past the text.
        for (qsizetype i = 0; i < text.size(); ++i)
            result << (text[i].isHighSurrogate() && i + 1 < text.size() ? text.mid(i++, 2) : text.mid(i, 1));
        return result;
    }

    // A range's end is exclusive, so start 6 and length 5 cover 6 to 10. Where ranges overlap, the
    // last one that has the attribute wins, and if none has it the result is an invalid QVariant.
    static QVariant valueAt(const AttributedString& text, int index, int attribute) {
        QVariant value;
        for (const auto& range : text.attributes)
            if (index >= range.start && index < range.start + range.length && range.format.hasProperty(attribute))
                value = range.format.property(attribute);
        return value;
    }
    static QString fontNameAt(const AttributedString& text, int index) {
        return KivTextAttribute::fontName(valueAt(text, index, KivTextAttribute::Font));
    }

    // A hand drags across the canvas view, one move a frame.
    void drag(const QPointF& from, const QPointF& to) {
        CanvasView* view = window_.canvasView();
        const auto send = [view](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        // In a Qt mouse event, button is the one that caused it and buttons are those held
        // afterwards. Hence the press has Left in both, a move has no button but Left still held,
        // and the release has Left with nothing held.
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 20; ++step) {
            // Each move covers a twentieth of the way, so the twentieth lies exactly on the target
            // and the release there adds no movement. The event loop runs between the moves, which
            // lets the program work on each before the next comes.
            send(QEvent::MouseMove, from + (to - from) * (step / 20.0), Qt::NoButton, Qt::LeftButton);
            runEventsUntil([] { return true; });
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // Needs an active image and a shown canvas, which it does not check itself; beginTyping waits
    // for both before calling it. The converted point is cut down to whole pixels of the view.
    void clickOnCanvas(const QPointF& fraction) {
        const auto image = controller()->activeKivImage();
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(fraction.x() * image->size().width, fraction.y() * image->size().height));
        QTest::mouseClick(window_.canvasView(), Qt::LeftButton, {}, QPoint(int(point.x), int(point.y)));
    }
};

}  // namespace

bool driveText(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return TextRun(window, mainView, folder).run();
}

bool driveTextStyles(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return TextRun(window, mainView, folder).styles();
}

bool driveTextTransform(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return TextRun(window, mainView, folder).transform();
}

// The folder must already hold the font under ImportedFontFile, because the phase drops that file
// on the window. The test writes it there before it starts the run.
bool driveTextFont(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return TextRun(window, mainView, folder).importedFont();
}

bool driveTextPsd(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return TextRun(window, mainView, folder).exportPsd();
}

}  // namespace endtoend

namespace {

// Copies width * 4 bytes from each row, so that padding at the end of a row never gets into the
// comparison. A picture of 300 by 200 gives 240000 bytes, and a null image gives none.
std::vector<uint8_t> rgbaBytes(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < rgba.height(); ++y)
        bytes.insert(bytes.end(), rgba.constScanLine(y), rgba.constScanLine(y) + std::size_t(rgba.width()) * 4);
    return bytes;
}

// Runs a phase in `home`, reporting into `folder`; its screenshots are kept
// beside the test's log as "TextOnTheCanvas.<phase>.<name>".
int runKeeping(const QString& phase, const QDir& home, const QDir& folder, QString& log, const QStringList& arguments = {}) {
    // The phase and the folder reach the driven process through its environment. The phase
    // variable is also what makes main act as the program instead of as the tests.
    const int status = runDrivenProgram(home, {{QString::fromLatin1(endtoend::PhaseVariable), phase},
                                               {QString::fromLatin1(endtoend::FolderVariable), folder.absolutePath()}},
                                        arguments);
    // Done whatever the status was, so a failed run leaves its pictures too. The kept names are
    // relative and land in the working directory; older copies are removed first, because
    // QFile::copy does not replace a file.
    for (const QString& name : folder.entryList({QStringLiteral("*") + endtoend::WindowSuffix}, QDir::Files)) {
        const QString kept = QStringLiteral("TextOnTheCanvas.%1.%2").arg(phase, name);
        QFile::remove(kept);
        (void)QFile::copy(folder.filePath(name), kept);
    }
    QFile written(folder.filePath(endtoend::Log));
    // Added to the log and not put in its place: when a second start fails, the message shows what
    // the first one reported as well.
    if (written.open(QIODevice::ReadOnly)) log += QString::fromUtf8(written.readAll());
    return status;
}

// Runs a phase in a home of its own, made for it; -1 when the home could not be made.
int runInFreshHome(const QString& phase, const QDir& folder, QString& log) {
    const QDir home(testsupport::makeTemporaryDirectory());
    // The run needs the runtime directory to be there before it starts, and the next line leaves
    // it open to its owner only. The -1 returned on failure is no passing status, since the
    // callers expect 0.
    if (!home.mkpath(QStringLiteral("runtime"))) return -1;
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runKeeping(phase, home, folder, log);
}

// A phase that needs nothing after its run: it passes when the run does.
void expectRunPasses(const QString& phase) {
    QString log;
    // The run takes place while the comparison is worked out, before the message is put together,
    // so log already holds the run's report when it is printed.
    EXPECT_EQ(runInFreshHome(phase, QDir(testsupport::makeTemporaryDirectory()), log), 0) << log.toStdString();
}

// The composite a run saved beside the document it saved, and the same
// document opened by a second start in the same home: the text layers are
// drawn again from their stored text, so the pixels are the same.
void expectReopenedAsSaved(const QDir& home, const QDir& folder, QString& log, const QString& comparison) {
    // The assertions here end only this function, not the test that called it. Both tests
    // therefore call it as their last step, where nothing after it depends on its success.
    const QImage saved(folder.filePath(endtoend::TextComposite));
    ASSERT_FALSE(saved.isNull());
    QFile path(folder.filePath(endtoend::DocumentPath));
    ASSERT_TRUE(path.open(QIODevice::ReadOnly));
    const QString document = QString::fromUtf8(path.readAll());
    ASSERT_TRUE(QFileInfo::exists(document)) << document.toStdString();

    // The second run reports into a folder of its own, so its log and pictures do not mix with the
    // first run's. Its home has to be the first run's, as that is where an imported font was
    // stored.
    const QDir last(testsupport::makeTemporaryDirectory());
    ASSERT_EQ(runKeeping(endtoend::ReopenPhase, home, last, log, {document}), 0) << log.toStdString();
    const QImage reopened(last.filePath(endtoend::ReopenedComposite));
    // The sizes must agree before the bytes are compared, because the comparison uses the saved
    // picture's width and height for both.
    ASSERT_EQ(reopened.size(), saved.size());
    EXPECT_NE(rgbaBytes(saved), rgbaBytes(QImage(saved.size(), QImage::Format_RGBA8888)))
        << "the saved composite shows nothing";
    EXPECT_TRUE(testsupport::rgbaImagesNear(comparison, rgbaBytes(reopened), rgbaBytes(saved), saved.width(),
                                            saved.height(), 0));
}

TEST(MainViewEndToEnd, WithNothingSelectedSizeAndColourGoToTheNextTypedTextAndAlignmentToTheLine) {
    expectRunPasses(endtoend::TextStylesPhase);
}

TEST(MainViewEndToEnd, AFreeTransformOfTypedTextLaysItOutAgainAtTheNewSize) {
    expectRunPasses(endtoend::TextTransformPhase);
}

TEST(MainViewEndToEnd, TextTypedAndStyledOnTheCanvasSurvivesSavingAndReopening) {
    // The home is made here and not by runInFreshHome, because the second start has to use it
    // again after the first has ended.
    const QDir home(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());
    QString log;
    ASSERT_EQ(runKeeping(endtoend::TextPhase, home, folder, log), 0) << log.toStdString();
    expectReopenedAsSaved(home, folder, log, QStringLiteral("TextOnTheCanvas.reopened"));
}

// The exported PSD holds every layer of the document by its name, the text
// layer too (as a layer of its pixels), as psd-tools lists them: no layer the
// painter sees is left out.
TEST(MainViewEndToEnd, ATextLayerTypedInTheWindowIsALayerOfTheExportedPSD) {
    // The test keeps hold of this folder, since it reads the layer names and the PSD from it after
    // the run. The home is not needed again, so runInFreshHome may make one and forget it.
    const QDir folder(testsupport::makeTemporaryDirectory());
    QString log;
    ASSERT_EQ(runInFreshHome(endtoend::TextPsdPhase, folder, log), 0) << log.toStdString();
    QFile names(folder.filePath(endtoend::PsdLayerNames));
    ASSERT_TRUE(names.open(QIODevice::ReadOnly));
    // Every layer of the document; the run has checked that the typed text
    // is one of them (text typed on a new picture's empty layer may take
    // that layer's place).
    QStringList expected = QString::fromUtf8(names.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(expected.isEmpty());
    QProcess lister;
    lister.start(QStringLiteral("/usr/bin/python3"),
                 {QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/formats/psd/psdtoolslayers.py")),
                  folder.filePath(endtoend::PsdExport)});
    // Gives up after 120 seconds. It also returns false when the interpreter could not be started
    // at all, so the test fails here instead of going on with empty output.
    ASSERT_TRUE(lister.waitForFinished(120000));
    ASSERT_EQ(lister.exitCode(), 0) << lister.readAllStandardError().toStdString();
    QStringList listed;
    // The script's lines are separated by tabs, and section with 1 and 1 takes the second field,
    // the name: a line of "a", "b" and "c" gives "b".
    for (const QString& line : QString::fromUtf8(lister.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        listed << line.section(QLatin1Char('\t'), 1, 1);
    // Both lists are sorted, so the order in which layers are listed does not matter. The number
    // does: two layers of the same name must appear twice in the file as well.
    expected.sort();
    listed.sort();
    EXPECT_EQ(listed, expected) << "psd-tools lists " << listed.join(QLatin1Char(',')).toStdString();
}

// A copy of a system font, renamed inside and out so that it is no font the
// desktop has: dropped, typed in at two line heights with a superscript,
// saved; the next start, which registers it again from the user fonts folder,
// draws the reopened text with the same pixels.
TEST(MainViewEndToEnd, AnImportedFontTypesAtTwoLineHeightsWithASuperscriptAndReopensTheSame) {
    const QDir home(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());
    // The numbers are the name IDs of the OpenType name table: 1 and 16 are the family, 2 and 17
    // the style, 4 the full name and 6 the PostScript name. Only records the font already has are
    // rewritten. The family given here must agree with ImportedFontFamily, which the run waits for
    // after the drop.
    const QString rename = QStringLiteral(
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "font = TTFont(sys.argv[1])\n"
        "names = {1: 'Morvessan Copied Serif', 2: 'Regular', 4: 'Morvessan Copied Serif Regular',\n"
        "         6: 'MorvessanCopiedSerif-Regular', 16: 'Morvessan Copied Serif', 17: 'Regular'}\n"
        "for record in font['name'].names:\n"
        "    if record.nameID in names: record.string = names[record.nameID]\n"
        "font.save(sys.argv[2])\n");
    // With -c the script's own arguments begin at sys.argv[1], so the system font is read and the
    // renamed copy is written into the folder. This must come before the run that drops the file,
    // and a missing interpreter, module or font shows as a result other than 0.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("-c"), rename,
                                 QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
                                 folder.filePath(endtoend::ImportedFontFile)}),
              0);
    QString log;
    ASSERT_EQ(runKeeping(endtoend::TextFontPhase, home, folder, log), 0) << log.toStdString();
    expectReopenedAsSaved(home, folder, log, QStringLiteral("TextOnTheCanvas.importedFont"));
}

}  // namespace
