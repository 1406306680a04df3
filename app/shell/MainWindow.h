#pragma once

#include <QMainWindow>

class CanvasView;

// The program's one window: the canvas fills it.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(QWidget* parent = nullptr);

    CanvasView* canvasView() const { return canvasView_; }

private:
    CanvasView* canvasView_ = nullptr;
};
