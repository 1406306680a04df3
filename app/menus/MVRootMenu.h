#pragma once

#include <functional>
#include <memory>

class MVMenu;

// The menu bar's model: the main menu (the pull-down menus) and the helper
// menu (the icon items at the bar's end), either of which may be missing.
// Executing a submenu item of either reaches the root's
// `submenuSelectionHandler` with the submenu and the item's position in its menu.
class MVRootMenu : public std::enable_shared_from_this<MVRootMenu> {
public:
    using SubmenuSelectionHandler = std::function<void(const std::shared_ptr<MVMenu>& submenu, unsigned index)>;

    static std::shared_ptr<MVRootMenu> initWithMainMenu(std::shared_ptr<MVMenu> main, std::shared_ptr<MVMenu> helper);
    MVRootMenu(const MVRootMenu&) = delete;
    MVRootMenu& operator=(const MVRootMenu&) = delete;

    const std::shared_ptr<MVMenu>& main() const { return main_; }
    const std::shared_ptr<MVMenu>& helper() const { return helper_; }
    const SubmenuSelectionHandler& submenuSelectionHandler() const { return submenuSelectionHandler_; }
    void setSubmenuSelectionHandler(SubmenuSelectionHandler handler) { submenuSelectionHandler_ = std::move(handler); }

private:
    MVRootMenu() = default;
    void registerHandlerForMenu(MVMenu& menu);

    std::shared_ptr<MVMenu> main_;
    std::shared_ptr<MVMenu> helper_;
    SubmenuSelectionHandler submenuSelectionHandler_;
};
