/*
 * Ties a main and a helper menu to one root, whose current handler, looked up at the moment of a
 * choice, receives the submenu selections of both.
 */
#include "app/menus/MVRootMenu.h"

#include "app/menus/MVMenu.h"

std::shared_ptr<MVRootMenu> MVRootMenu::initWithMainMenu(std::shared_ptr<MVMenu> main, std::shared_ptr<MVMenu> helper) {
    std::shared_ptr<MVRootMenu> root(new MVRootMenu());
    root->main_ = std::move(main);
    if (root->main_) root->registerHandlerForMenu(*root->main_);
    root->helper_ = std::move(helper);
    if (root->helper_) root->registerHandlerForMenu(*root->helper_);
    return root;
}

void MVRootMenu::registerHandlerForMenu(MVMenu& menu) {
    // Weak, because the root owns the menu that is given this lambda; a shared capture could keep
    // the two alive in a cycle.
    const std::weak_ptr<MVRootMenu> weak = weak_from_this();
    menu.setSubmenuSelectionHandler([weak](const std::shared_ptr<MVMenu>& submenu, unsigned index) {
        const std::shared_ptr<MVRootMenu> root = weak.lock();
        if (!root || !root->submenuSelectionHandler_) return;
        const SubmenuSelectionHandler handler = root->submenuSelectionHandler_;
        handler(submenu, index);
    });
}
