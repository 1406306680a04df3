#pragma once

#include <QToolButton>

#include <memory>

class MVShowButtonDelegate;

// The "Show" button: while it is held, the panel that holds it hides so that
// the canvas behind can be seen. A press tells the delegate touch-down, the
// release touch-up; the button sends no click of its own.
class MVShowButton : public QToolButton {
public:
    explicit MVShowButton(QWidget* parent = nullptr);

    void setDelegate(const std::weak_ptr<MVShowButtonDelegate>& delegate) { delegate_ = delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<MVShowButtonDelegate> delegate_;
};
