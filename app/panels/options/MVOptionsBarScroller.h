#pragma once

#include <QScrollArea>

// Holds the options bar in the window's top toolbar so that the bar never
// makes the window wider than it is: when the active tool's controls need more
// width than the window leaves, they scroll sideways under a scroll bar, which
// the scroller makes room for below them; otherwise it is as the bar itself.
class MVOptionsBarScroller : public QScrollArea {
public:
    // Takes `bar`, which keeps its own height and gets at least its least width.
    explicit MVOptionsBarScroller(QWidget* bar, QWidget* parent = nullptr);

    // Whether the bar is wider than what is shown of it.
    bool isScrolling() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sets the height to the bar's, with the scroll bar's below it while it shows.
    void fitHeight();
};
