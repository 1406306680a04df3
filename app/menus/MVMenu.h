#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class MVDetailMenuViewModel;
class MVMenuItem;
class MVSubmenuItem;

// An ordered list of menu items, separators included. Making a menu links its
// submenus to it (their `parent`, their items' `parentItem`) and gives each of
// its submenu items an action that reports (submenu, position of the item)
// to this menu's current `submenuSelectionHandler`. The structure never
// changes afterwards. Main thread only.
class MVMenu : public std::enable_shared_from_this<MVMenu> {
public:
    using SubmenuSelectionHandler = std::function<void(const std::shared_ptr<MVMenu>& submenu, unsigned index)>;
    using Items = std::vector<std::shared_ptr<MVMenuItem>>;

    static std::shared_ptr<MVMenu> initWithItems(Items items);
    MVMenu(const MVMenu&) = delete;
    MVMenu& operator=(const MVMenu&) = delete;

    const Items& items() const { return items_; }
    std::shared_ptr<MVMenu> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<MVMenu>& parent) { parent_ = parent; }
    const SubmenuSelectionHandler& submenuSelectionHandler() const { return submenuSelectionHandler_; }
    void setSubmenuSelectionHandler(SubmenuSelectionHandler handler) { submenuSelectionHandler_ = std::move(handler); }

    // The first item with exactly this title, depth first: a submenu's items
    // come before the submenu item itself. None when nothing matches.
    std::shared_ptr<MVMenuItem> itemForName(const QString& name) const;
    // The same among the items whose parent item is titled `parentTitle`; the
    // items of this menu's own level never match.
    std::shared_ptr<MVMenuItem> itemForName(const QString& name, const QString& parentTitle) const;

    // The drop-down view model of this menu, made on the first request and kept.
    std::shared_ptr<MVDetailMenuViewModel> viewModel();
    void setViewModel(std::shared_ptr<MVDetailMenuViewModel> viewModel) { viewModel_ = std::move(viewModel); }

private:
    explicit MVMenu(Items items);
    static std::shared_ptr<MVMenuItem> itemForName(const QString& name, const Items& items,
                                                   const std::optional<QString>& wantedParent,
                                                   const std::optional<QString>& holder);
    void makeYourselfParentForSubmenusInItems();
    void injectHandlerForItemsWithSubmenu();
    void setupHandlerForItem(MVSubmenuItem& item, unsigned index);

    Items items_;
    std::weak_ptr<MVMenu> parent_;
    SubmenuSelectionHandler submenuSelectionHandler_;
    std::shared_ptr<MVDetailMenuViewModel> viewModel_;
};
