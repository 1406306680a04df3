#pragma once

#include <QString>

#include <memory>

class MVMenu;
class MVMenuItem;

// One level of a pull-down menu as its rows: every question about a row is
// asked of the item at that position when the row is shown.
class MVDropDownMenuViewModel {
public:
    explicit MVDropDownMenuViewModel(std::shared_ptr<MVMenu> model);

    const std::shared_ptr<MVMenu>& model() const { return model_; }
    // The number of items, separators included; 0 without a menu.
    unsigned count() const;
    // The item at the position, or none past the end.
    std::shared_ptr<MVMenuItem> itemAtIndex(unsigned index) const;
    QString itemNameAtIndex(unsigned index) const;
    bool isSeparatorAtIndex(unsigned index) const;
    bool isEnabledAtIndex(unsigned index) const;
    bool isCheckedAtIndex(unsigned index) const;
    bool hasCheckboxAtIndex(unsigned index) const;
    bool hasSubmenuAtIndex(unsigned index) const;
    // Executes the item.
    void selectItemAtIndex(unsigned index) const;
    bool shouldDeselectItemAtIndex(unsigned) const { return false; }

private:
    std::shared_ptr<MVMenu> model_;
};
