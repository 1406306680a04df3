/*
 * Passes presses on the bar to a weakly held delegate and keeps auxiliary views at frames given in
 * the bar's coordinates. placeAuxView records a view and its frame; layoutAuxViews turns the
 * frames into window coordinates, again at each move or resize.
 */
#include "app/panels/options/MVOptionsView.h"

#include "app/panels/options/MVOptionsViewTouchDelegate.h"

#include <QMouseEvent>

#include <algorithm>

MVOptionsView::MVOptionsView(QWidget* parent) : QWidget(parent) {}

void MVOptionsView::placeAuxView(QWidget* view, const QRect& frame) {
    if (!view) return;
    // A view placed before gets its new frame in the same entry, so no view is listed twice.
    auto placed = std::find_if(auxViews_.begin(), auxViews_.end(), [view](const AuxView& a) { return a.view == view; });
    if (placed == auxViews_.end()) placed = auxViews_.insert(auxViews_.end(), AuxView{view, frame});
    placed->frame = frame;
    QWidget* top = window();
    if (view->parentWidget() != top) view->setParent(top);
    layoutAuxViews();
    // setParent hides a widget, so the view must be shown again.
    view->show();
    view->raise();
}

QRect MVOptionsView::auxViewFrame(const QWidget* view) const {
    for (const AuxView& a : auxViews_)
        if (a.view == view) return a.frame;
    return {};
}

void MVOptionsView::layoutAuxViews() {
    std::erase_if(auxViews_, [](const AuxView& a) { return a.view.isNull(); });
    QWidget* top = window();
    for (const AuxView& a : auxViews_) {
        // With the bar at (0, 600) in its window, a frame at (10, -40) lands at (10, 560).
        const QPoint origin = top == this ? a.frame.topLeft() : mapTo(top, a.frame.topLeft());
        a.view->setGeometry(QRect(origin, a.frame.size()));
    }
}

void MVOptionsView::mousePressEvent(QMouseEvent* event) {
    if (const auto delegate = touchDelegate_.lock()) delegate->touchesBegan();
    QWidget::mousePressEvent(event);
}

void MVOptionsView::moveEvent(QMoveEvent* event) {
    layoutAuxViews();
    QWidget::moveEvent(event);
}

void MVOptionsView::resizeEvent(QResizeEvent* event) {
    layoutAuxViews();
    QWidget::resizeEvent(event);
}
