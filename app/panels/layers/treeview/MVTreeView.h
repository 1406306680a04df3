#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"
#include "app/panels/layers/treeview/MVTreeNodeCollectionManagerDataSource.h"
#include "app/panels/layers/treeview/MVTreeNodeManager.h"
#include "app/panels/layers/treeview/MVTreeTableView.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class MainTimer;
class MVTreeNode;
class MVTreeNodeCollectionManager;
class MVTreeTableModel;
class MVTreeViewDataSource;
class MVTreeViewDelegate;


// A tree of client items shown as the flat rows of a table: the data source
// gives children by parent item and position and a widget per row (which
// indents itself by the item's level), the delegate decides about expanding,
// selecting, row heights and drops. Underneath, the row model turns expanding,
// collapsing, inserting, removing and moving into row insertions and removals
// of the table, so these keep the scroll offset and the selection; a reload
// rebuilds everything, re-expanding what the delegate's stored state says, and
// keeps the scroll offset.
//
// Rows are rearranged by pressing and holding one for 0.3 s and dragging it: a
// half-transparent snapshot follows the pointer, the selected rows dim, the
// table scrolls while the pointer is in its top or bottom sixth, and every
// step proposes a drop (onto an item, or as child k of a parent) to the
// delegate, which shows it with the insert line or the border and is handed
// the last proposal when the button comes up. Escape or a lost focus cancels
// the drag. The press timer and the scrolling run on platform/MainTimer.
//
// Rectangles are in the table's viewport coordinates. Main thread only.
class MVTreeView : public QWidget, public MVTreeNodeCollectionManagerDataSource {
public:
    static constexpr std::int64_t NotFound = MVTreeNodeManager::NotFound;
    // The row height the drag's position arithmetic assumes.
    static constexpr double DragRowHeight = 47.0;
    // Auto-scrolling: frames per second, and points per frame at rate 1.
    static constexpr double ScrollFrameInterval = 1.0 / 60.0;
    static constexpr double ScrollStep = 10.0;

    explicit MVTreeView(QWidget* parent = nullptr);
    ~MVTreeView() override;

    // Neither is owned; each must outlive the tree view or be cleared first.
    void setDataSource(MVTreeViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(MVTreeViewDelegate* delegate) { delegate_ = delegate; }
    MVTreeViewDataSource* dataSource() const { return dataSource_; }
    MVTreeViewDelegate* delegate() const { return delegate_; }

    MVTreeTableView* treeTableView() const { return table_; }
    // The row model; made by the first reload.
    const std::shared_ptr<MVTreeNodeCollectionManager>& treeNodeCollectionController();
    double previousOffset() const { return previousOffset_; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double rowHeight);
    bool allowsMultipleSelection() const;
    void setAllowsMultipleSelection(bool allows);

    // --- Rows and items ---
    void reloadData();
    // Back to the top, then a reload.
    void clean();
    std::int64_t numberOfRows() const;
    // -1 for null (the root), NotFound for an item without a row.
    std::int64_t indexForItem(const MVTreeItemPtr& item);
    std::shared_ptr<MVTreeNode> treeNodeForIndex(std::int64_t row);
    MVTreeItemPtr itemAtRow(std::int64_t row);
    MVTreeItemPtr itemForCell(const QWidget* cell);
    QWidget* cellForItem(const MVTreeItemPtr& item);
    MVTreeItemPtr itemForRowAtPoint(QPoint point);
    std::vector<MVTreeItemPtr> itemsForRowsInRect(const QRect& rect);
    MVTreeItemPtr itemForSelectedRow();
    std::vector<MVTreeItemPtr> itemsForSelectedRows();
    // The row's rectangle while its cell is on screen, else the null rectangle.
    QRect rectForItem(const MVTreeItemPtr& item);
    std::int64_t levelForCellForItem(const MVTreeItemPtr& item);
    MVTreeItemPtr parentForItem(const MVTreeItemPtr& item);
    // True for null (the root), false for an item without a row.
    bool isCellForItemExpanded(const MVTreeItemPtr& item);

    // --- Expanding and collapsing ---
    void expandRowForItem(const MVTreeItemPtr& item, bool expandChildren);
    void expandCellForTreeNode(const std::shared_ptr<MVTreeNode>& node, bool expandChildren);
    // Collapses the row and every expanded row below it.
    void collapseCellForTreeNode(const std::shared_ptr<MVTreeNode>& node);
    // The row's arrow: collapses an expanded row, expands a collapsed one, as the delegate allows.
    void expandCollapseForIndex(std::int64_t row);
    // Expands the item if the delegate's state says so, and its children likewise.
    void expandItem(const MVTreeItemPtr& item);

    // --- Selection and scrolling ---
    void selectRowForItem(const MVTreeItemPtr& item);
    void deselectRowForItem(const MVTreeItemPtr& item);
    void scrollToItem(const MVTreeItemPtr& item);

    // --- Changes the data source already made ---
    void reloadRowsForItems(const std::vector<MVTreeItemPtr>& items);
    void insertItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent);
    void insertItemAtIndex(std::int64_t index, const MVTreeItemPtr& parent);
    // `indexes` are the positions before the call.
    void deleteItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent);
    void removeItemAtIndex(std::int64_t index, const MVTreeItemPtr& parent);
    void moveItemAtIndex(std::int64_t from, const MVTreeItemPtr& fromParent, std::int64_t to,
                         const MVTreeItemPtr& toParent);

    // --- Dragging ---
    MVTreeItemPtr itemDragged() const { return itemDragged_; }
    void setItemDragged(const MVTreeItemPtr& item) { itemDragged_ = item; }
    QWidget* lineView() const { return lineView_; }
    QWidget* borderView() const { return borderView_; }
    QLabel* cellImageView() const { return cellImageView_; }
    double scrollRate() const { return scrollRate_; }
    // The current proposal: onto `proposedItem` (index -1) or as child
    // `proposedChildIndex` of it; none before the drag's first step.
    bool hasProposal() const { return hasProposal_; }
    MVTreeItemPtr proposedItem() const { return proposedItem_; }
    std::int64_t proposedChildIndex() const { return proposedChildIndex_; }
    // Shows the insert line from x to the rectangle's width, 4 pixels high, and hides the border.
    void drawInsertLineWithFrame(const QRect& frame);
    std::int64_t levelForRow(std::int64_t row);
    // Ends a drag without dropping.
    void cleanup();

    // MVTreeNodeCollectionManagerDataSource
    std::int64_t treeNodeCollectionControllerNumberOfChildrenForItem(MVTreeNodeCollectionManager& manager,
                                                                     const MVTreeItemPtr& item) override;
    MVTreeItemPtr treeNodeCollectionControllerChildOfItem(MVTreeNodeCollectionManager& manager, std::int64_t child,
                                                          const MVTreeItemPtr& item) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupTreeStructure();
    void saveLastScrollPosition();
    void scrollToLastScrollPostion();
    int heightForRow(int row);
    void insertRows(const MVTreeIndexSet& rows);
    void removeRows(const MVTreeIndexSet& rows);
    void makeCells(const MVTreeIndexSet& rows);
    QModelIndex tableIndex(std::int64_t row) const;
    std::shared_ptr<MVTreeNodeManager> managerForItem(const MVTreeItemPtr& item);
    QItemSelectionModel::SelectionFlags filterSelection(const QModelIndex& index,
                                                        QItemSelectionModel::SelectionFlags proposed);
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

    void didRecognizeLongPress(MVTreeTableView::LongPressState state, QPoint position);
    void beginDrag(QPoint position);
    void dragMoved(QPoint position);
    void endDrag(bool drop);
    void prepareImageViewForItem(const MVTreeItemPtr& item);
    void setSelectedCellsOpacity(double opacity);
    void calculateScrollRate();
    void scrollTableWithItem();
    void scheduleScrollTick();
    // The drag's step for the pointer at this viewport position; false when it
    // is where the last step was.
    bool evaluateDragPosition(QPoint position);

    MVTreeViewDataSource* dataSource_ = nullptr;
    MVTreeViewDelegate* delegate_ = nullptr;
    MVTreeTableView* table_ = nullptr;
    MVTreeTableModel* model_ = nullptr;
    std::shared_ptr<MVTreeNodeCollectionManager> collection_;
    double previousOffset_ = 0.0;
    double rowHeight_ = DragRowHeight;
    // A reload is expanding the new model; the table is filled afterwards.
    bool buildingModel_ = false;

    MVTreeItemPtr itemDragged_;
    QPointer<QWidget> lineView_;
    QPointer<QWidget> borderView_;
    QPointer<QLabel> cellImageView_;
    std::shared_ptr<MainTimer> scrollTimer_;
    double scrollRate_ = 0.0;
    bool dragging_ = false;
    bool hasProposal_ = false;
    MVTreeItemPtr proposedItem_;
    std::int64_t proposedChildIndex_ = 0;
    // The quarter-row and level positions of the drag's last evaluated step.
    std::vector<QPointer<QWidget>> dimmedCells_;
    std::int64_t rememberedQuarter_ = 0;
    std::int64_t rememberedLevel_ = 0;
    bool remembered_ = false;
};
