#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"
#include "app/panels/layers/treeview/MVTreeNode.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <vector>

class MVTreeNodeItem;

// A set of row indexes or child positions, ascending.
using MVTreeIndexSet = std::set<std::int64_t>;

// One node's place in the row model: its parent, the children the model knows
// (in the data source's order) and its cached row arithmetic. A node knows its
// children only once it has been expanded through the collection manager or
// had children inserted.
//
// Rows: the root has row -1, so top-level items start at 0; a node under a
// collapsed node has no row (NotFound). Rows and visible-descendant counts
// are cached and cleared by an edit only for the nodes at or after it; levels
// are cached until the node moves to another parent. Main thread only.
class MVTreeNodeManager : public std::enable_shared_from_this<MVTreeNodeManager> {
public:
    static constexpr std::int64_t NotFound = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t NotComputed = std::numeric_limits<std::int64_t>::min();

    MVTreeNodeManager(const std::shared_ptr<MVTreeNodeManager>& parent, std::shared_ptr<MVTreeNodeItem> nodeItem,
                      MVTreeNode::ExpandedBlock expandedBlock);

    std::shared_ptr<MVTreeNodeManager> parentManager() const { return parent_.lock(); }
    void setParentManager(const std::shared_ptr<MVTreeNodeManager>& parent) { parent_ = parent; }
    const std::vector<std::shared_ptr<MVTreeNodeManager>>& childManagers() const { return children_; }
    const std::shared_ptr<MVTreeNode>& treeNode() const { return treeNode_; }
    MVTreeItemPtr item() const { return treeNode_->item(); }
    bool isRoot() const { return rootLike_; }

    // The node's row: -1 for the root, NotFound when it lies under a collapsed node.
    std::int64_t index();
    // How many rows below the node's own belong to its subtree.
    std::int64_t numberOfVisibleDescendants();
    // The last row of the node's visible subtree; NotFound when it has no row.
    std::int64_t lastVisibleDescendatIndex();
    // The rows of the visible subtree below the node.
    MVTreeIndexSet descendantsIndexes();
    // Depth: 0 for top-level items, -1 for the root.
    std::int64_t level();

    std::int64_t indexForItem(const MVTreeItemPtr& wanted);
    std::int64_t lastVisibleDescendatIndexForItem(const MVTreeItemPtr& wanted);
    // The node whose row it is (depth first, never entering collapsed nodes).
    std::shared_ptr<MVTreeNodeManager> controllerForIndex(std::int64_t row);
    // The node of that very object (null: the root), searching collapsed nodes too.
    std::shared_ptr<MVTreeNodeManager> controllerForItem(const MVTreeItemPtr& wanted);
    // The position of a child in the child list; -1 when it is none of them.
    std::int64_t positionOfChild(const MVTreeNodeManager* child) const;

    // Child list edits; `managers` go to the ascending positions of `indexes`.
    void insertChildControllers(const std::vector<std::shared_ptr<MVTreeNodeManager>>& managers,
                                const MVTreeIndexSet& indexes);
    void removeChildControllersAtIndexes(const MVTreeIndexSet& indexes);
    void moveChildControllerAtIndex(std::int64_t from, std::int64_t to);

    void expandAndExpandChildren(bool expandChildren);
    void collapseAndCollapseChildren(bool collapseChildren);

    // Cache clearing.
    void invalidate();
    void invalideIndex() { index_ = NotComputed; }
    void invalidateNumberOfVisibleDescendants() { visibleDescendants_ = NotComputed; }
    // Clears the caches of the node, its ancestors, and of every node after
    // child position `position` on each level up to the root.
    void invalidateTreeNodesAfterChildAtIndex(std::int64_t position);
    void invalidateDescendantsNodesAfterChildAtIndex(std::int64_t position);
    // Clears the rows, counts and levels of the node and its whole known subtree.
    void invalidateSubtree(bool levels);

private:
    void privateExpandAndExpandChildren(bool expandChildren);
    void privateCollapseAndCollapseChildren(bool collapseChildren);

    std::weak_ptr<MVTreeNodeManager> parent_;
    bool rootLike_;
    std::vector<std::shared_ptr<MVTreeNodeManager>> children_;
    std::shared_ptr<MVTreeNode> treeNode_;
    std::int64_t index_ = NotComputed;
    std::int64_t visibleDescendants_ = NotComputed;
    std::int64_t level_ = NotComputed;
};
