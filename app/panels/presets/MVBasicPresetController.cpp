/*
 * Shows the current group of a preset container as a table and keeps one cell per {section, row}
 * in a map that it reuses across reloads. The selected option is matched by its number, both for
 * the checkmark and for scrolling. A click moves the checkmark, stores the option and then tells
 * the delegate, which decides whether to close the picker. Set the container before the selection,
 * since setting the selection queues a scroll that looks the option up in the current group.
 */
#include "app/panels/presets/MVBasicPresetController.h"

#include "app/controls/MVTableViewCell.h"
#include "app/panels/presets/BasicPresetControllerDelegate.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperty.h"
#include "platform/MainQueue.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

MVBasicPresetController::MVBasicPresetController(QWidget* parent) : MVTableViewController(parent) {}

MVBasicPresetController::~MVBasicPresetController() = default;

// The cast is unchecked, so pass only option-list properties or null.
std::shared_ptr<KivPresetContainer> MVBasicPresetController::optionContainer(const KivProperty* property) {
    // The data object of an option-list property is always its preset container.
    return property ? std::static_pointer_cast<KivPresetContainer>(property->dataObj()) : nullptr;
}

std::shared_ptr<KivPresetItem> MVBasicPresetController::optionForValue(const KivProperty* property) {
    const auto container = optionContainer(property);
    const auto group = container ? container->currentGroup() : nullptr;
    const auto item = group ? group->itemByUniqId(static_cast<qint32>(property->value())) : nullptr;
    // Separators are items of the group too; a value that matches one counts as no option.
    return item && !KivPresetGroup::isSeparator(*item) ? item : nullptr;
}

void MVBasicPresetController::setPresetContainer(const std::shared_ptr<KivPresetContainer>& container) {
    container_ = container;
    // The cached cells belong to the old list's sections and rows. The selected option is left as
    // it was until it is set anew.
    dropCells();
    reloadData();
}

void MVBasicPresetController::setSelectedPresetItem(const std::shared_ptr<KivPresetItem>& item) {
    selected_ = item;
    reloadData();
    // The scroll waits one turn so that it does not run within the reload. The picker may be gone
    // by then, so the task holds a weak pointer to alive_, which expires with the picker, and
    // checks it before using this.
    MainQueue::shared().async([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) scrollToSelectedItem();
    });
}

void MVBasicPresetController::setMaximumValue(int maximum) {
    maximumValue_ = maximum;
    reloadData();
}

void MVBasicPresetController::setRowHeight(double height) {
    rowHeight_ = height;
    reloadData();
}

std::shared_ptr<KivPresetGroup> MVBasicPresetController::group() const {
    return container_ ? container_->currentGroup() : nullptr;
}

// Null when the delegate has been destroyed or does not adopt the interface, so callers must test
// it.
BasicPresetControllerDelegate* MVBasicPresetController::delegate() const {
    return dynamic_cast<BasicPresetControllerDelegate*>(delegate_.data());
}

void MVBasicPresetController::dropCells() {
    // deleteLater() lets a cell that is still handling an event finish, while clearing the map
    // makes the next reload create new cells.
    for (auto& [path, cell] : cells_) cell->deleteLater();
    cells_.clear();
}

void MVBasicPresetController::scrollToSelectedItem() {
    if (!selected_) return;
    for (int section = 0; section < numberOfSections(); ++section) {
        // The row count respects maximumValue_, so a selected option beyond that limit is not
        // found and the table does not scroll.
        for (int row = 0; row < numberOfRowsInSection(section); ++row) {
            const auto item = presetItemAtIndexPath(section, row);
            if (!item || item->uniqId() != selected_->uniqId()) continue;
            const auto found = cells_.find({section, row});
            if (found == cells_.end()) return;
            const QRect frame = found->second->geometry();
            QScrollBar* bar = scrollArea()->verticalScrollBar();
            // Puts the row's middle at the viewport's middle: a row from 440 to 483 has its centre
            // at 461, and with a viewport 300 high the bar is set to 311. The scroll bar limits
            // the value to its range, so rows near either end stay off centre.
            bar->setValue(frame.center().y() - scrollArea()->viewport()->height() / 2);
            return;
        }
    }
}

// The pair is {row, section}, the reverse of the {section, row} keys of cells_; swap it before a
// lookup.
std::optional<std::pair<int, int>> MVBasicPresetController::indexPathForItem(const KivPresetItem& item) const {
    const auto current = group();
    const auto path = current ? current->indexAndSectionPathOfItem(item) : std::nullopt;
    if (!path) return std::nullopt;
    return std::make_pair(static_cast<int>(path->first), static_cast<int>(path->second));
}

std::shared_ptr<KivPresetItem> MVBasicPresetController::presetItemAtIndexPath(int section, int row) const {
    const auto current = group();
    return current ? current->itemAtIndex(row, section) : nullptr;
}

int MVBasicPresetController::numberOfSections() const {
    const auto current = group();
    return current ? static_cast<int>(current->sections()) : 0;
}

int MVBasicPresetController::numberOfRowsInSection(int section) const {
    const auto current = group();
    const int count = current ? static_cast<int>(current->countInSection(section)) : 0;
    // The limit applies to each section by itself: with a maximum of 5, two sections of 7 options
    // show 5 rows each. Values below 1 mean no limit.
    return maximumValue_ >= 1 ? std::min(count, maximumValue_) : count;
}

MVTableViewCell* MVBasicPresetController::tableCellForRowAtIndexPath(int section, int row) {
    const auto item = presetItemAtIndexPath(section, row);
    if (!item) return nullptr;
    // The lookup inserts a null entry for a new path, which the next line fills. It must come
    // after the item check, because other methods use the map's cells without testing for null.
    MVTableViewCell*& cell = cells_[{section, row}];
    if (!cell) cell = new MVTableViewCell(this);
    cell->setProperty("tag", item->uniqId());
    cell->setAccessoryType(selected_ && item->uniqId() == selected_->uniqId() ? MVTableViewCell::Accessory::Checkmark
                                                                              : MVTableViewCell::Accessory::None);
    cell->textLabel()->setText(item->name());
    cell->setEnabled(item->enabled());
    return cell;
}

double MVBasicPresetController::heightForHeaderInSection(int section) const {
    // A single section gets practically no margin. With several, the first header is 10 high, and
    // a footer of 5 plus the next header of 5 puts the same 10 between sections.
    if (numberOfSections() == 1) return 0.001;
    return section == 0 ? 10 : 5;
}

double MVBasicPresetController::heightForFooterInSection(int) const { return numberOfSections() == 1 ? 0.001 : 5; }

double MVBasicPresetController::heightForRowAtIndexPath(int, int) const { return rowHeight_; }

void MVBasicPresetController::didSelectRowAtIndexPath(int section, int row) {
    const auto item = presetItemAtIndexPath(section, row);
    const auto chosen = cells_.find({section, row});
    if (!item || chosen == cells_.end() || !chosen->second->enabled()) return;
    // The old checkmark is cleared before the new one is set, so choosing the checked row again
    // leaves it checked. The stored path is turned round for the lookup: {5, 2} for row 5 of
    // section 2 becomes the key {2, 5}.
    if (selected_)
        if (const auto previous = indexPathForItem(*selected_))
            if (const auto found = cells_.find({previous->second, previous->first}); found != cells_.end())
                found->second->setAccessoryType(MVTableViewCell::Accessory::None);
    chosen->second->setAccessoryType(MVTableViewCell::Accessory::Checkmark);
    selected_ = item;
    // This comes last because the delegate may close the picker in response; by then the checkmark
    // and selected_ are already up to date.
    if (BasicPresetControllerDelegate* told = delegate()) told->didSelectItem(item);
}

QSize MVBasicPresetController::sizeHint() const {
    const int limit = parentWidget() ? parentWidget()->height() : contentHeight();
    // The height is the content's, capped by the parent's: content of 600 in a parent of 400 gives
    // 400. An empty list still gives 1, so the size is never zero.
    return {PopoverWidth, std::max(1, std::min(contentHeight(), limit))};
}

// Reporting from the hide event covers a popped picker and a dismissed panel alike.
void MVBasicPresetController::hideEvent(QHideEvent* event) {
    MVTableViewController::hideEvent(event);
    if (BasicPresetControllerDelegate* told = delegate()) told->controllerDidDisappear(this);
}
