#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

class MVTreeNodeItem;

// What resolves a lazy reference to a child (MVTreeNodeItem) into the item:
// the collection manager that made the reference.
class MVTreeNodeItemDataSource {
public:
    virtual ~MVTreeNodeItemDataSource() = default;
    virtual MVTreeItemPtr itemForTreeNodeItem(const MVTreeNodeItem& nodeItem) = 0;
};
