/*
 * Works out the rows of nodes in a tree whose nodes open and close. Rows are numbered depth first
 * through expanded nodes, starting from a root at row -1, so the first top-level child is row 0. A
 * node's row, its count of visible descendants and its level are computed when asked for, from its
 * parent, siblings or children, and then cached. Edits therefore change the child list or the
 * expanded flag first and afterwards clear the caches of the ancestors and of the nodes whose rows
 * may shift.
 */
#include "app/panels/layers/treeview/MVTreeNodeManager.h"

#include <algorithm>
#include <cassert>

// rootLike_ remembers that no parent was given, so a node whose parent has gone is not taken for
// the root later.
MVTreeNodeManager::MVTreeNodeManager(const std::shared_ptr<MVTreeNodeManager>& parent,
                                     std::shared_ptr<MVTreeNodeItem> nodeItem, MVTreeNode::ExpandedBlock expandedBlock)
    : parent_(parent), rootLike_(!parent),
      treeNode_(std::make_shared<MVTreeNode>(std::move(nodeItem), std::move(expandedBlock))) {}

std::int64_t MVTreeNodeManager::positionOfChild(const MVTreeNodeManager* child) const {
    const auto found = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    return found == children_.end() ? -1 : static_cast<std::int64_t>(found - children_.begin());
}

// --- Row arithmetic ------------------------------------------------------------------------------------

std::int64_t MVTreeNodeManager::index() {
    if (index_ != NotComputed) return index_;
    const auto parent = parentManager();
    if (!parent) {
        index_ = rootLike_ ? -1 : NotFound;
        return index_;
    }
    const std::int64_t parentRow = parent->index();
    const std::int64_t position = parent->positionOfChild(this);
    if (!parent->treeNode()->expanded() || parentRow == NotFound || position < 0) {
        index_ = NotFound;
    } else if (position == 0) {
        index_ = parentRow + 1;
    } else {
        // The row follows the whole visible subtree of the sibling before: with a parent at row 4
        // and a first child at row 5 that shows two descendants, the second child is at 5 + 2 + 1
        // = 8.
        const std::int64_t previous = parent->children_[static_cast<std::size_t>(position - 1)]->lastVisibleDescendatIndex();
        index_ = previous == NotFound ? NotFound : previous + 1;
    }
    return index_;
}

std::int64_t MVTreeNodeManager::numberOfVisibleDescendants() {
    if (visibleDescendants_ != NotComputed) return visibleDescendants_;
    // Depends on the state of this node and those below it, not on its ancestors, so a hidden node
    // still has a count. Three children, one of which shows two more, give 5.
    std::int64_t count = 0;
    if (treeNode_->expanded()) {
        count = static_cast<std::int64_t>(children_.size());
        for (const auto& child : children_) count += child->numberOfVisibleDescendants();
    }
    visibleDescendants_ = count;
    return count;
}

std::int64_t MVTreeNodeManager::lastVisibleDescendatIndex() {
    const std::int64_t row = index();
    return row == NotFound ? NotFound : row + numberOfVisibleDescendants();
}

MVTreeIndexSet MVTreeNodeManager::descendantsIndexes() {
    MVTreeIndexSet rows;
    const std::int64_t row = index();
    if (row == NotFound) return rows;
    const std::int64_t count = numberOfVisibleDescendants();
    for (std::int64_t i = 1; i <= count; ++i) rows.insert(row + i);
    return rows;
}

std::int64_t MVTreeNodeManager::level() {
    if (rootLike_) return -1;
    // Rows can change without the depth changing, so invalidate() leaves this cache alone;
    // invalidateSubtree(true) clears it.
    if (level_ != NotComputed) return level_;
    const auto parent = parentManager();
    level_ = parent ? parent->level() + 1 : 0;
    return level_;
}

// --- Lookups -------------------------------------------------------------------------------------------

std::int64_t MVTreeNodeManager::indexForItem(const MVTreeItemPtr& wanted) {
    const auto manager = controllerForItem(wanted);
    return manager ? manager->index() : NotFound;
}

std::int64_t MVTreeNodeManager::lastVisibleDescendatIndexForItem(const MVTreeItemPtr& wanted) {
    const auto manager = controllerForItem(wanted);
    return manager ? manager->lastVisibleDescendatIndex() : NotFound;
}

std::shared_ptr<MVTreeNodeManager> MVTreeNodeManager::controllerForIndex(std::int64_t row) {
    if (index() == row) return shared_from_this();
    if (!treeNode_->expanded()) return nullptr;
    for (const auto& child : children_) {
        // Rows past a child's subtree are not in it.
        const std::int64_t last = child->lastVisibleDescendatIndex();
        if (last == NotFound || last < row) continue;
        if (auto found = child->controllerForIndex(row)) return found;
    }
    return nullptr;
}

std::shared_ptr<MVTreeNodeManager> MVTreeNodeManager::controllerForItem(const MVTreeItemPtr& wanted) {
    // Compares by identity, not with isEqual, and searches below collapsed nodes too. A null item
    // finds the root, whose own item is null.
    if (item() == wanted) return shared_from_this();
    for (const auto& child : children_) {
        if (auto found = child->controllerForItem(wanted)) return found;
    }
    return nullptr;
}

// --- Child list edits ----------------------------------------------------------------------------------

void MVTreeNodeManager::insertChildControllers(const std::vector<std::shared_ptr<MVTreeNodeManager>>& managers,
                                               const MVTreeIndexSet& indexes) {
    if (indexes.empty()) return;
    assert(managers.size() == indexes.size());
    auto manager = managers.begin();
    // Positions ascend and count in the finished list: putting X and Y at {1, 3} into A, B gives
    // A, X, B and then A, X, B, Y. A position past the end appends.
    for (const std::int64_t position : indexes) {
        if (manager == managers.end()) break;
        const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(position, 0)), children_.size());
        children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(at), *manager++);
    }
    // The child before the lowest position is the last one whose row stays as it was.
    invalidateTreeNodesAfterChildAtIndex(*indexes.begin() - 1);
}

void MVTreeNodeManager::removeChildControllersAtIndexes(const MVTreeIndexSet& indexes) {
    if (indexes.empty()) return;
    // From the highest down, so that every position means the one before the call.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it < 0 || *it >= static_cast<std::int64_t>(children_.size())) continue;
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    invalidateTreeNodesAfterChildAtIndex(*indexes.begin() - 1);
}

void MVTreeNodeManager::moveChildControllerAtIndex(std::int64_t from, std::int64_t to) {
    const auto count = static_cast<std::int64_t>(children_.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count) return;
    auto moved = children_[static_cast<std::size_t>(from)];
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(from));
    // The target position counts in the list without the moved child: A, B, C, D with 0 to 2
    // becomes B, C, A, D.
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    invalidateTreeNodesAfterChildAtIndex(std::min(from, to) - 1);
}

// --- Expanding and collapsing --------------------------------------------------------------------------

void MVTreeNodeManager::expandAndExpandChildren(bool expandChildren) {
    // While this node was collapsed its children may have cached that they have no row, and those
    // that stay collapsed are not visited below.
    for (const auto& child : children_) child->invalidate();
    privateExpandAndExpandChildren(expandChildren);
}

void MVTreeNodeManager::privateExpandAndExpandChildren(bool expandChildren) {
    treeNode_->setExpanded(true);
    invalidate();
    for (const auto& child : children_) {
        // Reading the state settles a child's pending initial state.
        if (child->treeNode()->expanded() || expandChildren) child->expandAndExpandChildren(expandChildren);
    }
    // This node's count may have changed, so the siblings after it and, level by level, the
    // ancestors have to be worked out afresh.
    if (const auto parent = parentManager()) parent->invalidateTreeNodesAfterChildAtIndex(parent->positionOfChild(this));
}

void MVTreeNodeManager::collapseAndCollapseChildren(bool collapseChildren) {
    privateCollapseAndCollapseChildren(collapseChildren);
}

void MVTreeNodeManager::privateCollapseAndCollapseChildren(bool collapseChildren) {
    treeNode_->setExpanded(false);
    // The rows cached below are no longer shown; keeping them would give hidden
    // nodes their old rows.
    invalidateSubtree(false);
    // Without this the children keep their expanded flags and show their rows again when this node
    // is next opened.
    if (collapseChildren) {
        for (const auto& child : children_) child->collapseAndCollapseChildren(true);
    }
    if (const auto parent = parentManager()) parent->invalidateTreeNodesAfterChildAtIndex(parent->positionOfChild(this));
}

// --- Caches --------------------------------------------------------------------------------------------

void MVTreeNodeManager::invalidate() {
    index_ = NotComputed;
    visibleDescendants_ = NotComputed;
}

void MVTreeNodeManager::invalidateTreeNodesAfterChildAtIndex(std::int64_t position) {
    // Goes up with this node's own place in its parent, so that the ancestors' counts and the rows
    // shown after this subtree are cleared too.
    if (const auto parent = parentManager()) parent->invalidateTreeNodesAfterChildAtIndex(parent->positionOfChild(this));
    invalidate();
    invalidateDescendantsNodesAfterChildAtIndex(position);
}

void MVTreeNodeManager::invalidateDescendantsNodesAfterChildAtIndex(std::int64_t position) {
    // No rows show below a collapsed node, so the walk stops there; expandAndExpandChildren()
    // clears the children when the node is opened.
    if (!treeNode_->expanded()) return;
    for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(position + 1, 0)); i < children_.size(); ++i) {
        children_[i]->invalidate();
        children_[i]->invalidateDescendantsNodesAfterChildAtIndex(-1);
    }
}

// Goes through collapsed nodes too, unlike the walk above, which would stop at once at a node just
// marked collapsed.
void MVTreeNodeManager::invalidateSubtree(bool levels) {
    invalidate();
    if (levels) level_ = NotComputed;
    for (const auto& child : children_) child->invalidateSubtree(levels);
}
