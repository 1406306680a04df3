#pragma once

#include "EndToEndScript.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"

#include "platform/CGRect.h"

#include <QColor>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class KivColorPresetItem;
class KivTool;
class MainWindow;
class MVColorEditorController;
class MVDocument;
class MVDocumentController;
class MVMainViewController;
class MVNumericPadController;
class MVSlider;
class QFileDialog;
class QMenu;
class QWidget;
class UndoManager;

namespace endtoend {

// One driven run of the whole program: the real start-up, window and
// documents, operated with synthesised keyboard and mouse input the way an
// artist would, waiting for what the program shows rather than for a time.
// Each public step is one phase of the end-to-end runs (see EndToEndScript.h);
// true when everything it checked held, otherwise its log says what did not.
class EndToEndRun {
public:
    EndToEndRun(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

    // The first start: the new document at start, File > New, strokes undone
    // and redone, Copy Merged and Paste, File > Save and Save As, File > Quit.
    bool paint();

    // The saved-as document comes back at the next start with the brushes as
    // they were; a stroke made then and not saved survives File > Quit.
    bool resume();

    // Closing one of two documents leaves the other on the view.
    bool closeOne();

    // Closing the last document leaves the canvas empty and deaf; the Open
    // dialog then starts in the documents folder.
    bool closeLast();

    // The file named on the command line comes up on the view, and the Layers
    // button shows its layers.
    bool reopen(const QString& file);

    // A stroke painted and saved, then Filters > Blurs > Gaussian Blur... with
    // radius 5.5 typed key by key and previewed in the dock (the window is shot so), and the window
    // closed with the panel still open: the quit cancels the blur, the program
    // ends without it as a step, and the file keeps what was saved.
    bool filterQuit();

    // The pencil's size dragged from 12 to 40 px with the options bar, a stroke
    // across the new document, and the stroke undone.
    bool brushSize();

    // A box dragged with the rectangle select tool shows its ants; a paint
    // stroke across the whole document then changes the layer inside it only.
    bool selection();

    // A triangle clicked corner by corner with the polygon lasso (its dots and
    // sides shot before it closes) and closed on its first corner holds a paint
    // stroke across the document.
    bool polygon();

    // The pencil paints a closed box, the bucket fills inside it (one undo
    // step), the gradient fill tool draws a line across the document (one
    // more); two undos give the box back.
    bool fills();

    // A black bar down the middle, a smudge stroke from inside it out into the
    // white (the dabs carry the bar's paint with them), then Edit > Undo.
    bool smudge();

    // A black bar down the middle painted with the paint tool; Wet Paint picked
    // by holding the paint button, the dock's red swatch, a larger size and a
    // stroke dragged across the bar (the wet paint lays the red and picks the
    // bar's black up on the way), then Edit > Undo.
    bool wetPaint();

    // A band across the middle painted in a muted blue with the paint tool;
    // then each of dodge, burn and sponge, picked by holding their button,
    // dragged down across the band at its own place with the tool's own
    // settings, one undo step each; then Edit > Undo of all three.
    bool retouch();

    // A thick stroke, then the free transform: its top-right corner dragged in
    // Free mode (the options panel that would pick the mode is not built yet,
    // so the run sets it on the tool) and applied with Return as one undo step.
    bool transform();

    // A part of a stroke selected with the rectangle select tool and dragged
    // with the move tool (the window shot while it is moved and after), then
    // the move undone.
    bool move();

    // A crop box drawn over a stroke shows the darkened surround and the thirds;
    // Return crops the document to it as one step.
    bool crop();

    // The keyboard in the window: B then E switch tools and "]" grows the tip;
    // with space held a drag pans and the release gives the brush back; Ctrl+Z
    // undoes one step; a numeric field keeps its own keys; the polygon lasso's
    // open end follows the hovering mouse and Return closes the polygon.
    bool keys();

    // A colour picked in the editor by mouse and painted, then a swatch of the
    // dock clicked and painted.
    bool colours();

    // A stroke, then the layer's opacity typed on its options page: 40 on the
    // field's pad with the mouse, 60 on the keyboard.
    bool opacity();

    // Full-screen mode from the menu bar's Fullscreen Mode: the bars and menus
    // go, the strip's sliders follow the tool's need of a brush, a size set
    // on the strip paints sizedStroke that wide, the strip's Undo takes it
    // back, and leaving gives back what was shown. Then the pen: its first
    // touch shows Pencil Mode, which switches to pen-only input, where a
    // finger paints nothing, and back.
    bool fullscreen();

private:
    // The window takes the keyboard, as when the artist clicks into it.
    bool activate();

    // Holding the undo button opens the history list over the window, which
    // names the step; holding it again closes the list; a tap undoes.
    bool undoWithTheButton(UndoManager& undo);

    // The Layers button opens the layers panel over the window with a row per
    // layer of the document; a second press closes it.
    bool showLayers();

    // Redo with Ctrl+Y and with the platform's redo keys, each undone again with Ctrl+Z.
    bool redoAndUndoWithTheKeys(UndoManager& undo);

    // Save As through its dialog, typing the new file's path.
    bool saveAsWithTheDialog(const MVDocument& document);

    // File > New opens the new-image dialog; Return takes what it offers (the
    // size of the document shown), and the keyboard comes back to the window.
    bool newWithTheDialog();

    // Opens the bar's menu, moves onto the submenu's row and clicks the row titled so, as the mouse would.
    bool chooseFromSubmenu(const QString& menuTitle, const QString& submenuTitle, const QString& title);

    // With Shift held, a drag from inside the selection that runs mostly to the
    // right moves the selection straight to the right, as one step; a double
    // click then deselects, as one more.
    bool shiftDragAndDeselect();

    // The new document at start with `bar` painted on it, its composite kept as
    // BarComposite; the document's undo steps then, none after a failure.
    std::optional<std::size_t> startWithBar(const Stroke& bar);

    // Edit > Undo from the keyboard, one step at a time, until the document is
    // back at `steps`; the window then (as `step`) and the composite are kept.
    bool undoWithTheKeysTo(std::size_t steps, const QString& what, const QString& step, const QString& composite);

    // The keys go where the window system would send them: to the focus widget.
    QWidget* keyTarget();

    // Types the key and waits for the tool it chooses.
    bool typeForTool(Qt::Key key, const std::function<bool(const KivTool&)>& chosen);

    // A click of the left button on the view, with a frame after each half.
    void click(const QPointF& at);

    // On the screen: the white document outside the box at half brightness,
    // inside it white, and a line drawn along the box's first vertical third.
    bool surroundAndThirdsShown(CGRect box);

    // Dark dashes on the white document along the selection box's top edge.
    bool antsShown() const;

    bool quitWithTheKeys();

    // Clicks the tool's button in the tool column.
    bool pickTool(const QString& name);

    // The stroke's tool has the size the stroke gave it and, when it paints in
    // a colour, the colour picked last: the painting tools share one colour.
    bool brushIsAsLeft(const Stroke& stroke);

    // The colour editor from the colour button, in its editor mode; null after a failure.
    MVColorEditorController* openColorEditor();

    // A second press on the colour button closes the editor.
    bool closeColorEditor();

    QString toolColour() const;

    // Clicks the first swatch shown in the colour dock that `wanted` accepts and
    // waits for the tool to take its colour; the colour ("#rrggbb"), or nothing
    // after a failure.
    QString clickSwatch(const std::function<bool(const KivColorPresetItem&)>& wanted);

    static std::shared_ptr<MVDocumentController> controller();

    static QString savedAsPath() { return QDir::home().filePath(SavedAsName); }

    static QColor at(const QImage& image, const QPointF& fraction);

    QFileDialog* shownDialog() const;

    // The canvas shows only its background: no document's picture.
    bool canvasIsEmpty() const;

    // Opens the menu from the menu bar and clicks its item, as the mouse would.
    bool chooseFromMenu(QMenu* menu, const QString& title);

    // The screen's colour at a point of the document, as the canvas shows it.
    QRgb onScreen(const QPointF& fraction);

    void penStroke(const QPointF& from, const QPointF& to);

    void fingerStroke(const QPointF& from, const QPointF& to);

    // Clicks `target` at `at` through what the window shows there: the
    // widget found at that point must be `target` or lie inside it.
    bool clickOnTop(QWidget* target, const QPoint& at);

    bool clickPadKeys(MVNumericPadController* pad, std::initializer_list<const char*> keys);

    // The window as it is at this step, kept beside the test's log: the whole
    // screen, so that dialogs and alerts over the window are on it too.
    void shot(const QString& step) { saveScreen(window_, folder_.filePath(step + WindowSuffix)); }

    bool paintStroke(const Stroke& stroke);

    // Nothing runs and the canvas shows what the document holds.
    bool idle() const { return programIsIdle(mainView_); }

    // The active document (the file, when one is named) is on the view, fitted into it, and nothing runs.
    bool waitForShownDocument(const QString& file);

    bool choose(const Stroke& stroke);

    // Drags the options bar's size slider to `pixels`; while the button is down
    // the brush preview floats over the canvas with the size, shot as `step`.
    // With the options bar's size slider unless another is given.
    bool setBrushSize(int pixels, const QString& step, MVSlider* slider = nullptr);

    QPointF onView(const QPointF& fraction) const;

    void send(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons);

    // A hand moves the mouse about once a frame: the tool's timing filters
    // take samples by the clock, so the program runs between them.
    static void nextFrame();

    bool draw(const Stroke& stroke);

    void dragOnView(const QPointF& from, const QPointF& to);

    bool saveComposite(const QString& name);

    bool fail(const QString& what);

    MainWindow& window_;
    MVMainViewController& mainView_;
    QDir folder_;
};

}  // namespace endtoend
