/*
 * Builds the window around the canvas and routes its close, drag and paint events. A close goes
 * through the quit handler until quit() marks the window as quitting, after which it is accepted.
 * The drag and drop events share one filter, so a drag is accepted just when a drop would deliver
 * something.
 */
#include "app/shell/MainWindow.h"

#include "app/canvas/CanvasView.h"
#include "app/shell/MVFramedWindowFit.h"
#include "foundation/UIColorAdditions.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>

namespace {

// The local files a drag from another program carries; none for a drag from this one.
QList<QUrl> droppedFiles(const QDropEvent& event) {
    QList<QUrl> files;
    if (event.source() || !event.mimeData() || !event.mimeData()->hasUrls()) return files;
    // A mixed drag of one local file and one web link yields just the file.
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
    // A free area of 1024 by 740 gives 1024 by 740; a larger one leaves 1280 by 800.
    resize(where ? QSize(1280, 800).boundedTo(where->availableGeometry().size()) : QSize(1280, 800));
    new MVFramedWindowFit(this);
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
    // Tested again because the handler may have called quit() meanwhile; if it quits later, quit()
    // closes the window itself.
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

void MainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // isHidden() tells whether the canvas itself is hidden, whatever the window's own visibility.
    if (!canvasView_ || !canvasView_->isHidden()) return;
    QPainter(this).fillRect(rect(), qColorFromColor(CanvasView::backgroundColor()));
}
