#include "app/shell/MainWindow.h"

#include "app/canvas/CanvasView.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Morvessan"));
    canvasView_ = new CanvasView(this);
    setCentralWidget(canvasView_);
    resize(1280, 800);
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
