/*
 * Presents a widget's direct children as binding views, wrapping plain widgets on demand and
 * reusing the wrappers in later walks.
 */
#include "app/controls/MVWidgetBindingView.h"

std::vector<KivBindingView*> MVWidgetBindingView::subviews() const { return subviewsOf(widget_, wrappers_); }

std::vector<KivBindingView*> MVWidgetBindingView::subviewsOf(
    const QWidget* widget, std::map<const QWidget*, std::unique_ptr<MVWidgetBindingView>>& wrappers) {
    std::vector<KivBindingView*> views;
    if (!widget) return views;
    const auto children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (auto* view = dynamic_cast<KivBindingView*>(child)) {
            views.push_back(view);
            continue;
        }
        // The wrapper holds its widget through a QPointer, which turns null when that widget is
        // destroyed, so a stale entry fails the comparison below.
        auto& wrapper = wrappers[child];
        // A wrapper left by a widget that went away at the same address is made afresh.
        if (!wrapper || wrapper->widget() != child) wrapper = std::make_unique<MVWidgetBindingView>(child);
        views.push_back(wrapper.get());
    }
    return views;
}
