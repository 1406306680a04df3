#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

#include <cstdint>
#include <memory>

class MVTreeNodeItemDataSource;

// A lazy reference to one child of one parent: the item is asked of the data
// source the first time it is read, and asked again on every read while the
// answer is null.
class MVTreeNodeItem {
public:
    MVTreeNodeItem(MVTreeItemPtr parent, std::int64_t index);

    // The child, resolved now when it is not yet known.
    const MVTreeItemPtr& item();
    // The parent's item; null for a top-level child.
    const MVTreeItemPtr& parent() const { return parent_; }
    // The child's position among the parent's children.
    std::int64_t index() const { return index_; }

    void setDataSource(const std::weak_ptr<MVTreeNodeItemDataSource>& dataSource) { dataSource_ = dataSource; }

private:
    MVTreeItemPtr item_;
    MVTreeItemPtr parent_;
    std::int64_t index_;
    std::weak_ptr<MVTreeNodeItemDataSource> dataSource_;
};
