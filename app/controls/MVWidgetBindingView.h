#pragma once

#include "engine/properties/KivBindingView.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

// A widget tree as the property set walks it to bind controls: a panel hands
// `MVWidgetBindingView(panel)` to KivProperties::configureView and its
// relatives. The subviews are the widget's child widgets in stacking order;
// a child that is itself a binding view (a control, a cell) is given as it is,
// any other child is wrapped in turn, so the walk reaches controls at any depth.
// The wrappers belong to this view and live as long as it does.
class MVWidgetBindingView : public KivBindingView {
public:
    explicit MVWidgetBindingView(QWidget* widget) : widget_(widget) {}

    QWidget* widget() const { return widget_; }
    std::vector<KivBindingView*> subviews() const override;

    // The binding views among the children of `widget`, wrapping plain ones;
    // the wrappers are kept in `wrappers`. Nothing for a null widget.
    static std::vector<KivBindingView*> subviewsOf(const QWidget* widget,
                                                   std::map<const QWidget*, std::unique_ptr<MVWidgetBindingView>>& wrappers);

private:
    QPointer<QWidget> widget_;
    mutable std::map<const QWidget*, std::unique_ptr<MVWidgetBindingView>> wrappers_;
};
