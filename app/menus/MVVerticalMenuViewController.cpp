/*
 * Builds one menu level as QActions and recurses for submenus, with one entry in rows_ per model
 * position, so that a single index serves both. When the menu is about to show, the rows take
 * their state from the model; when it hides, rows whose items have an action are enabled again for
 * their shortcuts. Clicks and shortcuts both end in choose(), which asks the model once more
 * before running the item.
 */
#include "app/menus/MVVerticalMenuViewController.h"

#include "app/menus/MVDropDownMenuViewModel.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVMenuKeyEquivalents.h"
#include "app/menus/MVSubmenuItem.h"


MVVerticalMenuViewController::MVVerticalMenuViewController(std::shared_ptr<MVDropDownMenuViewModel> viewModel,
                                                           QWidget* parent)
    : QMenu(parent), viewModel_(std::move(viewModel)) {
    const unsigned count = viewModel_ ? viewModel_->count() : 0;
    for (unsigned index = 0; index < count; ++index) {
        const std::shared_ptr<MVMenuItem> item = viewModel_->itemAtIndex(index);
        if (!item || item->isSeparator()) {
            addSeparator();
            // The null entry keeps the positions aligned: with the items A, separator, B, the row
            // of B stays at index 2.
            rows_.push_back(nullptr);
            continue;
        }
        if (const auto* submenuItem = dynamic_cast<const MVSubmenuItem*>(item.get())) {
            auto* submenu = new MVVerticalMenuViewController(std::make_shared<MVDropDownMenuViewModel>(submenuItem->submenu()), this);
            submenu->setTitle(item->title());
            submenus_.push_back(submenu);
            rows_.push_back(addMenu(submenu));
            continue;
        }
        QAction* row = addAction(item->title());
        row->setIcon(item->image());
        row->setShortcuts(MVMenuKeyEquivalents::shortcutsForItem(*item));
        // Application-wide, since the shortcut has to work while the menu is closed and has no
        // focus.
        row->setShortcutContext(Qt::ApplicationShortcut);
        connect(row, &QAction::triggered, this, [this, index] { choose(index); });
        rows_.push_back(row);
    }
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (willShowHandler_) willShowHandler_();
        refresh();
    });
    // Without this a row greyed by refresh() would stay disabled after closing, and Qt triggers no
    // shortcut of a disabled action.
    connect(this, &QMenu::aboutToHide, this, [this] { enableForShortcuts(); });
    enableForShortcuts();
}

void MVVerticalMenuViewController::setWillChooseHandler(std::function<void()> handler) {
    // Copied, not moved, because the loop below still hands the same handler to the nested menus.
    willChooseHandler_ = handler;
    for (MVVerticalMenuViewController* submenu : submenus_) submenu->setWillChooseHandler(handler);
}

QAction* MVVerticalMenuViewController::actionAtIndex(unsigned index) const {
    return index < rows_.size() ? rows_[index] : nullptr;
}

void MVVerticalMenuViewController::refresh() {
    for (unsigned index = 0; index < rows_.size(); ++index) {
        QAction* row = rows_[index];
        if (!row) continue;
        // Asking whether a row is enabled may retitle it ("Apply Last Filter"): the title is read after.
        row->setEnabled(viewModel_->isEnabledAtIndex(index));
        row->setText(viewModel_->itemNameAtIndex(index));
        const bool checkable = viewModel_->hasCheckboxAtIndex(index);
        row->setCheckable(checkable);
        if (checkable) row->setChecked(viewModel_->isCheckedAtIndex(index));
    }
}

void MVVerticalMenuViewController::enableForShortcuts() {
    for (unsigned index = 0; index < rows_.size(); ++index) {
        QAction* row = rows_[index];
        if (!row || row->menu()) continue;
        const std::shared_ptr<MVMenuItem> item = viewModel_->itemAtIndex(index);
        row->setEnabled(item && item->action());
    }
}

void MVVerticalMenuViewController::choose(unsigned index) {
    // Comes before the enabled check so that its effects count in the answer; it therefore runs
    // even when the row turns out to be disabled.
    if (willChooseHandler_) willChooseHandler_();
    if (!viewModel_->isEnabledAtIndex(index)) return;
    viewModel_->selectItemAtIndex(index);
}
