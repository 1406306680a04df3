#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"
#include "app/panels/layers/treeview/MVTreeNodeItemDataSource.h"
#include "app/panels/layers/treeview/MVTreeNodeManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MVTreeNode;
class MVTreeNodeCollectionManagerDataSource;

// The row model of a tree view: the nodes of every item the view has been
// shown, read from a data source by parent item and position, and the rows
// that appear and disappear as items are expanded, collapsed, inserted,
// removed and moved. It owns no items and knows no widgets. A null item
// stands for the invisible root. Every update block is called once, before
// the operation returns. Made by `create` (the lazy references to children
// resolve through it); main thread only.
class MVTreeNodeCollectionManager : public MVTreeNodeItemDataSource,
                                    public std::enable_shared_from_this<MVTreeNodeCollectionManager> {
public:
    using Updates = std::function<void(const MVTreeIndexSet& rows)>;
    using MoveUpdates = std::function<void(const MVTreeIndexSet& removedRows, const MVTreeIndexSet& insertedRows)>;
    struct ControllerAndIndex {
        std::int64_t index;
        std::shared_ptr<MVTreeNodeManager> controller;
    };

    static constexpr std::int64_t NotFound = MVTreeNodeManager::NotFound;

    // The data source is not owned; it must outlive the model or be cleared first.
    static std::shared_ptr<MVTreeNodeCollectionManager> create(MVTreeNodeCollectionManagerDataSource* dataSource);
    explicit MVTreeNodeCollectionManager(MVTreeNodeCollectionManagerDataSource* dataSource) : dataSource_(dataSource) {}

    MVTreeNodeCollectionManagerDataSource* dataSource() const { return dataSource_; }
    void setDataSource(MVTreeNodeCollectionManagerDataSource* dataSource) { dataSource_ = dataSource; }
    // Made with the top-level children on first use.
    const std::shared_ptr<MVTreeNodeManager>& rootController();

    // The number of rows of the whole tree.
    std::int64_t numberOfVisibleRowsForItems();
    std::shared_ptr<MVTreeNode> treeNodeForIndex(std::int64_t row);
    // -1 for the root, NotFound for an item without a node or a row.
    std::int64_t indexForItem(const MVTreeItemPtr& item);
    std::int64_t lastVisibleDescendantIndexForItem(const MVTreeItemPtr& item);
    // 0 for top-level items and for items without a node.
    std::int64_t levelForItem(const MVTreeItemPtr& item);
    // Null for top-level items and for items without a node.
    MVTreeItemPtr parentForItem(const MVTreeItemPtr& item);
    // The children the model knows of an item whose children were read (expanded).
    std::vector<MVTreeItemPtr> childrenForItem(const MVTreeItemPtr& item);
    MVTreeItemPtr childInParent(const MVTreeItemPtr& parent, std::int64_t index);

    // Reads the item's children again (the whole known subtree with
    // `expandChildren`), keeping the nodes of equal children, and expands it;
    // `updates` gets the rows now shown below it.
    void expandRowForItem(const MVTreeItemPtr& item, bool expandChildren, const Updates& updates);
    // `updates` gets the rows that disappeared.
    void collapseRowForItem(const MVTreeItemPtr& item, bool collapseChildren, const Updates& updates);
    // Nodes for new children at those positions; the caller works out the rows.
    void insertItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent);
    // `updates` gets the rows of the removed children and their visible subtrees.
    void removeItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent, const Updates& updates);
    // Moves one child; between parents `updates` gets the rows it left and the
    // rows it took, within one parent two empty sets.
    void moveItemAtIndex(std::int64_t from, const MVTreeItemPtr& fromParent, std::int64_t to,
                         const MVTreeItemPtr& toParent, const MoveUpdates& updates);

    // Nodes for child positions of a parent: a known child equal to the data
    // source's keeps its node, other children get new, collapsed ones.
    std::vector<std::shared_ptr<MVTreeNodeManager>> controllersForNodesWithIndexes(
        const MVTreeIndexSet& indexes, const std::shared_ptr<MVTreeNodeManager>& parentController);
    std::vector<ControllerAndIndex> controllersAndIndexesForNodesWithIndexes(
        const MVTreeIndexSet& indexes, const std::shared_ptr<MVTreeNodeManager>& parentController);

    MVTreeItemPtr itemForTreeNodeItem(const MVTreeNodeItem& nodeItem) override;

private:
    std::int64_t numberOfChildren(const MVTreeItemPtr& item);
    void reconcileChildren(const std::shared_ptr<MVTreeNodeManager>& manager);

    MVTreeNodeCollectionManagerDataSource* dataSource_;
    std::shared_ptr<MVTreeNodeManager> root_;
};
