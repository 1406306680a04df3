#pragma once

#include <QLabel>
#include <QWidget>

// A small icon of a layer row that answers a single click: 0.1 s after the
// button comes up (on platform/MainTimer) it reports the click, unless the
// click was the second of a double click. A later click does not cancel a
// pending report. The fx and lock icons derive from it. Main thread only.
class MVLayerIconView : public QWidget {
public:
    static constexpr double ReportDelay = 0.1;

    explicit MVLayerIconView(QWidget* parent = nullptr);
    QLabel* iconImage() const { return image_; }

protected:
    // Tells the delegate, when there is one.
    virtual void reportClick() = 0;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* image_ = nullptr;
    int tapCount_ = 0;
};
