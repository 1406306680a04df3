#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

#include <functional>
#include <memory>

class MVTreeNodeItem;

// One node of the row model: the item (through its lazy reference) and whether
// it is expanded. The initial expanded state may be left to a block, called
// with the item the first time the state is read and then dropped.
class MVTreeNode {
public:
    using ExpandedBlock = std::function<bool(const MVTreeItemPtr&)>;

    MVTreeNode(std::shared_ptr<MVTreeNodeItem> nodeItem, ExpandedBlock expandedBlock);

    // The item; null for the root.
    MVTreeItemPtr item() const;
    const std::shared_ptr<MVTreeNodeItem>& nodeItem() const { return nodeItem_; }

    bool expanded();
    void setExpanded(bool expanded);

private:
    std::shared_ptr<MVTreeNodeItem> nodeItem_;
    bool expanded_ = false;
    ExpandedBlock expandedBlock_;
};
