/*
 * Links a menu tree from the leaves up. A submenu is complete before the item that holds it, so
 * initWithItems ties together just one level: the submenus to this menu, their items to the
 * submenu item, and a report action on each submenu item. Lookups later walk the same tree
 * downwards by title, handing each level the title of the item that holds it.
 */
#include "app/menus/MVMenu.h"

#include "app/menus/MVDetailMenuViewModel.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVSubmenuItem.h"

MVMenu::MVMenu(Items items) : items_(std::move(items)) {}

std::shared_ptr<MVMenu> MVMenu::initWithItems(Items items) {
    // Null entries go first, because the linking and the lookup dereference items unchecked and
    // the reported positions must match items().
    std::erase(items, nullptr);
    // The shared pointer has to exist before the linking steps, since shared_from_this throws and
    // weak_from_this is empty without an owner.
    std::shared_ptr<MVMenu> menu(new MVMenu(std::move(items)));
    menu->makeYourselfParentForSubmenusInItems();
    menu->injectHandlerForItemsWithSubmenu();
    return menu;
}

void MVMenu::makeYourselfParentForSubmenusInItems() {
    for (const std::shared_ptr<MVMenuItem>& item : items_) {
        const auto submenuItem = std::dynamic_pointer_cast<MVSubmenuItem>(item);
        if (!submenuItem || !submenuItem->submenu()) continue;
        submenuItem->submenu()->setParent(shared_from_this());
        for (const std::shared_ptr<MVMenuItem>& child : submenuItem->submenu()->items()) child->setParentItem(submenuItem);
    }
}

void MVMenu::injectHandlerForItemsWithSubmenu() {
    for (unsigned index = 0; index < items_.size(); ++index) {
        if (auto* submenuItem = dynamic_cast<MVSubmenuItem*>(items_[index].get())) setupHandlerForItem(*submenuItem, index);
    }
}

void MVMenu::setupHandlerForItem(MVSubmenuItem& item, unsigned index) {
    const std::weak_ptr<MVMenu> weak = weak_from_this();
    // The item belongs to this menu, so a strong capture would form a cycle; once the menu is gone
    // the action does nothing.
    item.setSubmenuAction([weak, index](const std::shared_ptr<MVMenu>& submenu) {
        const std::shared_ptr<MVMenu> menu = weak.lock();
        if (!menu || !menu->submenuSelectionHandler_) return;
        // A copy: the handler may replace itself.
        const SubmenuSelectionHandler handler = menu->submenuSelectionHandler_;
        handler(submenu, index);
    });
}

std::shared_ptr<MVMenuItem> MVMenu::itemForName(const QString& name) const {
    return itemForName(name, items_, std::nullopt, std::nullopt);
}

std::shared_ptr<MVMenuItem> MVMenu::itemForName(const QString& name, const QString& parentTitle) const {
    return itemForName(name, items_, parentTitle, std::nullopt);
}

std::shared_ptr<MVMenuItem> MVMenu::itemForName(const QString& name, const Items& items,
                                                const std::optional<QString>& wantedParent,
                                                const std::optional<QString>& holder) {
    for (const std::shared_ptr<MVMenuItem>& item : items) {
        if (const auto submenuItem = std::dynamic_pointer_cast<MVSubmenuItem>(item); submenuItem && submenuItem->submenu()) {
            if (auto found = itemForName(name, submenuItem->submenu()->items(), wantedParent, submenuItem->title()))
                return found;
        }
        if (item->isSeparator() || item->title() != name) continue;
        if (!wantedParent || (holder && *holder == *wantedParent)) return item;
    }
    return nullptr;
}

std::shared_ptr<MVDetailMenuViewModel> MVMenu::viewModel() {
    if (!viewModel_) viewModel_ = MVDetailMenuViewModel::initWithModel(shared_from_this());
    return viewModel_;
}
