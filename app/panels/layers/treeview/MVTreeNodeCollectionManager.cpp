/*
 * Keeps a tree of nodes in step with a data source and turns edits of that tree into sets of rows.
 * Lookups start at the root node, built with its top-level children on first use, and find a node
 * by the identity of its item. Reading children matches what the data source gives against the
 * known ones, so that equal children keep their nodes. Rows that vanish are collected before an
 * edit and rows that appear after it, because the nodes answer for the tree as it stands.
 */
#include "app/panels/layers/treeview/MVTreeNodeCollectionManager.h"

#include "app/panels/layers/treeview/MVTreeNode.h"
#include "app/panels/layers/treeview/MVTreeNodeCollectionManagerDataSource.h"
#include "app/panels/layers/treeview/MVTreeNodeItem.h"

#include <algorithm>
#include <deque>

namespace {

MVTreeIndexSet positionsUpTo(std::int64_t count) {
    MVTreeIndexSet positions;
    for (std::int64_t i = 0; i < count; ++i) positions.insert(i);
    return positions;
}

// The rows of a node and of its visible subtree; none when it has no row.
MVTreeIndexSet rowsOfSubtree(MVTreeNodeManager& manager) {
    MVTreeIndexSet rows;
    const std::int64_t row = manager.index();
    if (row == MVTreeNodeManager::NotFound) return rows;
    rows = manager.descendantsIndexes();
    rows.insert(row);
    return rows;
}

}  // namespace

std::shared_ptr<MVTreeNodeCollectionManager> MVTreeNodeCollectionManager::create(
    MVTreeNodeCollectionManagerDataSource* dataSource) {
    return std::make_shared<MVTreeNodeCollectionManager>(dataSource);
}

const std::shared_ptr<MVTreeNodeManager>& MVTreeNodeCollectionManager::rootController() {
    if (!root_) {
        // The root is always expanded.
        root_ = std::make_shared<MVTreeNodeManager>(nullptr, nullptr, [](const MVTreeItemPtr&) { return true; });
        // root_ is already set when the children are read: they take it as their parent, and a
        // data source that asks the model something meanwhile gets this root instead of starting a
        // second one.
        const MVTreeIndexSet positions = positionsUpTo(numberOfChildren(nullptr));
        root_->insertChildControllers(controllersForNodesWithIndexes(positions, root_), positions);
    }
    return root_;
}

std::int64_t MVTreeNodeCollectionManager::numberOfChildren(const MVTreeItemPtr& item) {
    if (!dataSource_) return 0;
    return std::max<std::int64_t>(dataSource_->treeNodeCollectionControllerNumberOfChildrenForItem(*this, item), 0);
}

MVTreeItemPtr MVTreeNodeCollectionManager::itemForTreeNodeItem(const MVTreeNodeItem& nodeItem) {
    if (!dataSource_) return nullptr;
    return dataSource_->treeNodeCollectionControllerChildOfItem(*this, nodeItem.index(), nodeItem.parent());
}

// --- Questions -----------------------------------------------------------------------------------------

std::int64_t MVTreeNodeCollectionManager::numberOfVisibleRowsForItems() {
    // The root counts what is below it, so its own invisible row is not included.
    return rootController()->numberOfVisibleDescendants();
}

std::shared_ptr<MVTreeNode> MVTreeNodeCollectionManager::treeNodeForIndex(std::int64_t row) {
    // Row -1 gives the root's node, a row past the last gives null.
    const auto manager = rootController()->controllerForIndex(row);
    return manager ? manager->treeNode() : nullptr;
}

std::int64_t MVTreeNodeCollectionManager::indexForItem(const MVTreeItemPtr& item) {
    return rootController()->indexForItem(item);
}

std::int64_t MVTreeNodeCollectionManager::lastVisibleDescendantIndexForItem(const MVTreeItemPtr& item) {
    return rootController()->lastVisibleDescendatIndexForItem(item);
}

std::int64_t MVTreeNodeCollectionManager::levelForItem(const MVTreeItemPtr& item) {
    const auto manager = rootController()->controllerForItem(item);
    return manager ? manager->level() : 0;
}

MVTreeItemPtr MVTreeNodeCollectionManager::parentForItem(const MVTreeItemPtr& item) {
    const auto manager = rootController()->controllerForItem(item);
    const auto parent = manager ? manager->parentManager() : nullptr;
    return parent ? parent->item() : nullptr;
}

std::vector<MVTreeItemPtr> MVTreeNodeCollectionManager::childrenForItem(const MVTreeItemPtr& item) {
    std::vector<MVTreeItemPtr> children;
    const std::int64_t count = numberOfChildren(item);
    // The count comes from the data source but the items from the nodes, so a position without a
    // node gives a null entry.
    for (std::int64_t i = 0; i < count; ++i) children.push_back(childInParent(item, i));
    return children;
}

MVTreeItemPtr MVTreeNodeCollectionManager::childInParent(const MVTreeItemPtr& parent, std::int64_t index) {
    const auto manager = rootController()->controllerForItem(parent);
    if (!manager || index < 0 || index >= static_cast<std::int64_t>(manager->childManagers().size())) return nullptr;
    return manager->childManagers()[static_cast<std::size_t>(index)]->item();
}

// --- Making nodes --------------------------------------------------------------------------------------

std::vector<std::shared_ptr<MVTreeNodeManager>> MVTreeNodeCollectionManager::controllersForNodesWithIndexes(
    const MVTreeIndexSet& indexes, const std::shared_ptr<MVTreeNodeManager>& parentController) {
    std::vector<std::shared_ptr<MVTreeNodeManager>> managers;
    for (auto& entry : controllersAndIndexesForNodesWithIndexes(indexes, parentController))
        managers.push_back(std::move(entry.controller));
    return managers;
}

// For each position, looks for a known child equal to the data source's item and makes a new node
// when there is none. With known children A and B and a data source that now gives A, X, B,
// positions 0 and 2 return the nodes of A and B, and position 1 a new node for X. The parent's
// child list is not changed here; that is left to the caller.
std::vector<MVTreeNodeCollectionManager::ControllerAndIndex>
MVTreeNodeCollectionManager::controllersAndIndexesForNodesWithIndexes(
    const MVTreeIndexSet& indexes, const std::shared_ptr<MVTreeNodeManager>& parentController) {
    std::vector<ControllerAndIndex> result;
    if (!parentController) return result;
    const std::vector<std::shared_ptr<MVTreeNodeManager>> snapshot = parentController->childManagers();
    std::vector<std::weak_ptr<MVTreeNodeManager>> known(snapshot.begin(), snapshot.end());
    std::vector<const MVTreeNodeManager*> taken;
    const MVTreeItemPtr parentItem = parentController->item();
    for (const std::int64_t position : indexes) {
        auto nodeItem = std::make_shared<MVTreeNodeItem>(parentItem, position);
        // The weak reference is empty unless a shared_ptr owns this model, and the item read next
        // would then be null.
        nodeItem->setDataSource(weak_from_this());
        const MVTreeItemPtr item = nodeItem->item();
        // The last known child equal to it keeps its node; one node never
        // stands for two positions.
        std::shared_ptr<MVTreeNodeManager> manager;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            if (std::find(taken.begin(), taken.end(), it->get()) != taken.end()) continue;
            if (treeItemsEqual(item, (*it)->item())) {
                manager = *it;
                break;
            }
        }
        if (!manager) {
            // Expanded only if it stands for a child that was known (its item was unresolved until now).
            manager = std::make_shared<MVTreeNodeManager>(parentController, std::move(nodeItem),
                                                          [known](const MVTreeItemPtr& itself) {
                                                              // The node stores this block until its state is
                                                              // first read. Weak references keep it from holding
                                                              // removed siblings alive until then.
                                                              for (const auto& weak : known) {
                                                                  const auto other = weak.lock();
                                                                  if (other && treeItemsEqual(other->item(), itself))
                                                                      return true;
                                                              }
                                                              return false;
                                                          });
        }
        taken.push_back(manager.get());
        result.push_back({position, std::move(manager)});
    }
    return result;
}

// The node's children read again: unknown children get nodes, vanished ones
// lose theirs, and the list follows the data source's order.
void MVTreeNodeCollectionManager::reconcileChildren(const std::shared_ptr<MVTreeNodeManager>& manager) {
    const auto fresh = controllersForNodesWithIndexes(positionsUpTo(numberOfChildren(manager->item())), manager);
    const auto& current = manager->childManagers();
    const auto contains = [](const auto& list, const std::shared_ptr<MVTreeNodeManager>& m) {
        return std::find(list.begin(), list.end(), m) != list.end();
    };
    // Both position sets are worked out before the first edit. With nodes A, B, C and a data
    // source giving A, X, C, removed is {1} and insertedAt is {1}: the list becomes A, C and then
    // A, X, C.
    MVTreeIndexSet removed;
    for (std::size_t i = 0; i < current.size(); ++i)
        if (!contains(fresh, current[i])) removed.insert(static_cast<std::int64_t>(i));
    std::vector<std::shared_ptr<MVTreeNodeManager>> inserted;
    MVTreeIndexSet insertedAt;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (contains(current, fresh[i])) continue;
        inserted.push_back(fresh[i]);
        insertedAt.insert(static_cast<std::int64_t>(i));
    }
    // Removal comes first because insertedAt counts positions in the new list, where vanished
    // children no longer take a place.
    manager->removeChildControllersAtIndexes(removed);
    manager->insertChildControllers(inserted, insertedAt);
    // Known children the data source now gives in another order.
    for (std::size_t i = 0; i < fresh.size() && i < manager->childManagers().size(); ++i) {
        // Positions before i already match, so a misplaced node is found further on and pulled
        // forward: B, C, A becomes A, B, C with one move from 2 to 0.
        if (manager->childManagers()[i] == fresh[i]) continue;
        const std::int64_t from = manager->positionOfChild(fresh[i].get());
        if (from >= 0) manager->moveChildControllerAtIndex(from, static_cast<std::int64_t>(i));
    }
}

// --- Row changes ---------------------------------------------------------------------------------------

void MVTreeNodeCollectionManager::expandRowForItem(const MVTreeItemPtr& item, bool expandChildren,
                                                   const Updates& updates) {
    const auto expanded = rootController()->controllerForItem(item);
    if (!expanded) {
        if (updates) updates({});
        return;
    }
    // Breadth first: an item's children are read and matched before they are queued, so new
    // children are visited too.
    std::deque<MVTreeItemPtr> queue{item};
    while (!queue.empty()) {
        const MVTreeItemPtr current = queue.front();
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [&current](const MVTreeItemPtr& other) {
                                       return other == current || treeItemsEqual(other, current);
                                   }),
                    queue.end());
        const auto manager = rootController()->controllerForItem(current);
        if (!manager) continue;
        reconcileChildren(manager);
        if (expandChildren) {
            for (const auto& child : manager->childManagers()) queue.push_back(child->item());
        }
        // Opened after the children were matched, so that the caches cleared are those of the new
        // child list. Without expandChildren, children that were already expanded stay so and
        // their rows count as well.
        manager->expandAndExpandChildren(expandChildren);
    }
    // Asked at the end, when the subtree is complete. An item at row 2 with three collapsed
    // children reports {3, 4, 5}; an item under a collapsed parent reports none.
    if (updates) updates(expanded->descendantsIndexes());
}

void MVTreeNodeCollectionManager::collapseRowForItem(const MVTreeItemPtr& item, bool collapseChildren,
                                                     const Updates& updates) {
    const auto manager = rootController()->controllerForItem(item);
    MVTreeIndexSet rows;
    if (manager) {
        // Taken before the collapse, after which the node has no rows below it: an item at row 1
        // with two visible descendants reports {2, 3}.
        rows = manager->descendantsIndexes();
        manager->collapseAndCollapseChildren(collapseChildren);
    }
    if (updates) updates(rows);
}

void MVTreeNodeCollectionManager::insertItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent) {
    const auto manager = rootController()->controllerForItem(parent);
    if (!manager || indexes.empty()) return;
    // The data source must already hold the new children at these positions, since their items are
    // read from it here.
    manager->insertChildControllers(controllersForNodesWithIndexes(indexes, manager), indexes);
}

void MVTreeNodeCollectionManager::removeItemsAtIndexes(const MVTreeIndexSet& indexes, const MVTreeItemPtr& parent,
                                                       const Updates& updates) {
    const auto manager = rootController()->controllerForItem(parent);
    MVTreeIndexSet rows;
    if (manager) {
        const auto& children = manager->childManagers();
        for (const std::int64_t position : indexes) {
            if (position < 0 || position >= static_cast<std::int64_t>(children.size())) continue;
            // Gathered before anything is removed, so all the rows are numbered as they were
            // before the call.
            rows.merge(rowsOfSubtree(*children[static_cast<std::size_t>(position)]));
        }
        manager->removeChildControllersAtIndexes(indexes);
    }
    if (updates) updates(rows);
}

void MVTreeNodeCollectionManager::moveItemAtIndex(std::int64_t from, const MVTreeItemPtr& fromParent, std::int64_t to,
                                                  const MVTreeItemPtr& toParent, const MoveUpdates& updates) {
    const auto source = rootController()->controllerForItem(fromParent);
    const auto target = rootController()->controllerForItem(toParent);
    MVTreeIndexSet removed, inserted;
    const auto count = source ? static_cast<std::int64_t>(source->childManagers().size()) : 0;
    if (source && target && from >= 0 && from < count) {
        if (source == target) {
            source->moveChildControllerAtIndex(from, to);
        } else {
            // This copy keeps the node alive while neither parent's list holds it.
            const auto moved = source->childManagers()[static_cast<std::size_t>(from)];
            // A node cannot go inside itself.
            for (auto above = target; above; above = above->parentManager()) {
                if (above == moved) {
                    if (updates) updates({}, {});
                    return;
                }
            }
            removed = rowsOfSubtree(*moved);
            source->removeChildControllersAtIndexes({from});
            moved->setParentManager(target);
            // The moved subtree is cleared separately: its depth may have changed, and the
            // insertion below clears nothing under a collapsed target.
            moved->invalidateSubtree(true);
            const auto at = std::clamp<std::int64_t>(to, 0, static_cast<std::int64_t>(target->childManagers().size()));
            target->insertChildControllers({moved}, {at});
            // Removed rows are numbered as before the move, inserted ones as after it. With A at
            // row 0, its children a1 and a2 at 1 and 2, and an expanded, empty B at 3, moving a1
            // into B gives {1} and {3}, as B has gone up to row 2. A collapsed target gives no
            // inserted rows.
            inserted = rowsOfSubtree(*moved);
        }
    }
    if (updates) updates(removed, inserted);
}
