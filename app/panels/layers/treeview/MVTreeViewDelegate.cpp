/*
 * Holds the drag-start default out of line, since calling setItemDragged needs MVTreeView's full
 * definition.
 */
#include "app/panels/layers/treeview/MVTreeViewDelegate.h"

#include "app/panels/layers/treeview/MVTreeView.h"

void MVTreeViewDelegate::treeViewDidBeginLongPressForItem(MVTreeView& treeView, const MVTreeItemPtr& item) {
    treeView.setItemDragged(item);
}
