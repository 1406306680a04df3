#pragma once

#include <QMenu>

#include <functional>
#include <memory>
#include <vector>

class MVDropDownMenuViewModel;

// One level of a pull-down menu on the desktop: a QMenu with a row per item
// of its level view model, a separator for each separator and a submenu of
// the same kind for each submenu item (Qt opens it to the right, or to the
// left when there is no room). Titles, enabled states and check marks are
// asked of the model each time the menu opens.
//
// Rows keep their shortcuts while the menu is closed: a bound row stays
// enabled then, and choosing it, by click or by key, runs its item only when
// the model enables it at that moment.
class MVVerticalMenuViewController : public QMenu {
public:
    explicit MVVerticalMenuViewController(std::shared_ptr<MVDropDownMenuViewModel> viewModel, QWidget* parent = nullptr);

    const std::shared_ptr<MVDropDownMenuViewModel>& viewModel() const { return viewModel_; }
    // Runs when the menu is about to show, before the rows are brought up to date.
    void setWillShowHandler(std::function<void()> handler) { willShowHandler_ = std::move(handler); }
    // Runs before a chosen row's item is asked whether it is enabled and executed.
    void setWillChooseHandler(std::function<void()> handler);

    // The row of each item position; null for separators.
    QAction* actionAtIndex(unsigned index) const;
    // The rows asked of the model now.
    void refresh();

private:
    void choose(unsigned index);
    // While closed, the rows whose items can run at all are enabled, for their shortcuts.
    void enableForShortcuts();

    std::shared_ptr<MVDropDownMenuViewModel> viewModel_;
    std::vector<QAction*> rows_;
    std::vector<MVVerticalMenuViewController*> submenus_;
    std::function<void()> willShowHandler_;
    std::function<void()> willChooseHandler_;
};
