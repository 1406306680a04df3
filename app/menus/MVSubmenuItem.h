#pragma once

#include "app/menus/MVMenuItem.h"

class MVMenu;

// An item that opens a submenu. Executing it hands the submenu to its
// `submenuAction`, which the menu holding the item installs; it never runs a
// plain action.
class MVSubmenuItem : public MVMenuItem {
public:
    using SubmenuAction = std::function<void(const std::shared_ptr<MVMenu>&)>;

    MVSubmenuItem(QString title, std::shared_ptr<MVMenu> submenu);

    void execute() override;
    // Refused: throws std::logic_error with the text "For submenu item use
    // setSubmenuAction: instead of setAction:" and leaves the item as it was.
    void setAction(Action action) override;

    const std::shared_ptr<MVMenu>& submenu() const { return submenu_; }
    const SubmenuAction& submenuAction() const { return submenuAction_; }
    void setSubmenuAction(SubmenuAction action) { submenuAction_ = std::move(action); }

protected:
    bool opensSubmenu() const override { return true; }

private:
    std::shared_ptr<MVMenu> submenu_;
    SubmenuAction submenuAction_;
};
