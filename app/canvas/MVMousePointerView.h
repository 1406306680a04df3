#pragma once

#include "platform/CGRect.h"

#include <QWidget>

// The thin marker on a ruler at the pointer's position over the canvas; the
// main view moves it as the mouse or pen moves, hovering too.
class MVMousePointerView : public QWidget {
public:
    // 0 for the top ruler's marker (a vertical line), 1 for the left ruler's (a horizontal line).
    explicit MVMousePointerView(int pointerOrientation, QWidget* parent = nullptr);

    int pointerOrientation() const { return pointerOrientation_; }
    void setPointerOrientation(int orientation) { pointerOrientation_ = orientation; }
    // The pointer in the canvas view's coordinates, whose rulers begin a
    // ruler's thickness in from its edges; the same place again draws nothing new.
    void updateFrame(CGRect frame);
    const CGRect& currentFrame() const { return currentFrame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int pointerOrientation_ = 0;
    CGRect currentFrame_{};
};
