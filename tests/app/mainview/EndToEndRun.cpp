// The steps the driven runs share: input as the hand gives it, waiting for
// what the program shows, the window's screenshots and the run's failures.
#include "EndToEndRun.h"

#include "app/canvas/CanvasView.h"
#include "app/controls/MVNumericPadCell.h"
#include "app/controls/MVNumericPadController.h"
#include "app/controls/MVTextField.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/tools/KivTool.h"
#include "platform/UndoManager.h"
#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/OptionsBarDrag.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace endtoend {

// Sends synthesised mouse, pen, touch and key events to the live window, then runs the event loop
// until a condition shows that the program has taken them. paintStroke joins most of the pieces:
// choose sets tool, colour and size, draw drags across the view, and the undo count tells when the
// stroke is committed. Places in the document are fractions of its size, which onView can map only
// while a document is shown. Most failures go through fail, whose false travels up the chain of
// early returns.
bool EndToEndRun::activate() {
    window_.activateWindow();
    return runEventsUntil([&] { return window_.isActiveWindow(); }) || fail("the window never became active");
}

bool EndToEndRun::chooseFromSubmenu(const QString& menuTitle, const QString& submenuTitle, const QString& title) {
    // The namespace qualifier picks the free function; the bare name would find this method again.
    // The lambda brings that function's failures into this run's log.
    return endtoend::chooseFromSubmenu(window_, mainView_, menuTitle, submenuTitle, title,
                                       [this](const QString& what) { return fail(what); });
}

QWidget* EndToEndRun::keyTarget() {
    QWidget* focus = QApplication::focusWidget();
    // Without a focus widget the window itself takes the keys, so callers never get null.
    return focus ? focus : &window_;
}

void EndToEndRun::click(const QPointF& at) {
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    nextFrame();
    // Qt reports the buttons still held after the event, so a release names the left button as its
    // cause but no button as down.
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    nextFrame();
}

bool EndToEndRun::quitWithTheKeys() {
    QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
    // The window's disappearance stands for the quit, because this code runs inside the program
    // and cannot watch it end.
    return runEventsUntil([&] { return !window_.isVisible(); }) || fail("File > Quit did not quit");
}

bool EndToEndRun::pickTool(const QString& name) {
    const QString failure = pickFromToolColumn(mainView_, name, [&] {
        // The window draws the list before it is shot.
        nextFrame();
        nextFrame();
        shot(QStringLiteral("subtools-%1").arg(name));
    });
    // An empty string means the column was operated without trouble; otherwise it holds the
    // reason. The wait below is still needed, since the click and the change of the active tool
    // are separate events.
    if (!failure.isEmpty()) return fail(failure);
    if (!runEventsUntil([&] { return mainView_.activeTool() && mainView_.activeTool()->name() == name; }))
        return fail(QStringLiteral("the %1 tool did not become active").arg(name));
    return true;
}

bool EndToEndRun::brushIsAsLeft(const Stroke& stroke) {
    // The tool is picked first because the colour checked below is read from the active tool.
    if (!pickTool(stroke.tool)) return false;
    if (mainView_.brushSize() != stroke.size)
        return fail(QStringLiteral("the %1 is %2 px again").arg(stroke.tool).arg(mainView_.brushSize()));
    if (stroke.colour.isEmpty()) return true;
    // A colour of another kind casts to null and is reported as "none" instead of being
    // dereferenced.
    const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(mainView_.activeTool()->color());
    const Color c = colour ? colour->color() : Color();
    const QString name = colour ? QColor::fromRgbF(static_cast<float>(c.red()), static_cast<float>(c.green()),
                                                   static_cast<float>(c.blue()))
                                      .name()
                                : QStringLiteral("none");
    QString picked;
    // The last colour in the script wins: with red, no colour, then blue, the loop ends on blue,
    // and an earlier red stroke's tool is expected to hold blue as well.
    for (const Stroke& painted : strokes())
        if (!painted.colour.isEmpty()) picked = painted.colour;
    // QColor::name gives lower-case "#rrggbb" and the comparison is exact, so the script must
    // write its colours that way: "#FF0000" would not match "#ff0000".
    if (name != picked) return fail(QStringLiteral("the %1 paints %2, not %3").arg(stroke.tool, name, picked));
    return true;
}

std::shared_ptr<MVDocumentController> EndToEndRun::controller() {
    return MVDocumentController::sharedDocumentController();
}

// Fractions must stay below 1: in an image 200 wide, 0.5 reads column 100, but 1.0 would ask for
// column 200, one past the last.
QColor EndToEndRun::at(const QImage& image, const QPointF& fraction) {
    return image.pixelColor(static_cast<int>(fraction.x() * image.width()),
                            static_cast<int>(fraction.y() * image.height()));
}

QFileDialog* EndToEndRun::shownDialog() const {
    for (QFileDialog* dialog : window_.findChildren<QFileDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

bool EndToEndRun::canvasIsEmpty() const {
    const QImage shown = window_.canvasView()->grabFramebuffer();
    const QColor background = QColor::fromRgbF(static_cast<float>(CanvasView::backgroundColor().red()),
                                               static_cast<float>(CanvasView::backgroundColor().green()),
                                               static_cast<float>(CanvasView::backgroundColor().blue()));
    // Every fourth pixel of every fourth row is looked at, one in sixteen, which keeps the check
    // quick; a mark thinner than four pixels can fall between the samples.
    for (int y = 0; y < shown.height(); y += 4) {
        for (int x = 0; x < shown.width(); x += 4) {
            const QColor pixel = shown.pixelColor(x, y);
            // Two levels of difference per channel are allowed for rounding on the way to the
            // framebuffer: a background red of 60 accepts 58 to 62.
            if (std::abs(pixel.red() - background.red()) > 2 || std::abs(pixel.green() - background.green()) > 2 ||
                std::abs(pixel.blue() - background.blue()) > 2)
                return false;
        }
    }
    // A failed grab has no pixels and passes the loops untouched, so it must not count as an empty
    // canvas.
    return !shown.isNull();
}

bool EndToEndRun::chooseFromMenu(QMenu* menu, const QString& title) {
    QMenuBar* bar = window_.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!runEventsUntil([&] { return menu->isVisible(); })) return fail(QStringLiteral("the %1 menu did not open").arg(menu->title()));
    for (QAction* action : menu->actions()) {
        // The text must match exactly, including trailing dots and any ampersand that marks a
        // shortcut letter.
        if (action->text() != title) continue;
        // Shot while the menu is still open. The dots are taken from a copy, so "Gaussian Blur..."
        // gives the step "menu-Gaussian Blur" and the title stays whole for the messages.
        shot(QStringLiteral("menu-%1").arg(QString(title).remove(QStringLiteral("..."))));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // Only the closing of the menu is awaited; whatever the item starts is for the caller to
        // wait for.
        return runEventsUntil([&] { return !menu->isVisible(); }) || fail(QStringLiteral("the %1 menu stays").arg(menu->title()));
    }
    return fail(QStringLiteral("no %1 in the %2 menu").arg(title, menu->title()));
}

QRgb EndToEndRun::onScreen(const QPointF& fraction) {
    nextFrame();
    CanvasView* view = window_.canvasView();
    QScreen* screen = window_.screen();
    if (!view || !screen) return 0;
    const QImage shown = screen->grabWindow(0).toImage();
    // Widget positions are in logical pixels and the grab is in device pixels: at a ratio of 2,
    // the point (100, 50) is read at (200, 100).
    const QPoint at = view->mapToGlobal(onView(fraction).toPoint()) * shown.devicePixelRatio();
    // Zero has no alpha, so a point off the grab differs from opaque black, which is 0xff000000.
    return shown.valid(at) ? shown.pixel(at) : 0;
}

void EndToEndRun::penStroke(const QPointF& from, const QPointF& to) {
    // Static, so that the device outlives the events pointing to it and each stroke comes from the
    // same pen.
    static const QPointingDevice pen(QStringLiteral("driven pen"), 71, QInputDevice::DeviceType::Stylus,
                                     QPointingDevice::PointerType::Pen,
                                     QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    CanvasView* view = window_.canvasView();
    const auto send = [&](QEvent::Type type, const QPointF& at) {
        // Pressure is 0.8 while the pen is down and 0 at the release, where the held buttons are
        // cleared too.
        QTabletEvent event(type, &pen, at, view->mapToGlobal(at), type == QEvent::TabletRelease ? 0.0 : 0.8, 0.0f,
                           0.0f, 0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::TabletPress, from);
    for (int step = 1; step <= 10; ++step) {
        // Dividing by 10.0 keeps the fraction; integer division would leave the pen at the start
        // until the tenth step. From x 0 to 100 the moves land on 10, 20 and so on to 100.
        send(QEvent::TabletMove, from + (to - from) * (step / 10.0));
        nextFrame();
    }
    send(QEvent::TabletRelease, to);
}

void EndToEndRun::fingerStroke(const QPointF& from, const QPointF& to) {
    static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    CanvasView* view = window_.canvasView();
    // The finger moves before the program takes another turn: on a slow
    // machine a turn could otherwise outlast the long press that picks a
    // colour, and the stroke would go to the eyedropper.
    {
        // The false turns off the commit on destruction, and commit(false) sends the press without
        // processing events. The later sequences are temporaries that commit themselves at the end
        // of their statement.
        auto down = QTest::touchEvent(view, screen, false);
        down.press(0, from.toPoint(), view);
        down.commit(false);
    }
    for (int step = 1; step <= 10; ++step) {
        QTest::touchEvent(view, screen).move(0, (from + (to - from) * (step / 10.0)).toPoint(), view);
        nextFrame();
    }
    QTest::touchEvent(view, screen).release(0, to.toPoint(), view);
}

bool EndToEndRun::clickOnTop(QWidget* target, const QPoint& at) {
    if (!target || !target->isVisible()) return fail("nothing to click");
    QWidget* top = target->window();
    const QPoint inWindow = target->mapTo(top, at);
    QWidget* hit = top->childAt(inWindow);
    // Where no child lies at the point, hit is null and isAncestorOf answers false, so that case
    // fails as well. A target that is itself the window is refused there for the same reason.
    if (hit != target && !target->isAncestorOf(hit))
        return fail(QStringLiteral("%1 lies under %2 at (%3, %4)")
                        .arg(QString::fromLatin1(target->metaObject()->className()),
                             hit ? QString::fromLatin1(hit->metaObject()->className()) + QLatin1Char(' ') + hit->objectName()
                                 : QStringLiteral("nothing"))
                        .arg(inWindow.x())
                        .arg(inWindow.y()));
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(top, inWindow));
    return true;
}

bool EndToEndRun::clickPadKeys(MVNumericPadController* pad, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        // A null pad fails at the first key, with the same message as a key it lacks.
        MVNumericPadCell* cell = pad ? pad->cell(QString::fromLatin1(key)) : nullptr;
        if (!cell) return fail(QStringLiteral("the pad has no key %1").arg(QString::fromLatin1(key)));
        // The keys draw only: the press lands on the pad around them.
        if (!clickOnTop(pad, cell->mapTo(pad, cell->rect().center()))) return false;
    }
    return true;
}

bool EndToEndRun::paintStroke(const Stroke& stroke) {
    const auto undo = controller()->activeMVDocument()->undoManager();
    if (!choose(stroke)) return false;
    // Counted after choose, so that steps made while setting up the brush are not taken for the
    // stroke's. With 3 steps here the wait is for exactly 4; a stroke that left two steps would
    // fail.
    const std::size_t steps = undo->undoCount();
    if (!draw(stroke)) return false;
    if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
        return fail(QStringLiteral("the %1 stroke was not committed").arg(stroke.tool));
    return true;
}

bool EndToEndRun::waitForShownDocument(const QString& file) {
    return runEventsUntil([&] {
        const auto document = controller()->activeMVDocument();
        const auto image = controller()->activeKivImage();
        const MVDocumentCanvas* shown = mainView_.shownCanvas();
        // The canvas must hold the very image the controller calls active; during a switch of
        // documents the two can differ for a moment.
        if (!document || !image || !shown || shown->image() != image || !idle()) return false;
        // Comparing QFileInfo objects compares the files they refer to, so another spelling of the
        // same path still matches. An empty name accepts whichever document is active.
        if (!file.isEmpty() && QFileInfo(document->fileURL().toLocalFile()) != QFileInfo(file)) return false;
        const CGPoint corner = shown->canvas()->convertPointFromDocumentSpace(
            CGPointMake(image->size().width, image->size().height));
        const CGPoint origin = shown->canvas()->convertPointFromDocumentSpace(CGPointMake(0, 0));
        const QRect view = window_.canvasView()->rect();
        // Two opposite corners inside the view mean the whole picture is. In a view 800 wide, a
        // corner at 799.5 is cut to 799 and passes, while one at 800 does not.
        return view.contains(QPoint(static_cast<int>(origin.x), static_cast<int>(origin.y))) &&
               view.contains(QPoint(static_cast<int>(corner.x), static_cast<int>(corner.y)));
    });
}

// Tool first, then colour and size, because the editor and the slider act on the tool that is
// active.
bool EndToEndRun::choose(const Stroke& stroke) {
    if (!pickTool(stroke.tool)) return false;
    if (!stroke.colour.isEmpty()) {
        MVColorEditorController* editor = openColorEditor();
        if (!editor) return false;
        MVTextField* hex = editor->hexTextField();
        hex->setFocus();
        // Selecting all first makes the typed colour replace the old text instead of joining it;
        // Return then enters it.
        QTest::keyClick(hex, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(hex, stroke.colour);
        QTest::keyClick(hex, Qt::Key_Return);
        if (!closeColorEditor()) return false;
    }
    if (!setBrushSize(stroke.size, QStringLiteral("size-%1").arg(stroke.tool))) return false;
    return runEventsUntil([&] { return idle(); }) || fail("busy before the stroke");
}

bool EndToEndRun::setBrushSize(int pixels, const QString& step, MVSlider* slider) {
    QString caption;
    // The callback runs in mid-drag, the only time the preview may be up, so its text is caught
    // there and judged after the release.
    const bool dragged = dragSizeSlider(slider ? slider : brushSizeSlider(mainView_), pixels, [&] {
        MVAppController* app = MVAppController::sharedInstance();
        if (app && app->brushPreview() && app->brushPreview()->isVisible()) caption = app->brushPreview()->text();
        // The window draws the preview before it is shot.
        nextFrame();
        nextFrame();
        shot(step);
    });
    if (!dragged) return fail("the active tool has no size slider");
    if (mainView_.brushSize() != pixels)
        return fail(QStringLiteral("the size slider set %1, not %2").arg(mainView_.brushSize()).arg(pixels));
    if (caption != QStringLiteral("Size: %1 px").arg(pixels))
        return fail(QStringLiteral("the brush preview said \"%1\" while the size was dragged").arg(caption));
    // The instance needs no null check here: the caption could match only if the application
    // object was found during the drag.
    if (MVAppController::sharedInstance()->brushPreview()) return fail("the brush preview stays after the drag");
    return true;
}

QPointF EndToEndRun::onView(const QPointF& fraction) const {
    const auto image = controller()->activeKivImage();
    // The fraction becomes a document point first, so 0.5 of a width of 800 is 400, and the canvas
    // then turns that into a view point. Nothing is checked for null: a document must already be
    // shown.
    const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
        CGPointMake(fraction.x() * image->size().width, fraction.y() * image->size().height));
    return QPointF(point.x, point.y);
}

void EndToEndRun::send(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    CanvasView* view = window_.canvasView();
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, which is why the event can live on the stack.
    QApplication::sendEvent(view, &event);
}

void EndToEndRun::nextFrame() {
    QEventLoop loop;
    // The loop is also the timer's context, so the timer cannot fire into it once it is gone.
    // Anything the program has queued may run during these 16 milliseconds.
    QTimer::singleShot(16, &loop, &QEventLoop::quit);
    loop.exec();
}

// Cannot fail on its own; paintStroke learns from the undo count whether the stroke arrived. Both
// ends are mapped before the drag, so a view that moved during it would not be followed.
bool EndToEndRun::draw(const Stroke& stroke) {
    dragOnView(onView(stroke.from), onView(stroke.to));
    return true;
}

void EndToEndRun::dragOnView(const QPointF& from, const QPointF& to) {
    constexpr int Steps = 40;
    // The mouse moves as soon as it is down: on a slow machine a turn of the
    // program could otherwise outlast the long press that picks a colour.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The graph's GL draws each move makes, a line a drag in DrawsPath.
    const auto draws = [] { return KivGPUContext::sharedContext()->draws(); };
    QStringList counts;
    std::uint64_t counted = draws();
    for (int step = 1; step <= Steps; ++step) {
        // A move is caused by no button, but the left one is reported as held, which makes it a
        // drag.
        send(QEvent::MouseMove, from + (to - from) * (static_cast<double>(step) / Steps), Qt::NoButton,
             Qt::LeftButton);
        nextFrame();
        // The context's count only runs on, so each entry is the difference from the last reading:
        // 100, 103, 109 is written as 3 and 6. Draws made by the press come before the first
        // reading and are left out.
        counts << QString::number(draws() - counted);
        counted = draws();
    }
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    nextFrame();
    QFile file(folder_.filePath(DrawsPath));
    // Appending keeps the lines of earlier drags. The counts are a record and not a check, so a
    // file that does not open leaves the drag's outcome alone.
    if (file.open(QIODevice::Append)) file.write((counts.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
}

bool EndToEndRun::saveComposite(const QString& name) {
    const auto image = controller()->activeKivImage();
    if (!image) return false;
    // Taken from the image itself and not from the screen, in one fixed pixel format; the name's
    // suffix decides the file type. A failed save returns false without a log entry, so the caller
    // has to report it.
    return image->exportOSImage().convertToFormat(QImage::Format_RGBA8888).save(folder_.filePath(name));
}

// The result is always false, so callers can write "return fail(...)" or put it after "||". Keep
// it out of conditions that are polled, where each turn would log again.
bool EndToEndRun::fail(const QString& what) {
    logFailure(folder_.filePath(Log), window_, what);
    shot(QStringLiteral("failed"));
    return false;
}

}  // namespace endtoend
