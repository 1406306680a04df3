/*
 * Resolves a child's item through a weakly held source on first read and keeps it; once the source
 * is gone, an unresolved item reads as null.
 */
#include "app/panels/layers/treeview/MVTreeNodeItem.h"

#include "app/panels/layers/treeview/MVTreeNodeItemDataSource.h"

MVTreeNodeItem::MVTreeNodeItem(MVTreeItemPtr parent, std::int64_t index) : parent_(std::move(parent)), index_(index) {}

const MVTreeItemPtr& MVTreeNodeItem::item() {
    if (!item_) {
        if (const auto source = dataSource_.lock()) item_ = source->itemForTreeNodeItem(*this);
    }
    return item_;
}
