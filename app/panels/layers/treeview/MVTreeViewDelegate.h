#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

#include <cstdint>
#include <optional>

class MVTreeView;

// What a tree view asks its client about expanding, selecting, row heights
// and drops. The pure methods must be answered; the others have the tree
// view's own behaviour unless overridden.
class MVTreeViewDelegate {
public:
    virtual ~MVTreeViewDelegate() = default;

    // After every reload, once the rows are laid out and the scroll offset is back.
    virtual void treeViewDidReloaded(MVTreeView& treeView) = 0;
    // Asked on a toggle and, for every item, during each reload: the client's stored state.
    virtual bool treeViewShouldExpandRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) = 0;
    // After the user selected a row, and for the pressed row when a drag takes another row than the selected one.
    virtual void treeViewDidSelectRowForItem(MVTreeView& treeView, const MVTreeItemPtr& item) = 0;

    // Before the user selects (deselects) a row: the item to select (deselect)
    // instead; null refuses; an item without a row keeps the proposed one.
    virtual MVTreeItemPtr treeViewWillSelectRowForItem(MVTreeView&, const MVTreeItemPtr& item) { return item; }
    virtual MVTreeItemPtr treeViewWillDeselectRowForItem(MVTreeView&, const MVTreeItemPtr& item) { return item; }
    virtual void treeViewDidDeselectRowForItem(MVTreeView&, const MVTreeItemPtr&) {}
    // Toggling an expanded row; false keeps it expanded.
    virtual bool treeViewShouldCollapaseRowForItem(MVTreeView&, const MVTreeItemPtr&) { return true; }
    // At the start of every toggle, whichever way it goes.
    virtual void treeViewWillCollapseRowForItem(MVTreeView&, const MVTreeItemPtr&) {}
    // The row's height; none: the tree view's row height.
    virtual std::optional<double> treeViewHeightForRowForItem(MVTreeView&, const MVTreeItemPtr&) { return std::nullopt; }

    // A drag begins on the pressed item: the client chooses the dragged item
    // (setItemDragged); by default the pressed item itself.
    virtual void treeViewDidBeginLongPressForItem(MVTreeView& treeView, const MVTreeItemPtr& item);
    // The proposed drop changed: onto `item` (childIndex -1), or as child
    // `childIndex` of `item` (null: the top level). The client shows it with
    // the tree view's insert line or border, or hides both to refuse it.
    virtual void treeViewValidateDropForProposedItem(MVTreeView&, const MVTreeItemPtr&, std::int64_t) {}
    // The drag ended with that proposal; the client moves what it moves.
    virtual bool treeViewAcceptDrop(MVTreeView&, const MVTreeItemPtr&, std::int64_t) { return false; }
};
