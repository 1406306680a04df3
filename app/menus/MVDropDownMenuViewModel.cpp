/*
 * Answers questions about a menu's rows by going to the menu's items each time, so a changed item
 * shows without a refresh. The row questions pass through itemAtIndex(), whose null past the end
 * becomes an empty name, false or no action.
 */
#include "app/menus/MVDropDownMenuViewModel.h"

#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVSubmenuItem.h"

MVDropDownMenuViewModel::MVDropDownMenuViewModel(std::shared_ptr<MVMenu> model) : model_(std::move(model)) {}

unsigned MVDropDownMenuViewModel::count() const { return model_ ? static_cast<unsigned>(model_->items().size()) : 0; }

std::shared_ptr<MVMenuItem> MVDropDownMenuViewModel::itemAtIndex(unsigned index) const {
    // The bound comes from count(), which is 0 without a menu, so a null model_ is never
    // dereferenced here.
    return index < count() ? model_->items()[index] : nullptr;
}

QString MVDropDownMenuViewModel::itemNameAtIndex(unsigned index) const {
    const auto item = itemAtIndex(index);
    return item ? item->title() : QString();
}

bool MVDropDownMenuViewModel::isSeparatorAtIndex(unsigned index) const {
    const auto item = itemAtIndex(index);
    return item && item->isSeparator();
}

bool MVDropDownMenuViewModel::isEnabledAtIndex(unsigned index) const {
    const auto item = itemAtIndex(index);
    return item && item->isEnabled();
}

bool MVDropDownMenuViewModel::isCheckedAtIndex(unsigned index) const {
    const auto item = itemAtIndex(index);
    return item && item->isChecked();
}

bool MVDropDownMenuViewModel::hasCheckboxAtIndex(unsigned index) const {
    const auto item = itemAtIndex(index);
    return item && item->hasCheckbox();
}

bool MVDropDownMenuViewModel::hasSubmenuAtIndex(unsigned index) const {
    // A submenu is told by the item's type; casting a null item gives null, so a position past the
    // end has none.
    return dynamic_cast<const MVSubmenuItem*>(itemAtIndex(index).get()) != nullptr;
}

void MVDropDownMenuViewModel::selectItemAtIndex(unsigned index) const {
    if (const auto item = itemAtIndex(index)) item->execute();
}
