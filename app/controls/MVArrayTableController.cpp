/*
 * Shows a list of variant maps as rows, flat or in sections, and reports the chosen one to a
 * delegate. reloadData() builds the cells from items_, and cells_ mirrors them by section and row,
 * so a tap carries only indices that are looked up again when needed. A choice runs through
 * didSelectRowAtIndexPath() and finishSelection(), which may push a nested list, dismiss the
 * chooser or pop a level. A nested list has its parent list as delegate, so choices and delete
 * requests climb level by level to the owner.
 */
#include "app/controls/MVArrayTableController.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVTableViewCell.h"
#include "platform/MainQueue.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keys of the item maps. A section is itself a map, with sectionTitle and sectionItems; the other
// keys belong to the items.
const QString kUniqId = QStringLiteral("uniqId");
const QString kTitle = QStringLiteral("title");
const QString kFont = QStringLiteral("font");
const QString kSubitems = QStringLiteral("subitems");
const QString kSelectedSubitemId = QStringLiteral("selectedSubitemId");
const QString kDeletable = QStringLiteral("deletable");
const QString kPopOnSelect = QStringLiteral("popOnSelect");
const QString kSectionTitle = QStringLiteral("sectionTitle");
const QString kSectionItems = QStringLiteral("sectionItems");

// Near-zero header and footer heights take no room.
int pixelsOf(double height) { return height < 1 ? 0 : static_cast<int>(height); }

}  // namespace

MVArrayTableController::MVArrayTableController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("arrayTableController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    // The bar's buttons show only when their setting asks for them.
    const auto barButton = [this](const char* name, const QString& text, void (MVArrayTableController::*action)()) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->hide();
        // Each button calls a member function of this list, and the connection ends with the list.
        connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
        return button;
    };
    cancelButton_ = barButton("cancelButton", QStringLiteral("Cancel"), &MVArrayTableController::cancelAction);
    titleLabel_ = new QLabel(this);
    titleLabel_->setAlignment(Qt::AlignCenter);
    editButton_ = barButton("editButton", QStringLiteral("Edit"), &MVArrayTableController::editButtonAction);
    importExportButton_ = barButton("importExportButton", QStringLiteral("Share"), &MVArrayTableController::imExAction);
    bar->addWidget(cancelButton_);
    bar->addWidget(titleLabel_, 1);
    bar->addWidget(editButton_);
    bar->addWidget(importExportButton_);
    layout->addLayout(bar);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scrollArea_, 1);
    // The size hint until the first show, where showEvent() may work out a closer one.
    preferredContentSize_ = QSize(DefaultWidth, MaximumHeight);
}

MVArrayTableController::~MVArrayTableController() = default;

void MVArrayTableController::setItems(const QVariantList& items) {
    items_ = items;
    reloadData();
}

// Only the top-level entries of items_ are compared, and the rows on screen stay as they are until
// the next reloadData(). A delegate can call this while a choice is being handled, and
// finishSelection() then picks up the new map.
void MVArrayTableController::updateItem(const QVariantMap& item) {
    for (QVariant& each : items_)
        if (each.toMap().contains(kUniqId) && each.toMap().value(kUniqId) == item.value(kUniqId)) each = item;
}

void MVArrayTableController::setEditable(bool editable) {
    editable_ = editable;
    editButton_->setVisible(editable);
}

void MVArrayTableController::setShowCancelButton(bool show) { cancelButton_->setVisible(show); }

// An empty function hides the button again.
void MVArrayTableController::setImportExportBlock(std::function<void()> block) {
    importExportBlock_ = std::move(block);
    importExportButton_->setVisible(static_cast<bool>(importExportBlock_));
}

void MVArrayTableController::setTitle(const QString& title) {
    setWindowTitle(title);
    titleLabel_->setText(title);
}

// --- Contents --------------------------------------------------------------------------------------------

bool MVArrayTableController::useSections() const {
    // The first entry decides for the whole list, so flat items and sections must not be mixed.
    return !items_.isEmpty() && items_.first().toMap().contains(kSectionTitle);
}

// An empty list still counts as one section, with no rows.
int MVArrayTableController::numberOfSections() const { return useSections() ? static_cast<int>(items_.size()) : 1; }

int MVArrayTableController::numberOfRowsInSection(int section) const {
    if (!useSections()) return section == 0 ? static_cast<int>(items_.size()) : 0;
    if (section < 0 || section >= items_.size()) return 0;
    return static_cast<int>(items_[section].toMap().value(kSectionItems).toList().size());
}

QString MVArrayTableController::titleForHeaderInSection(int section) const {
    if (!useSections() || section < 0 || section >= items_.size()) return {};
    return items_[section].toMap().value(kSectionTitle).toString();
}

double MVArrayTableController::heightForHeaderInSection(int section) const {
    // Below 1, so pixelsOf() turns it into 0 and reloadData() adds no header label.
    if (!useSections()) return 0.001;
    return section == 0 ? 45 : 40;
}

// A single section gets no gap after it; with several, each is followed by 5 pixels.
double MVArrayTableController::heightForFooterInSection(int) const { return numberOfSections() == 1 ? 0.001 : 5; }

// Indices out of range give an empty map, which callers recognise by its missing keys.
QVariantMap MVArrayTableController::itemAtIndexPath(int section, int row) const {
    const QVariantList rows =
        useSections() ? (section >= 0 && section < items_.size() ? items_[section].toMap().value(kSectionItems).toList()
                                                                 : QVariantList())
                      : items_;
    return row >= 0 && row < rows.size() ? rows[row].toMap() : QVariantMap();
}

QVariantList MVArrayTableController::itemsInAllSections() const {
    if (!useSections()) return items_;
    QVariantList all;
    for (const QVariant& section : items_) all << section.toMap().value(kSectionItems).toList();
    return all;
}

std::optional<QVariantMap> MVArrayTableController::selectedItem() const {
    for (const QVariant& item : itemsInAllSections()) {
        const QVariantMap map = item.toMap();
        // Ids are compared as strings, so a number 7 matches a selected "7". The key must be
        // present, since a missing id also reads as an empty string and would match an empty
        // selection.
        if (map.contains(kUniqId) && map.value(kUniqId).toString() == selectedUniqId_) return map;
    }
    return std::nullopt;
}

bool MVArrayTableController::isItemSelectedAtIndexPath(int section, int row) const {
    const QVariantMap item = itemAtIndexPath(section, row);
    return item.contains(kUniqId) && item.value(kUniqId).toString() == selectedUniqId_;
}

// Searches the top-level entries only, so the result is a row of section 0 in a flat list.
std::optional<int> MVArrayTableController::indexPathForSelectedItem() const {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const QVariantMap item = items_[i].toMap();
        if (item.contains(kUniqId) && item.value(kUniqId).toString() == selectedUniqId_) return static_cast<int>(i);
    }
    return std::nullopt;
}

// Gives null for indices the current rows do not have, which lets callers use indices kept from
// before a reload.
MVTableViewCell* MVArrayTableController::cellAt(int section, int row) const {
    if (section < 0 || section >= static_cast<int>(cells_.size())) return nullptr;
    const auto& rows = cells_[static_cast<std::size_t>(section)];
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)] : nullptr;
}

void MVArrayTableController::reloadData() {
    // A fresh content widget: the old rows go with the old one.
    content_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(content_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // These pointers and the highlighted index belong to the old rows, which are destroyed when
    // the new content is set below.
    cells_.clear();
    highlighted_.reset();
    for (int section = 0; section < numberOfSections(); ++section) {
        const int header = pixelsOf(heightForHeaderInSection(section));
        if (header > 0) {
            auto* title = new QLabel(titleForHeaderInSection(section), content_);
            title->setObjectName(QStringLiteral("sectionHeader"));
            title->setFixedHeight(header);
            title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
            rowsLayout_->addWidget(title);
        }
        // Added even for a section without rows, so that an index into cells_ is the section
        // number.
        auto& rows = cells_.emplace_back();
        for (int row = 0; row < numberOfRowsInSection(section); ++row) {
            const QVariantMap item = itemAtIndexPath(section, row);
            auto* cell = new MVTableViewCell(content_);
            cell->setObjectName(QStringLiteral("MVArrayTableCell"));
            cell->setFixedHeight(static_cast<int>(cell->cellHeight()));
            // Only a value holding exactly a QFont is used; a missing font or another type falls
            // back to the cell's own.
            if (item.value(kFont).metaType() == QMetaType::fromType<QFont>()) {
                cell->textLabel()->setFont(item.value(kFont).value<QFont>());
            } else {
                cell->resetFont();
            }
            cell->textLabel()->setText(item.value(kTitle).toString());
            // The accessory has one meaning per list: a checkmark for the selected row in checkbox
            // mode, otherwise an arrow for items that open a nested list.
            if (selectWithCheckbox_)
                cell->setAccessoryType(isItemSelectedAtIndexPath(section, row) ? MVTableViewCell::Accessory::Checkmark
                                                                               : MVTableViewCell::Accessory::None);
            else
                cell->setAccessoryType(item.contains(kSubitems) ? MVTableViewCell::Accessory::DisclosureIndicator
                                                                : MVTableViewCell::Accessory::None);
            // The handler keeps indices instead of the item, so a click reads the map that items_
            // holds at that moment.
            cell->setTapHandler([this, section, row] { didSelectRowAtIndexPath(section, row); });
            if (item.value(kDeletable).toBool()) {
                cell->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(cell, &QWidget::customContextMenuRequested, this,
                        [this, section, row, cell](QPoint at) { showContextMenu(section, row, cell->mapToGlobal(at)); });
            }
            rowsLayout_->addWidget(cell);
            rows.push_back(cell);
        }
        if (const int footer = pixelsOf(heightForFooterInSection(section)); footer > 0) rowsLayout_->addSpacing(footer);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows.
    rowsLayout_->addStretch(1);
    // The scroll area deletes its previous content here, and the old cells with it. Code that may
    // run across a reload has to find its cell again with cellAt().
    scrollArea_->setWidget(content_);
}

// Adds up the same rounded heights reloadData() lays out, so the rows must be built first. Two
// sections take 45 + 5 + 40 + 5 = 95 pixels before their rows are counted.
int MVArrayTableController::contentHeight() const {
    int height = 0;
    for (int section = 0; section < numberOfSections(); ++section) {
        height += pixelsOf(heightForHeaderInSection(section)) + pixelsOf(heightForFooterInSection(section));
        for (int row = 0; row < numberOfRowsInSection(section); ++row)
            if (const MVTableViewCell* cell = cellAt(section, row)) height += static_cast<int>(cell->cellHeight());
    }
    return height;
}

// --- Choosing ---------------------------------------------------------------------------------------------

void MVArrayTableController::didSelectRowAtIndexPath(int section, int row) {
    // The item is copied before anything else runs, because the delegate may replace the list
    // while the choice is handled.
    const QVariantMap item = itemAtIndexPath(section, row);
    MVTableViewCell* cell = cellAt(section, row);
    if (showIndicatorAfterSelect_ && cell) {
        // The spinner is drawn before a slow choice is handled.
        const QPointer<MVArrayTableController> self(this);
        cell->showProgressIndicatorWithCompletion([self, section, row, item] {
            if (self) self->finishSelection(section, row, item);
        });
        return;
    }
    finishSelection(section, row, item);
}

// Tells the delegate first and acts on the item afterwards, so a delegate can fill in subitems or
// change popOnSelect during the call. Subitems take precedence over dismissing, and dismissing
// over popping one level.
void MVArrayTableController::finishSelection(int section, int row, const QVariantMap& chosen) {
    if (delegate_) delegate_->didSelectItem(chosen, parentItem_ ? QVariantList{*parentItem_} : QVariantList());
    // The delegate may have updated the item in place.
    const QVariantMap current = itemAtIndexPath(section, row);
    // The row's present map is used only if it still has the same id; if the delegate's changes
    // put another item there, the one that was chosen counts.
    const QVariantMap item = current.value(kUniqId) == chosen.value(kUniqId) ? current : chosen;
    if (showIndicatorAfterSelect_)
        if (MVTableViewCell* cell = cellAt(section, row)) cell->hideProgressIndicator();
    selectedUniqId_ = item.value(kUniqId).toString();
    if (item.contains(kSubitems)) {
        // The nested list starts without a parent and is handed to the navigation stack; with no
        // stack to show it, it is deleted at once.
        auto* nested = new MVArrayTableController;
        nested->setItems(item.value(kSubitems).toList());
        nested->setParentItem(item);
        // Choices in the nested list come back to didSelectItem() here, where this list's own
        // parent is added.
        nested->setDelegate(this);
        nested->setSelectedUniqId(item.value(kSelectedSubitemId).toString());
        if (MVNavigationController* navigation = navigationController())
            navigation->pushViewController(nested, true);
        else
            delete nested;
    } else if (dismissAfterSelect_) {
        dismiss();
    } else if (item.value(kPopOnSelect).toBool()) {
        if (MVNavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    }
    if (selectWithCheckbox_) {
        // The marks are cleared in every section, since only one item of the whole list is
        // selected at a time.
        for (const auto& rows : cells_)
            for (MVTableViewCell* each : rows) each->setAccessoryType(MVTableViewCell::Accessory::None);
        if (MVTableViewCell* chosen = cellAt(section, row)) chosen->setAccessoryType(MVTableViewCell::Accessory::Checkmark);
    }
}

// Passes on a nested list's choice with the parents ordered from the innermost outwards. If A
// opens B through item b and B opens C through item c, a choice in C reaches B with [c], A with
// [c, b], and A's delegate with [c, b], as A has no parent item.
void MVArrayTableController::didSelectItem(const QVariantMap& item, const QVariantList& parentItems) {
    QVariantList parents = parentItems;
    if (parentItem_) parents << *parentItem_;
    if (delegate_) delegate_->didSelectItem(item, parents);
}

// The id climbs unchanged and without parents, so the owner has to find the item by its id alone.
void MVArrayTableController::didRequestDeleteItemId(const QString& uniqId) {
    if (delegate_) delegate_->didRequestDeleteItemId(uniqId);
}

void MVArrayTableController::showContextMenu(int section, int row, QPoint at) {
    // At most one menu is open per list.
    if (contextMenu_) contextMenu_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The id is read now because popup() returns at once, and by the time Delete is picked the row
    // may hold another item.
    const QString uniqId = itemAtIndexPath(section, row).value(kUniqId).toString();
    // The owner removes the item from its model and hands over new items if it wants.
    menu->addAction(QStringLiteral("Delete"), this, [this, uniqId] {
        if (delegate_) delegate_->didRequestDeleteItemId(uniqId);
    });
    contextMenu_ = menu;
    menu->popup(at);
}

// --- Showing ----------------------------------------------------------------------------------------------

MVNavigationController* MVArrayTableController::navigationController() const {
    for (QWidget* at = parentWidget(); at; at = at->parentWidget())
        if (auto* navigation = dynamic_cast<MVNavigationController*>(at)) return navigation;
    return nullptr;
}

// Closes the nearest enclosing array chooser, passing over navigation stacks of other kinds;
// outside a chooser it closes the window the list is in.
void MVArrayTableController::dismiss() {
    for (QWidget* at = parentWidget(); at; at = at->parentWidget())
        if (auto* navigation = dynamic_cast<MVArrayNavController*>(at)) {
            navigation->dismiss();
            return;
        }
    window()->close();
}

void MVArrayTableController::cancelAction() { dismiss(); }

void MVArrayTableController::imExAction() {
    if (importExportBlock_) importExportBlock_();
}

QSize MVArrayTableController::sizeHint() const { return preferredContentSize_; }

void MVArrayTableController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag is set once highlightCellForSelectedItem() has found its row; until then each show
    // rebuilds the rows and looks for the selection again.
    if (firstAppearAlreadyDone_) return;
    // Has to come before contentHeight(), which measures the cells, and before the highlight,
    // which needs one.
    reloadData();
    if (updatePreferredContentSize_) {
        const int width = popoverSize_.width() > 0 ? static_cast<int>(popoverSize_.width()) : DefaultWidth;
        // A positive popover height is not taken as the height itself: it makes the list as tall
        // as its rows, up to MaximumHeight. Without one the list gets the full MaximumHeight.
        const int height = popoverSize_.height() > 0 ? std::min(contentHeight(), MaximumHeight) : MaximumHeight;
        preferredContentSize_ = QSize(width, height);
        updateGeometry();
    }
    highlightCellForSelectedItem();
}

void MVArrayTableController::highlightCellForSelectedItem() {
    // In checkbox mode the checkmark already shows the selection.
    if (selectWithCheckbox_) return;
    const std::optional<int> row = indexPathForSelectedItem();
    MVTableViewCell* cell = row ? cellAt(0, *row) : nullptr;
    if (!cell) return;
    highlighted_ = std::make_pair(0, *row);
    cell->setStyleSheet(QStringLiteral("MVTableViewCell { background-color: rgb(96, 96, 96); }"));
    // A vertical margin of half the viewport brings the row near the middle instead of just inside
    // the edge.
    scrollArea_->ensureWidgetVisible(cell, 0, scrollArea_->viewport()->height() / 2);
    firstAppearAlreadyDone_ = true;
}
