#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class MVOptionsViewTouchDelegate;

// The root view of the options bar. A press on the bar that no control takes
// reaches it and goes to its touch delegate (the bar's host, which closes an
// open panel). It also carries the auxiliary views that a tool panel puts above
// the bar's top edge: a child widget cannot show outside its parent, so they
// are children of the bar's window, placed at their frame in the bar's
// coordinates and kept there when the bar moves; they stay pressable.
class MVOptionsView : public QWidget {
public:
    explicit MVOptionsView(QWidget* parent = nullptr);

    void setTouchDelegate(const std::weak_ptr<MVOptionsViewTouchDelegate>& delegate) { touchDelegate_ = delegate; }

    // Shows `view` with its frame at `frame` in the bar's coordinates.
    void placeAuxView(QWidget* view, const QRect& frame);
    // The auxiliary view's frame in the bar's coordinates; null for a view not placed here.
    QRect auxViewFrame(const QWidget* view) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct AuxView {
        QPointer<QWidget> view;
        QRect frame;
    };
    void layoutAuxViews();

    std::weak_ptr<MVOptionsViewTouchDelegate> touchDelegate_;
    std::vector<AuxView> auxViews_;
};
