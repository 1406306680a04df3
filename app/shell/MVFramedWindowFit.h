#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Keeps a top-level window's frame on its screen's free area. A window
// manager puts its title bar and borders around the window and places it
// (which the window learns as a move); once, when that first happens, a
// window pushed past an edge of the free area is made smaller and moved so
// that all of its frame lies on it. Without a window manager the frame is the
// window itself and nothing changes. Watches the window's events while it lives.
class MVFramedWindowFit : public QObject {
public:
    explicit MVFramedWindowFit(QWidget* window);

    // The window has been framed and fitted.
    bool isFitted() const { return fitted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool fitted_ = false;

    void fit();
};
