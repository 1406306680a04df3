#include "app/shell/MainWindow.h"

#include "app/canvas/CanvasView.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QScreen>

#include <algorithm>

namespace {

// The local files a drag from another program carries; none for a drag from this one.
QList<QUrl> droppedFiles(const QDropEvent& event) {
    QList<QUrl> files;
    if (event.source() || !event.mimeData() || !event.mimeData()->hasUrls()) return files;
    for (const QUrl& url : event.mimeData()->urls())
        if (url.isLocalFile()) files.append(url);
    return files;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Morvessan"));
    canvasView_ = new CanvasView(this);
    setCentralWidget(canvasView_);
    setAcceptDrops(true);
    const QScreen* where = screen();
    resize(where ? QSize(1280, 800).boundedTo(where->availableGeometry().size()) : QSize(1280, 800));
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // A window manager places the window (a move) once it has framed it.
    if (!framedInScreen_) fitFrameIntoScreen();
}

void MainWindow::fitFrameIntoScreen() {
    const QScreen* where = screen();
    const QRect frame = frameGeometry();
    // Until then the frame is the window itself.
    if (!where || !isVisible() || frame == geometry() || windowState() != Qt::WindowNoState) return;
    framedInScreen_ = true;
    const QRect room = where->availableGeometry();
    if (room.contains(frame)) return;
    const QSize decorations = frame.size() - size();
    const QSize inside = size().boundedTo(room.size() - decorations);
    const QSize framed = inside + decorations;
    const int x = std::clamp(frame.x(), room.left(), room.right() + 1 - framed.width());
    const int y = std::clamp(frame.y(), room.top(), room.bottom() + 1 - framed.height());
    resize(inside);
    move(x, y);
}

void MainWindow::quit() {
    quitting_ = true;
    // A handler that quits at once, inside the close it was asked about, lets that close go on.
    if (!askingQuitHandler_) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!quitting_ && quitHandler_) {
        askingQuitHandler_ = true;
        quitHandler_();
        askingQuitHandler_ = false;
    }
    if (quitting_ || !quitHandler_) {
        QMainWindow::closeEvent(event);
    } else {
        event->ignore();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (fileDropHandler_ && !droppedFiles(*event).isEmpty()) event->acceptProposedAction();
    else event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (fileDropHandler_ && !droppedFiles(*event).isEmpty()) event->acceptProposedAction();
    else event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> files = droppedFiles(*event);
    if (!fileDropHandler_ || files.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    fileDropHandler_(files);
}
