#pragma once

#include "app/controls/MVTableViewController.h"

#include <QPointer>

#include <map>
#include <memory>
#include <utility>

class BasicPresetControllerDelegate;
class KivPresetContainer;
class KivPresetGroup;
class KivPresetItem;
class KivProperty;
class MVTableViewCell;

// The option-list picker: the current group of an option list (blend modes,
// maskings, units ...) as a table, one section per run of options between
// separators, the chosen option checked. A choice is reported to the delegate
// and checked at once; the picker never closes itself. With `maximumValue` 1
// or more no section shows more rows than that. Disabled options are dimmed
// and cannot be chosen. Setting the selected option reloads the table and, on
// the next turn of the main queue, scrolls the checked row to the middle.
class MVBasicPresetController : public MVTableViewController {
public:
    // The width of the picker shown as a popover.
    static constexpr int PopoverWidth = 210;

    explicit MVBasicPresetController(QWidget* parent = nullptr);
    ~MVBasicPresetController() override;

    // The option list of an option-list property (its data object); null without one.
    static std::shared_ptr<KivPresetContainer> optionContainer(const KivProperty* property);
    // The option whose number is the property's value; null when there is none.
    static std::shared_ptr<KivPresetItem> optionForValue(const KivProperty* property);

    std::shared_ptr<KivPresetContainer> presetContainer() const override { return container_; }
    void setPresetContainer(const std::shared_ptr<KivPresetContainer>& container);
    const std::shared_ptr<KivPresetItem>& selectedPresetItem() const { return selected_; }
    void setSelectedPresetItem(const std::shared_ptr<KivPresetItem>& item);
    int maximumValue() const { return maximumValue_; }
    void setMaximumValue(int maximum);
    // The height of every row; 44 unless set.
    void setRowHeight(double height);
    // A QObject that adopts BasicPresetControllerDelegate, held weakly.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }

    void scrollToSelectedItem();
    // {row, section} of the item in the current group, or none.
    std::optional<std::pair<int, int>> indexPathForItem(const KivPresetItem& item) const;
    std::shared_ptr<KivPresetItem> presetItemAtIndexPath(int section, int row) const;

    int numberOfSections() const override;
    int numberOfRowsInSection(int section) const override;
    MVTableViewCell* tableCellForRowAtIndexPath(int section, int row) override;
    double heightForHeaderInSection(int section) const override;
    double heightForFooterInSection(int section) const override;
    double heightForRowAtIndexPath(int section, int row) const override;
    void didSelectRowAtIndexPath(int section, int row) override;

    QSize sizeHint() const override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<KivPresetGroup> group() const;
    BasicPresetControllerDelegate* delegate() const;
    void dropCells();

    std::shared_ptr<KivPresetContainer> container_;
    std::shared_ptr<KivPresetItem> selected_;
    int maximumValue_ = 0;
    double rowHeight_ = 44;
    QPointer<QObject> delegate_;
    std::map<std::pair<int, int>, MVTableViewCell*> cells_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
