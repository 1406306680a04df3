#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

#include <cstdint>

class MVTreeView;
class QWidget;

// What a tree view shows: the children of each item (null: the invisible
// root), by position, and one widget per row. It must hand out the very same
// object for the same child every time (rows are found by identity), and
// equal objects for the same logical child.
class MVTreeViewDataSource {
public:
    virtual ~MVTreeViewDataSource() = default;
    virtual std::int64_t treeViewNumberOfChildrenOfItem(MVTreeView& treeView, const MVTreeItemPtr& item) = 0;
    virtual MVTreeItemPtr treeViewChildOfItem(MVTreeView& treeView, std::int64_t child, const MVTreeItemPtr& item) = 0;
    // A new widget for the item's row; the tree view owns it from then on.
    // Null leaves the row empty.
    virtual QWidget* treeViewCellForItem(MVTreeView& treeView, const MVTreeItemPtr& item) = 0;
};
