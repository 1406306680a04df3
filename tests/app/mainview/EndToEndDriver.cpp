// A driven run of the whole program: the real start-up, window and documents,
// operated with synthesised keyboard and mouse input the way an artist would,
// waiting for what the program shows rather than for a time.
#include "EndToEndScript.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasController.h"
#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVApplication.h"
#include "app/mainview/MVColorPanel.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MainWindow.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/tools/KivTool.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/QtSharedGLContext.h"
#include "platform/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace endtoend {
namespace {

class Run {
public:
    Run(MainWindow& window, MVMainViewController& mainView, QDir folder)
        : window_(window), mainView_(mainView), folder_(std::move(folder)) {}

    // The window takes the keyboard, as when the artist clicks into it.
    bool activate() {
        window_.activateWindow();
        return waitUntil([&] { return window_.isActiveWindow(); }) || fail("the window never became active");
    }

    bool paint() {
        if (!activate()) return false;
        // The first start makes a new untitled document and shows it.
        if (!waitForShownDocument(QString())) return fail("no new document at start");
        const auto first = controller()->activeMVDocument();
        if (first->fileURL().fileName() != QStringLiteral("Untitled.morvessan"))
            return fail(QStringLiteral("the document at start is %1").arg(first->fileURL().fileName()));
        // File > New while the first start's document is shown.
        QTest::keyClick(&window_, Qt::Key_N, Qt::ControlModifier);
        if (!waitUntil([&] { return controller()->activeMVDocument() != first; }) || !waitForShownDocument(QString()))
            return fail("File > New did not show a new document");
        const auto document = controller()->activeMVDocument();
        const auto undo = document->undoManager();
        for (const Stroke& stroke : strokes()) {
            if (!choose(stroke)) return false;
            const std::size_t steps = undo->undoCount();
            if (!draw(stroke)) return false;
            if (!waitUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
                return fail(QStringLiteral("the %1 stroke was not committed").arg(stroke.tool));
        }
        if (!undoWithTheButton(*undo)) return false;
        if (first->undoManager()->undoCount() != 0 || first->hasUnsavedChanges())
            return fail("the strokes went into the document shown before File > New");
        // Copy Merged and Paste put what is seen back as a layer of its own over
        // the same place: one step, and the picture stays as it was.
        QTest::keyClick(&window_, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        if (!QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")))
            return fail("Edit > Copy Merged put no picture on the clipboard");
        const std::size_t layers = document->image()->kivImage()->allLayers().size();
        QTest::keyClick(&window_, Qt::Key_V, Qt::ControlModifier);
        if (!waitUntil([&] { return undo->undoCount() == strokes().size() && idle(); }))
            return fail("Edit > Paste did not add a step");
        if (document->image()->kivImage()->allLayers().size() != layers + 1)
            return fail("Edit > Paste did not add a layer");
        QTest::keyClick(&window_, Qt::Key_S, Qt::ControlModifier);
        if (!waitUntil([&] { return !document->hasUnsavedChanges() && document->pendingFileOperations() == 0; }))
            return fail("File > Save did not save");
        if (!saveComposite(PaintedComposite)) return fail("no composite");
        if (!window_.grab().save(folder_.filePath(PaintedWindow))) return fail("no screenshot");
        QFile path(folder_.filePath(DocumentPath));
        if (!path.open(QIODevice::WriteOnly)) return fail("cannot write the document's path");
        path.write(document->fileURL().toLocalFile().toUtf8());
        return true;
    }

    // Holding the undo button opens the history list over the window, which
    // names the step; holding it again closes the list; a tap undoes.
    bool undoWithTheButton(UndoManager& undo) {
        MVUndoButton* button = mainView_.undoButton();
        if (!button || !button->isVisible()) return fail("no undo button in the window");
        if (button->undoManager().get() != &undo) return fail("the undo button acts on another document");
        for (const bool open : {true, false}) {
            QTest::mousePress(button, Qt::LeftButton);
            const bool shown = waitUntil([&] {
                const MVUndoTableViewController* list = button->undoController();
                return (list && list->isVisible()) == open;
            });
            QTest::mouseRelease(button, Qt::LeftButton);
            if (!shown) return fail(open ? "holding the undo button did not open the history" : "the history stays open");
            const MVUndoTableViewController* list = button->undoController();
            if (open && (list->isWindow() || list->window() != &window_))
                return fail("the history list is not laid over the window");
            const QString row = QStringLiteral("Undo %1").arg(undoTitle(undo).value_or(QStringLiteral("?")));
            if (open && list->tableView()->item(0)->text() != row)
                return fail(QStringLiteral("the history's first row reads %1").arg(list->tableView()->item(0)->text()));
        }
        QTest::mouseClick(button, Qt::LeftButton);
        if (!waitUntil([&] { return undo.undoCount() == strokes().size() - 1 && idle(); }))
            return fail("the undo button did not take back the last stroke");
        return true;
    }

    bool reopen(const QString& file) {
        if (!activate()) return false;
        if (!waitForShownDocument(file)) return fail(QStringLiteral("%1 did not open").arg(file));
        return saveComposite(ReopenedComposite) || fail("no composite");
    }

private:
    static std::shared_ptr<MVDocumentController> controller() {
        return MVDocumentController::sharedDocumentController();
    }

    // Nothing runs and the canvas shows what the document holds.
    bool idle() const {
        const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
        MVAppController* app = MVAppController::sharedInstance();
        const MVDocumentCanvas* shown = mainView_.shownCanvas();
        const bool drawn = !shown || !shown->controller() ||
                           (shown->controller()->refresh() == MVCanvasRefreshNone && !shown->controller()->process());
        return drawn && !processing.isProcessing() && !processing.hasToolGestureStarted() && app &&
               app->progressAlerts().empty();
    }

    // Runs the program's event loop until the condition holds; false when it
    // never did within a generous number of turns.
    static bool waitUntil(const std::function<bool()>& condition) {
        for (int turn = 0; turn < 6000; ++turn) {
            if (condition()) return true;
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return condition();
    }

    // The active document (the file, when one is named) is on the view, fitted into it, and nothing runs.
    bool waitForShownDocument(const QString& file) {
        return waitUntil([&] {
            const auto document = controller()->activeMVDocument();
            const auto image = controller()->activeKivImage();
            const MVDocumentCanvas* shown = mainView_.shownCanvas();
            if (!document || !image || !shown || shown->image() != image || !idle()) return false;
            if (!file.isEmpty() && QFileInfo(document->fileURL().toLocalFile()) != QFileInfo(file)) return false;
            const CGPoint corner = shown->canvas()->convertPointFromDocumentSpace(
                CGPointMake(image->size().width, image->size().height));
            const CGPoint origin = shown->canvas()->convertPointFromDocumentSpace(CGPointMake(0, 0));
            const QRect view = window_.canvasView()->rect();
            return view.contains(QPoint(static_cast<int>(origin.x), static_cast<int>(origin.y))) &&
                   view.contains(QPoint(static_cast<int>(corner.x), static_cast<int>(corner.y)));
        });
    }

    bool choose(const Stroke& stroke) {
        QToolButton* tool = mainView_.toolButton(stroke.tool);
        if (!tool) return fail(QStringLiteral("no %1 tool in the tool column").arg(stroke.tool));
        QTest::mouseClick(tool, Qt::LeftButton);
        if (!waitUntil([&] { return mainView_.activeTool() && mainView_.activeTool()->name() == stroke.tool; }))
            return fail(QStringLiteral("the %1 tool did not become active").arg(stroke.tool));
        if (!stroke.colour.isEmpty()) {
            QTest::mouseClick(mainView_.colorButton(), Qt::LeftButton);
            if (!waitUntil([&] { return mainView_.colorPanel()->isVisible(); })) return fail("no colour panel");
            QLineEdit* html = nullptr;
            for (QLineEdit* edit : mainView_.colorPanel()->picker()->findChildren<QLineEdit*>())
                if (edit->text().startsWith(QLatin1Char('#'))) html = edit;
            if (!html) return fail("the colour panel has no colour field");
            html->setFocus();
            QTest::keyClick(html, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(html, stroke.colour);
            // A second press on the colour button closes the panel.
            QTest::mouseClick(mainView_.colorButton(), Qt::LeftButton);
            if (!waitUntil([&] { return !mainView_.colorPanel()->isVisible(); })) return fail("the panel stays");
        }
        QSpinBox* size = mainView_.sizeField();
        size->setFocus();
        QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(size, QString::number(stroke.size));
        if (mainView_.brushSize() != stroke.size) return fail(QStringLiteral("the size field did not set %1").arg(stroke.size));
        return waitUntil([&] { return idle(); }) || fail("busy before the stroke");
    }

    QPointF onView(const QPointF& fraction) const {
        const auto image = controller()->activeKivImage();
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(fraction.x() * image->size().width, fraction.y() * image->size().height));
        return QPointF(point.x, point.y);
    }

    void send(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        CanvasView* view = window_.canvasView();
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // A hand moves the mouse about once a frame: the tool's timing filters
    // take samples by the clock, so the program runs between them.
    static void nextFrame() {
        QEventLoop loop;
        QTimer::singleShot(16, &loop, &QEventLoop::quit);
        loop.exec();
    }

    bool draw(const Stroke& stroke) {
        constexpr int Steps = 40;
        const QPointF from = onView(stroke.from);
        const QPointF to = onView(stroke.to);
        // The mouse moves as soon as it is down: on a slow machine a turn of the
        // program could otherwise outlast the long press that picks a colour.
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= Steps; ++step) {
            send(QEvent::MouseMove, from + (to - from) * (static_cast<double>(step) / Steps), Qt::NoButton,
                 Qt::LeftButton);
            nextFrame();
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        nextFrame();
        return true;
    }

    bool saveComposite(const QString& name) {
        const auto image = controller()->activeKivImage();
        if (!image) return false;
        return image->exportOSImage().convertToFormat(QImage::Format_RGBA8888).save(folder_.filePath(name));
    }

    bool fail(const QString& what) {
        QFile log(folder_.filePath(Log));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) QTextStream(&log) << what << "\n";
        qWarning("%s", qPrintable(what));
        (void)window_.grab().save(folder_.filePath(PaintedWindow));
        return false;
    }

    MainWindow& window_;
    MVMainViewController& mainView_;
    QDir folder_;
};

}  // namespace

int drive(int argc, char** argv) {
    const QString phase = qEnvironmentVariable(PhaseVariable);
    const QDir folder(qEnvironmentVariable(FolderVariable));
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    bool succeeded = false;
    const int status = MVApplication::run(application, [&](MainWindow& window, MVMainViewController& mainView) {
        QTimer::singleShot(0, &window, [&window, &mainView, &succeeded, phase, folder] {
            Run run(window, mainView, folder);
            const QStringList arguments = QCoreApplication::arguments();
            succeeded = phase == QStringLiteral("paint") ? run.paint()
                                                         : arguments.size() > 1 && run.reopen(arguments.last());
            // The user quits by closing the window.
            window.close();
        });
    });
    testsupport::keepGLDriversLoaded();
    return status == 0 && succeeded ? 0 : 1;
}

}  // namespace endtoend
