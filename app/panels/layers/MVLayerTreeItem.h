#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

#include <memory>

class KivMerger;

// A layer of the document as an item of the layers panel's tree view. The
// panel keeps one item per layer, so the tree view finds the same object for
// the same layer at every reload; two items are equal when they stand for the
// same layer.
class MVLayerTreeItem : public MVTreeItem {
public:
    explicit MVLayerTreeItem(const std::shared_ptr<KivMerger>& merger) : merger_(merger) {}

    // Null once the layer is gone.
    std::shared_ptr<KivMerger> merger() const { return merger_.lock(); }
    bool standsFor(const KivMerger* merger) const { return !merger_.expired() && merger_.lock().get() == merger; }
    bool isEqual(const MVTreeItem& other) const override;

    // The layer behind a tree view item; null for the root, another kind of item or a gone layer.
    static std::shared_ptr<KivMerger> mergerOf(const MVTreeItemPtr& item);

private:
    std::weak_ptr<KivMerger> merger_;
};
