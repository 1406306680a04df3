#pragma once

#include <memory>

// One item of a tree view's client (a layer, a group, anything): the tree view
// keeps no data of its own and only holds items. Rows are found by identity
// (the very same object); when children are read again, a child equal to a
// known one (`isEqual`) keeps its node and expanded state. The default equality
// is identity; clients whose data source hands out new objects for the same
// logical child override it.
class MVTreeItem {
public:
    virtual ~MVTreeItem() = default;
    virtual bool isEqual(const MVTreeItem& other) const { return this == &other; }
};

using MVTreeItemPtr = std::shared_ptr<MVTreeItem>;

// Equality as the row model applies it: a missing item equals nothing.
inline bool treeItemsEqual(const MVTreeItemPtr& a, const MVTreeItemPtr& b) {
    return a && b && a->isEqual(*b);
}
