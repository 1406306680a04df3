#pragma once

#include <functional>
#include <memory>

class MVDropDownMenuViewModel;
class MVMenu;

// The model of one open pull-down menu: its first-level menu, where it hangs
// under the bar, and the block told when a submenu item is executed at any
// depth (with the new level's view model and the item's position in its own
// menu). Made once per menu and reused each time that menu opens.
class MVDetailMenuViewModel : public std::enable_shared_from_this<MVDetailMenuViewModel> {
public:
    using DidSelectItem = std::function<void(const std::shared_ptr<MVDropDownMenuViewModel>& level, unsigned index)>;

    static std::shared_ptr<MVDetailMenuViewModel> initWithModel(const std::shared_ptr<MVMenu>& model);

    std::shared_ptr<MVMenu> model() const { return model_.lock(); }
    double offset() const { return offset_; }
    void setOffset(double offset) { offset_ = offset; }
    const DidSelectItem& didSelectItem() const { return didSelectItem_; }
    void setDidSelectItem(DidSelectItem block) { didSelectItem_ = std::move(block); }
    // A new level view model over the first-level menu at each request.
    std::shared_ptr<MVDropDownMenuViewModel> firstLevel() const;

private:
    MVDetailMenuViewModel() = default;
    // The menu's submenu items report here; each submenu opened registers in turn.
    void registerHandler(MVMenu& menu);

    // The menu keeps its view model, which only refers back to it.
    std::weak_ptr<MVMenu> model_;
    double offset_ = 0;
    DidSelectItem didSelectItem_;
};
