#include "app/shell/MainWindow.h"

#include "app/canvas/CanvasView.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Morvessan"));
    canvasView_ = new CanvasView(this);
    setCentralWidget(canvasView_);
    resize(1280, 800);
}
