/*
 * Reports a picked submenu item at any depth of a menu by installing a handler on the menu, and
 * then on each submenu as it is reported.
 */
#include "app/menus/MVDetailMenuViewModel.h"

#include "app/menus/MVDropDownMenuViewModel.h"
#include "app/menus/MVMenu.h"

std::shared_ptr<MVDetailMenuViewModel> MVDetailMenuViewModel::initWithModel(const std::shared_ptr<MVMenu>& model) {
    // A shared_ptr must own the object before registerHandler() runs, or weak_from_this() would be
    // empty.
    std::shared_ptr<MVDetailMenuViewModel> viewModel(new MVDetailMenuViewModel());
    viewModel->model_ = model;
    if (model) viewModel->registerHandler(*model);
    return viewModel;
}

std::shared_ptr<MVDropDownMenuViewModel> MVDetailMenuViewModel::firstLevel() const {
    return std::make_shared<MVDropDownMenuViewModel>(model_.lock());
}

void MVDetailMenuViewModel::registerHandler(MVMenu& menu) {
    // Held weakly, so a handler outliving the view model does nothing.
    const std::weak_ptr<MVDetailMenuViewModel> weak = weak_from_this();
    menu.setSubmenuSelectionHandler([weak](const std::shared_ptr<MVMenu>& submenu, unsigned index) {
        const std::shared_ptr<MVDetailMenuViewModel> self = weak.lock();
        if (!self || !submenu) return;
        self->registerHandler(*submenu);
        if (self->didSelectItem_) self->didSelectItem_(std::make_shared<MVDropDownMenuViewModel>(submenu), index);
    });
}
