#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

#include <functional>

class CanvasView;

// The program's one window: the canvas fills it.
//
// Files dragged in from other programs (file URLs) go to the drop handler;
// a drag from inside the program is not taken.
//
// Closing the window is quitting the program: with a quit handler installed,
// a close asks the handler instead, which saves and then calls `quit` (or
// leaves the window open when it cannot save).
//
// Until the canvas shows (a start shows it once the bars around it are in
// place), its place has the canvas's own colour.
//
// The window fits the screen's free area, the window manager's frame included:
// once the frame is known, a window it pushed past an edge is made smaller
// (MVFramedWindowFit).
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(QWidget* parent = nullptr);

    CanvasView* canvasView() const { return canvasView_; }

    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }
    void setFileDropHandler(std::function<void(const QList<QUrl>&)> handler) { fileDropHandler_ = std::move(handler); }
    // Closes the window for good, without asking the quit handler.
    void quit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasView* canvasView_ = nullptr;
    std::function<void()> quitHandler_;
    std::function<void(const QList<QUrl>&)> fileDropHandler_;
    bool quitting_ = false;
    bool askingQuitHandler_ = false;
};
