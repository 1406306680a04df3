/*
 * Hands its submenu to the installed action when executed, does nothing without one, and throws on
 * an attempt to set a plain action.
 */
#include "app/menus/MVSubmenuItem.h"

#include <stdexcept>

MVSubmenuItem::MVSubmenuItem(QString title, std::shared_ptr<MVMenu> submenu)
    : MVMenuItem(std::move(title)), submenu_(std::move(submenu)) {}

void MVSubmenuItem::execute() {
    if (submenuAction_) submenuAction_(submenu_);
}

void MVSubmenuItem::setAction(Action) {
    throw std::logic_error("For submenu item use setSubmenuAction: instead of setAction:");
}
