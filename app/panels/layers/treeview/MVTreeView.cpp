/*
 * Keeps the node model, which knows the row of an item, in step with the flat table that shows the
 * client's cells. Edits change the node model first; the rows that came or went are then passed to
 * insertRows or removeRows, which update the table. While reloadData expands a fresh model the
 * table is left out and filled once at the end. User selections go through filterSelection to the
 * delegate. A long press becomes a drag: beginDrag puts up a snapshot, evaluateDragPosition turns
 * the pointer into a proposed parent and child position, a repeated timer scrolls near the edges,
 * and endDrag tidies up before offering the drop.
 */
#include "app/panels/layers/treeview/MVTreeView.h"

#include "app/panels/layers/treeview/MVTreeNode.h"
#include "app/panels/layers/treeview/MVTreeNodeCollectionManager.h"
#include "app/panels/layers/treeview/MVTreeTableModel.h"
#include "app/panels/layers/treeview/MVTreeViewDataSource.h"
#include "app/panels/layers/treeview/MVTreeViewDelegate.h"

#include "platform/MainTimer.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A widget that was never dimmed gets no effect for full opacity. Once there is an effect it is
// reused, so going back to 1.0 changes its value and does not remove it.
void setOpacity(QWidget& widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (!effect) {
        if (opacity >= 1.0) return;
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

}  // namespace

MVTreeView::MVTreeView(QWidget* parent) : QWidget(parent) {
    table_ = new MVTreeTableView(this);
    model_ = new MVTreeTableModel([this](int row) { return heightForRow(row); }, this);
    table_->setModel(model_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    table_->setSelectionFilter([this](const QModelIndex& index, QItemSelectionModel::SelectionFlags proposed) {
        return filterSelection(index, proposed);
    });
    table_->setLongPressHandler(
        [this](MVTreeTableView::LongPressState state, QPoint position) { didRecognizeLongPress(state, position); });
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to an earlier one would hear nothing.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                selectionChanged(selected, deselected);
            });
}

MVTreeView::~MVTreeView() {
    if (scrollTimer_) scrollTimer_->invalidate();
    // The model must not call back into a half-destroyed view.
    if (collection_) collection_->setDataSource(nullptr);
}

void MVTreeView::showEvent(QShowEvent* event) {
    // An unloaded tree view shows the top-level items.
    if (!collection_) reloadData();
    QWidget::showEvent(event);
}

const std::shared_ptr<MVTreeNodeCollectionManager>& MVTreeView::treeNodeCollectionController() {
    // The first query loads the tree, so a plain getter may call the delegate and the data source.
    // setupTreeStructure sets collection_ before items are expanded, so calls from those callbacks
    // do not start a second load.
    if (!collection_) reloadData();
    return collection_;
}

void MVTreeView::setRowHeight(double rowHeight) {
    // The fallback height for rows the delegate gives none for; the table must lay out again to
    // ask for heights anew.
    rowHeight_ = rowHeight;
    table_->doItemsLayout();
}

bool MVTreeView::allowsMultipleSelection() const {
    return table_->selectionMode() == QAbstractItemView::MultiSelection;
}

void MVTreeView::setAllowsMultipleSelection(bool allows) {
    table_->setSelectionMode(allows ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

// --- Reloading -------------------------------------------------------------------------------------------

void MVTreeView::reloadData() {
    // Must come first: resetting the rows below can move the scroll bar, and the old offset would
    // be lost.
    saveLastScrollPosition();
    setupTreeStructure();
    // The model is expanded first and the table filled once, so that every
    // cell is made with its row's final state. Every top-level item, not only
    // those on screen: a group the client keeps expanded must show expanded
    // wherever it is, or its arrow would toggle a state that does not change.
    buildingModel_ = true;
    // Null stands for the root, so this walks the top-level items. The expansions change the node
    // model alone, since insertRows returns early while buildingModel_ is set.
    for (const auto& item : collection_->childrenForItem(nullptr)) expandItem(item);
    buildingModel_ = false;
    const auto rows = collection_->numberOfVisibleRowsForItems();
    // The table must know the new count before makeCells runs, because tableIndex gives no valid
    // index for rows beyond it.
    model_->resetRows(static_cast<int>(rows));
    MVTreeIndexSet all;
    for (std::int64_t row = 0; row < rows; ++row) all.insert(row);
    makeCells(all);
    const QPointer<MVTreeView> self(this);
    // The offset is restored after the layout, as the scroll bar clamps values to a range that is
    // right only once the rows have been measured.
    table_->reloadDataWithCompletion([self] {
        if (!self) return;
        self->scrollToLastScrollPostion();
        if (self->delegate_) self->delegate_->treeViewDidReloaded(*self);
    });
}

void MVTreeView::clean() {
    // Setting the scroll bar alone is not enough: if a reload is still pending, reloadData keeps
    // previousOffset_ as it is, and the old position would come back.
    previousOffset_ = 0.0;
    table_->setContentOffsetY(0);
    table_->horizontalScrollBar()->setValue(0);
    reloadData();
}

void MVTreeView::setupTreeStructure() {
    // The old collection may still be held elsewhere; detached, it no longer asks this view for
    // children.
    if (collection_) collection_->setDataSource(nullptr);
    collection_ = MVTreeNodeCollectionManager::create(this);
}

void MVTreeView::saveLastScrollPosition() {
    // A reload started before the last one finished keeps the offset saved first.
    if (!table_->isReloading()) previousOffset_ = table_->contentOffsetY();
}

void MVTreeView::scrollToLastScrollPostion() {
    table_->setContentOffsetY(static_cast<int>(std::lround(previousOffset_)));
}

// --- Rows and items ----------------------------------------------------------------------------------------

std::int64_t MVTreeView::numberOfRows() const { return model_->rowCount(); }

QModelIndex MVTreeView::tableIndex(std::int64_t row) const {
    // Items under a collapsed node have the row NotFound, the largest integer, which fails this
    // test and gives an invalid index. Callers rely on that instead of testing for NotFound
    // themselves.
    if (row < 0 || row >= numberOfRows()) return {};
    return model_->index(static_cast<int>(row), 0);
}

std::shared_ptr<MVTreeNodeManager> MVTreeView::managerForItem(const MVTreeItemPtr& item) {
    // A null item yields the root's manager, so edits of top-level items take the same path as
    // edits inside a group.
    return treeNodeCollectionController()->rootController()->controllerForItem(item);
}

std::int64_t MVTreeView::indexForItem(const MVTreeItemPtr& item) {
    return treeNodeCollectionController()->indexForItem(item);
}

std::shared_ptr<MVTreeNode> MVTreeView::treeNodeForIndex(std::int64_t row) {
    // While the model is built the table still has its old count, so the limit comes from the node
    // model; otherwise rows that have just appeared would be refused.
    const std::int64_t rows = buildingModel_ ? collection_->numberOfVisibleRowsForItems() : numberOfRows();
    if (row < 0 || row >= rows) return nullptr;
    return treeNodeCollectionController()->treeNodeForIndex(row);
}

MVTreeItemPtr MVTreeView::itemAtRow(std::int64_t row) {
    const auto node = treeNodeForIndex(row);
    return node ? node->item() : nullptr;
}

MVTreeItemPtr MVTreeView::itemForCell(const QWidget* cell) {
    if (!cell) return nullptr;
    // Asks row by row, so the cost grows with the row count. Only the widget set for the row
    // matches, not a button or label inside it.
    for (std::int64_t row = 0; row < numberOfRows(); ++row) {
        if (table_->indexWidget(tableIndex(row)) == cell) return itemAtRow(row);
    }
    return nullptr;
}

QWidget* MVTreeView::cellForItem(const MVTreeItemPtr& item) {
    const QModelIndex index = tableIndex(indexForItem(item));
    return index.isValid() ? table_->indexWidget(index) : nullptr;
}

MVTreeItemPtr MVTreeView::itemForRowAtPoint(QPoint point) {
    const QModelIndex index = table_->indexAt(point);
    return index.isValid() ? itemAtRow(index.row()) : nullptr;
}

std::vector<MVTreeItemPtr> MVTreeView::itemsForRowsInRect(const QRect& rect) {
    std::vector<MVTreeItemPtr> items;
    for (std::int64_t row = 0; row < numberOfRows(); ++row) {
        // visualRect gives viewport coordinates, so `rect` has to be in them too and not in
        // content coordinates.
        if (table_->visualRect(tableIndex(row)).intersects(rect)) items.push_back(itemAtRow(row));
    }
    return items;
}

MVTreeItemPtr MVTreeView::itemForSelectedRow() {
    // With several rows selected this is the topmost one, since the list is sorted by row.
    const auto items = itemsForSelectedRows();
    return items.empty() ? nullptr : items.front();
}

std::vector<MVTreeItemPtr> MVTreeView::itemsForSelectedRows() {
    // Qt returns the selected rows in no promised order, so they are sorted to follow the screen.
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<MVTreeItemPtr> items;
    for (const QModelIndex& index : rows) {
        if (auto item = itemAtRow(index.row())) items.push_back(std::move(item));
    }
    return items;
}

QRect MVTreeView::rectForItem(const MVTreeItemPtr& item) {
    const QModelIndex index = tableIndex(indexForItem(item));
    if (!index.isValid()) return {};
    const QRect rect = table_->visualRect(index);
    // A row scrolled out of sight gives an empty rectangle, just like an item without a row.
    return rect.intersects(table_->viewport()->rect()) ? rect : QRect();
}

std::int64_t MVTreeView::levelForCellForItem(const MVTreeItemPtr& item) {
    return treeNodeCollectionController()->levelForItem(item);
}

MVTreeItemPtr MVTreeView::parentForItem(const MVTreeItemPtr& item) {
    return treeNodeCollectionController()->parentForItem(item);
}

bool MVTreeView::isCellForItemExpanded(const MVTreeItemPtr& item) {
    // Null stands for the root, which counts as expanded, so the parent checks in the selection
    // and scrolling methods let top-level items through.
    if (!item) return true;
    // The lookup goes by row, so an item under a collapsed node answers false, whatever state its
    // own node keeps.
    const auto node = treeNodeForIndex(indexForItem(item));
    return node && node->expanded();
}

int MVTreeView::heightForRow(int row) {
    std::optional<double> height;
    if (delegate_) {
        if (const auto item = itemAtRow(row)) height = delegate_->treeViewHeightForRowForItem(*this, item);
    }
    // Heights are rounded to whole pixels, halves away from zero: 43.5 becomes 44.
    return static_cast<int>(std::lround(height.value_or(rowHeight_)));
}

void MVTreeView::makeCells(const MVTreeIndexSet& rows) {
    if (!dataSource_) return;
    for (const std::int64_t row : rows) {
        const QModelIndex index = tableIndex(row);
        const auto item = itemAtRow(row);
        if (!index.isValid() || !item) continue;
        // Setting a widget replaces the row's former one, which Qt deletes, so pointers to old
        // cells must not be kept after a reload. When the data source returns null the row keeps
        // the widget it has.
        if (QWidget* cell = dataSource_->treeViewCellForItem(*this, item)) table_->setIndexWidget(index, cell);
    }
}

void MVTreeView::insertRows(const MVTreeIndexSet& rows) {
    if (buildingModel_) return;
    // The rows must exist in the table before makeCells can attach widgets to them. The numbers
    // are those after the change, as the table model expects.
    model_->insertTableRows(rows);
    makeCells(rows);
}

void MVTreeView::removeRows(const MVTreeIndexSet& rows) {
    if (!buildingModel_) model_->removeTableRows(rows);
}

// --- Expanding and collapsing ------------------------------------------------------------------------------

void MVTreeView::expandRowForItem(const MVTreeItemPtr& item, bool expandChildren) {
    const auto node = treeNodeForIndex(indexForItem(item));
    // An item that is already expanded is left alone, even if expandChildren is set, and so is one
    // without a row.
    if (node && !node->expanded()) expandCellForTreeNode(node, expandChildren);
}

void MVTreeView::expandCellForTreeNode(const std::shared_ptr<MVTreeNode>& node, bool expandChildren) {
    if (!node) return;
    // The rows handed to the callback must be numbered as they are after the expansion, because
    // insertRows passes them on unchanged.
    treeNodeCollectionController()->expandRowForItem(node->item(), expandChildren,
                                                     [this](const MVTreeIndexSet& rows) { insertRows(rows); });
}

void MVTreeView::collapseCellForTreeNode(const std::shared_ptr<MVTreeNode>& node) {
    if (!node) return;
    // Here the callback's rows must carry their numbers from before the collapse, which is how
    // removeTableRows reads them.
    treeNodeCollectionController()->collapseRowForItem(node->item(), true,
                                                       [this](const MVTreeIndexSet& rows) { removeRows(rows); });
}

void MVTreeView::expandCollapseForIndex(std::int64_t row) {
    // Held as a shared pointer for the whole method, since the delegate is called before the node
    // is used again.
    const auto node = treeNodeForIndex(row);
    if (!node) return;
    const auto item = node->item();
    if (delegate_) delegate_->treeViewWillCollapseRowForItem(*this, item);
    if (node->expanded()) {
        if (delegate_ && !delegate_->treeViewShouldCollapaseRowForItem(*this, item)) return;
        collapseCellForTreeNode(node);
    } else {
        if (delegate_ && !delegate_->treeViewShouldExpandRowForItem(*this, item)) return;
        expandCellForTreeNode(node, false);
    }
}

void MVTreeView::expandItem(const MVTreeItemPtr& item) {
    // The delegate decides what starts out expanded; without one the tree shows its top level
    // alone.
    if (!item || !delegate_ || !delegate_->treeViewShouldExpandRowForItem(*this, item)) return;
    // Passes false because the loop below asks the delegate about the children one by one instead
    // of opening whole subtrees.
    expandRowForItem(item, false);
    // If the item did not open, its children have no rows and the descent ends here.
    if (!isCellForItemExpanded(item)) return;
    for (const auto& child : treeNodeCollectionController()->childrenForItem(item)) expandItem(child);
}

// --- Selection and scrolling -------------------------------------------------------------------------------

void MVTreeView::selectRowForItem(const MVTreeItemPtr& item) {
    // Selecting from code skips filterSelection, so the delegate cannot refuse or redirect it.
    // selectionChanged also stays silent, unless the call is made while a user's click or key is
    // being handled.
    if (!isCellForItemExpanded(parentForItem(item))) return;
    const QModelIndex index = tableIndex(indexForItem(item));
    if (!index.isValid()) return;
    const auto command = allowsMultipleSelection() ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    table_->selectionModel()->select(index, command | QItemSelectionModel::Rows);
}

void MVTreeView::deselectRowForItem(const MVTreeItemPtr& item) {
    if (!isCellForItemExpanded(parentForItem(item))) return;
    const QModelIndex index = tableIndex(indexForItem(item));
    // Unlike a click, this may take away the last selected row, because the rule that keeps one
    // selected lives in filterSelection.
    if (index.isValid()) table_->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void MVTreeView::scrollToItem(const MVTreeItemPtr& item) {
    if (!item || !isCellForItemExpanded(parentForItem(item))) return;
    const QModelIndex index = tableIndex(indexForItem(item));
    if (index.isValid()) table_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QItemSelectionModel::SelectionFlags MVTreeView::filterSelection(const QModelIndex& index,
                                                                QItemSelectionModel::SelectionFlags proposed) {
    const auto item = itemAtRow(index.row());
    QItemSelectionModel* selection = table_->selectionModel();
    // A click in multiple selection proposes Toggle, which deselects only if the row is selected
    // now; the delegate is asked the matching question below.
    const bool deselecting = proposed.testFlag(QItemSelectionModel::Deselect) ||
                             (proposed.testFlag(QItemSelectionModel::Toggle) && selection->isSelected(index));
    if (deselecting && selection->selectedRows().size() < 2) {
        // The last selected row stays selected.
        return QItemSelectionModel::NoUpdate;
    }
    if (!delegate_ || !item) return proposed;
    const auto chosen = deselecting ? delegate_->treeViewWillDeselectRowForItem(*this, item)
                                    : delegate_->treeViewWillSelectRowForItem(*this, item);
    // The delegate answers with null to refuse, with the same item to agree, or with another item
    // to redirect the click.
    if (!chosen) return QItemSelectionModel::NoUpdate;
    if (chosen == item) return proposed;
    const QModelIndex other = tableIndex(indexForItem(chosen));
    // The other item has no row to act on, so the clicked row is used after all.
    if (!other.isValid()) return proposed;
    // The selection is changed here for the other row, and NoUpdate then keeps the clicked row out
    // of it. This runs while the input mark is set, so selectionChanged reports the other row as
    // the user's choice.
    selection->select(other, proposed);
    return QItemSelectionModel::NoUpdate;
}

void MVTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Only the user's own selections are reported.
    if (!delegate_ || !table_->isHandlingUserInput()) return;
    // Deselections are reported before selections, so a client that tracks one current item ends
    // up with the new one.
    for (const QModelIndex& index : deselected.indexes()) {
        if (const auto item = itemAtRow(index.row())) delegate_->treeViewDidDeselectRowForItem(*this, item);
    }
    for (const QModelIndex& index : selected.indexes()) {
        if (const auto item = itemAtRow(index.row())) delegate_->treeViewDidSelectRowForItem(*this, item);
    }
}

// --- Changes the data source made ----------------------------------------------------------------------

void MVTreeView::reloadRowsForItems(const std::vector<MVTreeItemPtr>& items) {
    MVTreeIndexSet rows;
    for (const auto& item : items) {
        const auto row = indexForItem(item);
        // Items without a row are left out here; asking for a cell would make no sense for them.
        // The set also merges an item named twice.
        if (tableIndex(row).isValid()) rows.insert(row);
    }
    makeCells(rows);
}

void MVTreeView::insertItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent) {
    const auto manager = managerForItem(parent);
    // A parent never expanded knows no children yet; it reads them when it expands.
    if (!manager || !manager->treeNode()->expanded()) return;
    // Ascending, so an index is the position the item has in the finished list: {1, 3} put into a,
    // b, c gives a, new, b, new, c.
    for (const std::int64_t index : indexes) insertItemAtIndex(index, parent);
}

void MVTreeView::insertItemAtIndex(std::int64_t index, const MVTreeItemPtr& parent) {
    const auto manager = managerForItem(parent);
    // An index equal to the child count is allowed and appends.
    if (!manager || index < 0 || index > static_cast<std::int64_t>(manager->childManagers().size())) return;
    // A hidden parent (under a collapsed one) learns the child too, so that its
    // rows are right when it shows again; only shown rows reach the table.
    treeNodeCollectionController()->insertItemsAtIndexes({index}, parent);
    const std::int64_t row = manager->childManagers()[static_cast<std::size_t>(index)]->index();
    // The root passes this test too, as its row is -1 and not NotFound.
    if (manager->index() != NotFound && row != NotFound) insertRows({row});
}

void MVTreeView::deleteItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent) {
    const auto manager = managerForItem(parent);
    if (!manager || !manager->treeNode()->expanded()) return;
    // Descending, so that a removal does not shift the positions still to come: for {1, 3},
    // position 3 goes first and 1 still names the same child.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) removeItemAtIndex(*it, parent);
}

void MVTreeView::removeItemAtIndex(std::int64_t index, const MVTreeItemPtr& parent) {
    const auto manager = managerForItem(parent);
    if (!manager || index < 0 || index >= static_cast<std::int64_t>(manager->childManagers().size())) return;
    // A hidden child leaves the model too; only its shown rows leave the table.
    treeNodeCollectionController()->removeItemsAtIndexes({index}, parent,
                                                         [this](const MVTreeIndexSet& rows) { removeRows(rows); });
}

void MVTreeView::moveItemAtIndex(std::int64_t from, const MVTreeItemPtr& fromParent, std::int64_t to,
                                 const MVTreeItemPtr& toParent) {
    const auto source = managerForItem(fromParent);
    if (!source || from < 0 || from >= static_cast<std::int64_t>(source->childManagers().size())) return;
    // A copy of the shared pointer, not a reference: the move takes the element out of the list it
    // is read from, and rowsOf needs the node again afterwards.
    const auto moved = source->childManagers()[static_cast<std::size_t>(from)];
    // Reads the node's rows where it stands at the time of the call, so it gives the old rows
    // before the move and the new ones after it. A group at row 2 with two visible children gives
    // {2, 3, 4}.
    const auto rowsOf = [&moved] {
        MVTreeIndexSet rows = moved->descendantsIndexes();
        if (moved->index() != NotFound) rows.insert(moved->index());
        return rows;
    };
    // Must be taken before the move, as the old rows cannot be worked out afterwards.
    const MVTreeIndexSet before = rowsOf();
    treeNodeCollectionController()->moveItemAtIndex(from, fromParent, to, toParent, nullptr);
    // Out at the old rows, in at the new ones: the rest keep their order.
    removeRows(before);
    // The rows return without widgets and unselected, so insertRows asks the data source for new
    // cells.
    insertRows(rowsOf());
}

// --- MVTreeNodeCollectionManagerDataSource ------------------------------------------------------------------

std::int64_t MVTreeView::treeNodeCollectionControllerNumberOfChildrenForItem(MVTreeNodeCollectionManager&,
                                                                             const MVTreeItemPtr& item) {
    // Without a data source the tree is simply empty.
    return dataSource_ ? dataSource_->treeViewNumberOfChildrenOfItem(*this, item) : 0;
}

MVTreeItemPtr MVTreeView::treeNodeCollectionControllerChildOfItem(MVTreeNodeCollectionManager&, std::int64_t child,
                                                                  const MVTreeItemPtr& item) {
    return dataSource_ ? dataSource_->treeViewChildOfItem(*this, child, item) : nullptr;
}

// --- Dragging ----------------------------------------------------------------------------------------------

void MVTreeView::didRecognizeLongPress(MVTreeTableView::LongPressState state, QPoint position) {
    // A long press that began where there is no row leaves dragging_ false, so its later states
    // are ignored here.
    switch (state) {
    case MVTreeTableView::LongPressState::Began:
        beginDrag(position);
        break;
    case MVTreeTableView::LongPressState::Changed:
        if (dragging_) dragMoved(position);
        break;
    case MVTreeTableView::LongPressState::Ended:
        if (dragging_) endDrag(true);
        break;
    case MVTreeTableView::LongPressState::Cancelled:
        if (dragging_) endDrag(false);
        break;
    }
}

void MVTreeView::beginDrag(QPoint position) {
    const QModelIndex pressedIndex = table_->indexAt(position);
    const auto pressed = pressedIndex.isValid() ? itemAtRow(pressedIndex.row()) : nullptr;
    if (!pressed) return;
    // Nothing of an earlier drag carries over.
    hasProposal_ = false;
    proposedItem_ = nullptr;
    proposedChildIndex_ = 0;
    // Makes the first evaluation of this drag run even if the pointer is in the quarter and at the
    // level where the last drag ended.
    remembered_ = false;

    QWidget* viewport = table_->viewport();
    lineView_ = new QWidget(viewport);
    // The overlays lie under the pointer; letting mouse events through keeps the table receiving
    // the moves and the release.
    lineView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lineView_->setStyleSheet(QStringLiteral("background-color: white;"));
    lineView_->hide();
    auto* border = new QFrame(viewport);
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    border->setStyleSheet(QStringLiteral("QFrame { border: 2px solid white; background: transparent; }"));
    border->hide();
    borderView_ = border;
    // Grabbed before the selected cells are dimmed below, so the picture does not come out faded
    // twice.
    prepareImageViewForItem(pressed);
    // Clicks, keys and the wheel are now ignored, while the long press goes on being reported.
    // cleanup turns this back on.
    table_->setUserInteractionEnabled(false);
    dragging_ = true;

    // Cleared so that an item counts as the client's choice only if it is set during the
    // delegate's call.
    itemDragged_ = nullptr;
    if (delegate_)
        delegate_->treeViewDidBeginLongPressForItem(*this, pressed);
    else
        itemDragged_ = pressed;
    if (!itemDragged_) {
        // The client chose nothing to drag.
        endDrag(false);
        return;
    }
    if (itemDragged_ == pressed || allowsMultipleSelection()) {
        setSelectedCellsOpacity(0.5);
    } else {
        // One row is dragged in single selection: the pressed one, which becomes the selection.
        deselectRowForItem(itemDragged_);
        itemDragged_ = pressed;
        if (delegate_) delegate_->treeViewDidSelectRowForItem(*this, pressed);
    }
    scheduleScrollTick();
}

void MVTreeView::prepareImageViewForItem(const MVTreeItemPtr& item) {
    const QModelIndex index = tableIndex(indexForItem(item));
    const QRect rect = table_->visualRect(index);
    QWidget* cell = table_->indexWidget(index);
    // A row without a widget is taken from the viewport's pixels instead.
    const QPixmap image = cell ? cell->grab() : table_->viewport()->grab(rect);
    auto* snapshot = new QLabel(table_->viewport());
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    snapshot->setPixmap(image);
    // The pixmap's size is in device pixels: on a display with a ratio of 2, an image of 600 by 80
    // must be placed as 300 by 40.
    snapshot->setGeometry(QRect(rect.topLeft(), image.deviceIndependentSize().toSize()));
    setOpacity(*snapshot, 0.5);
    const auto selected = table_->selectionModel()->selectedRows().size();
    if (allowsMultipleSelection() && selected > 1) {
        // A child of the snapshot, so it moves with it and is deleted with it. On a snapshot 300
        // wide it spans 180 to 280.
        auto* count = new QLabel(QString::number(selected), snapshot);
        count->setGeometry(snapshot->width() - 120, 0, 100, snapshot->height());
    }
    snapshot->show();
    snapshot->raise();
    cellImageView_ = snapshot;
}

void MVTreeView::setSelectedCellsOpacity(double opacity) {
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        if (QWidget* cell = table_->indexWidget(index)) {
            setOpacity(*cell, opacity);
            // Remembered so that cleanup restores these very cells, even if the selection has
            // changed during the drag.
            dimmedCells_.emplace_back(cell);
        }
    }
}

void MVTreeView::dragMoved(QPoint position) {
    if (!itemDragged_) return;
    // False means that nothing changed since the last evaluation, so the scroll rate is left as it
    // is too.
    if (!evaluateDragPosition(position)) return;
    calculateScrollRate();
}

bool MVTreeView::evaluateDragPosition(QPoint position) {
    const double x = position.x();
    // Adding the scroll offset gives a position in the content, so the row found does not depend
    // on how far the table is scrolled.
    const double y = position.y() + table_->contentOffsetY();
    const std::int64_t rows = numberOfRows();
    // Rows cut into quarters; the boundary nearest the pointer.
    const auto quarter = static_cast<std::int64_t>(y / DragRowHeight * 4.0);
    // Adding 2 rounds to the nearest boundary: quarters 4 and 5, the top half of row 1, give 1,
    // while 6 and 7 give 2. The maximum keeps a pointer above the content at 0.
    const std::int64_t boundary = std::max<std::int64_t>((quarter + 2) / 4, 0);
    const std::int64_t row = std::min(boundary, rows);
    const std::int64_t levelAbove = row != 0 ? levelForRow(row - 1) : 0;
    const std::int64_t levelBelow = boundary < rows ? levelForRow(row) : 0;
    // Two positions per 16-pixel level step.
    const auto levelPosition = static_cast<std::int64_t>(x / 8.0);
    // The same quarter and level as remembered would lead to the same proposal, so the delegate is
    // not asked again.
    if (remembered_ && quarter == rememberedQuarter_ && levelPosition == rememberedLevel_) return false;

    // An insertion may take any level from the row below's (0 at the end) to the deeper neighbour's.
    const std::int64_t deepest = std::max(levelAbove, levelBelow);
    // Between a level 2 row and a level 0 row, x = 20 gives position 2, which stays and means
    // level 1. x = 70 gives position 8, too deep, which becomes 5 and means level 2.
    std::int64_t level = levelPosition;
    if (levelPosition / 2 < levelBelow)
        level = 2 * levelBelow;
    else if (levelPosition / 2 > deepest)
        level = 2 * deepest + 1;
    const std::int64_t targetLevel = level / 2;
    rememberedQuarter_ = quarter;
    rememberedLevel_ = level;
    remembered_ = true;

    // In C++ the remainder of a negative number is negative; adding 4 turns quarter -1 into 3, so
    // the test below works above the first row as well.
    const std::int64_t residue = ((quarter % 4) + 4) % 4;
    // Quarters 2 to 5 share boundary 1, yet only 2 means the gap between rows 0 and 1; 3, 4 and 5
    // mean row 1 itself. Quarter 0 is the gap before the first row.
    if (quarter != 0 && residue != 2) {
        // The top half of row `row` or the bottom quarter of the one above: onto that row's item.
        proposedItem_ = itemAtRow(row);
        // Tells a drop onto the item from one at a child position. Below the last row there is no
        // item, so the proposal is then null with -1.
        proposedChildIndex_ = -1;
    } else {
        // Between rows: the parent is the nearest row above one level up; the
        // rows of the target level passed on the way are the earlier siblings.
        MVTreeItemPtr parent;
        std::int64_t siblings = 0;
        // With rows of levels 0, 1, 2, 1 above the gap and target level 1, the walk counts the two
        // level 1 rows, passes over the level 2 row and stops at level 0: child position 2 of that
        // item. For target level 0 no parent is found, and null means the root.
        for (std::int64_t above = row - 1; above >= 0; --above) {
            const std::int64_t aboveLevel = levelForRow(above);
            if (aboveLevel == targetLevel - 1) {
                parent = itemAtRow(above);
                break;
            }
            if (aboveLevel == targetLevel) ++siblings;
        }
        proposedItem_ = parent;
        proposedChildIndex_ = siblings;
    }
    hasProposal_ = true;
    if (delegate_) delegate_->treeViewValidateDropForProposedItem(*this, proposedItem_, proposedChildIndex_);
    return true;
}

std::int64_t MVTreeView::levelForRow(std::int64_t row) {
    // A row without an item gives -1, the root's level.
    const auto item = itemAtRow(row);
    return item ? levelForCellForItem(item) : -1;
}

void MVTreeView::drawInsertLineWithFrame(const QRect& frame) {
    if (!lineView_) return;
    lineView_->show();
    if (borderView_) borderView_->hide();
    lineView_->setGeometry(frame.x(), frame.y(), frame.width() - frame.x(), 4);
    lineView_->raise();
}

void MVTreeView::calculateScrollRate() {
    const double height = table_->viewport()->height();
    // The rate grows from 0 at the inner edge of a zone to 1 at the viewport's edge. With a height
    // of 600 the zones are 100 deep: a pointer at 550 gives 0.5, at 20 gives -0.8, and in the
    // middle 0. Beyond the viewport it goes on growing, so 650 gives 1.5.
    const double zone = height / 6.0;
    const double top = table_->contentOffsetY();
    const double y = table_->longPressPosition().y() + top;
    // A viewport without height has no zones, and dividing by them must be avoided.
    if (zone <= 0.0)
        scrollRate_ = 0.0;
    else if (y >= top + height - zone)
        scrollRate_ = (y - (top + height - zone)) / zone;
    else if (y <= top + zone)
        scrollRate_ = (y - (top + zone)) / zone;
    else
        scrollRate_ = 0.0;
}

void MVTreeView::scheduleScrollTick() {
    const QPointer<MVTreeView> self(this);
    // Covers a single tick; scrollTableWithItem arms the next one. The chain breaks when a tick
    // finds dragging_ false or the view gone.
    scrollTimer_ = MainTimer::scheduledTimer(ScrollFrameInterval, [self] {
        if (self && self->dragging_) self->scrollTableWithItem();
    });
}

void MVTreeView::scrollTableWithItem() {
    QScrollBar* bar = table_->verticalScrollBar();
    // Compared with the value afterwards to learn whether the content really moved, since the bar
    // may already be at its end.
    const int before = bar->value();
    // The scroll bar keeps the offset between the top and the end of the content.
    bar->setValue(static_cast<int>(std::lround(before + scrollRate_ * ScrollStep)));
    const QPoint pointer = table_->longPressPosition();
    // Converted to this view's coordinates, because the limit below uses this view's height and
    // not the viewport's.
    const int pointerInView = table_->viewport()->mapTo(this, pointer).y();
    const double half = rowHeight_ / 2.0;
    if (cellImageView_ && pointerInView >= half && pointerInView <= height() + half) {
        QRect frame = cellImageView_->geometry();
        // The snapshot follows the pointer up and down only and stays centred across the viewport.
        frame.moveCenter(QPoint(table_->viewport()->width() / 2, pointer.y()));
        cellImageView_->setGeometry(frame);
    }
    // The content moved under a resting pointer: the proposal follows it.
    if (bar->value() != before) evaluateDragPosition(pointer);
    // Arms the next tick even at rate 0, so that the snapshot keeps following the pointer.
    scheduleScrollTick();
}

void MVTreeView::endDrag(bool drop) {
    // A drag whose pointer never moved proposes nothing and drops nothing.
    const bool dropping = drop && hasProposal_ && itemDragged_ && delegate_;
    const auto item = proposedItem_;
    const auto childIndex = proposedChildIndex_;
    // Runs before the drop is offered, so the delegate may move or reload rows with the overlays
    // gone and input back on. Whether to drop was settled above, because this clears itemDragged_.
    cleanup();
    if (dropping) (void)delegate_->treeViewAcceptDrop(*this, item, childIndex);
}

void MVTreeView::cleanup() {
    // The table takes input again and the dimmed rows come back.
    table_->setUserInteractionEnabled(true);
    // A cell may have been replaced during the drag, for example by a reload, hence the test for
    // null.
    for (const auto& cell : dimmedCells_) {
        if (cell) setOpacity(*cell, 1.0);
    }
    dimmedCells_.clear();
    delete lineView_;
    delete borderView_;
    delete cellImageView_;
    itemDragged_ = nullptr;
    if (scrollTimer_) scrollTimer_->invalidate();
    scrollTimer_.reset();
    scrollRate_ = 0.0;
    // Stops the ticks as well: one that is armed after the timer was dropped finds this false and
    // arms no further one.
    dragging_ = false;
}
