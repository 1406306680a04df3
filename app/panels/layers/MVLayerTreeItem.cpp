/*
 * Compares tree items by the layer they stand for, not by address, and gets the layer back from a
 * general item.
 */
#include "app/panels/layers/MVLayerTreeItem.h"

#include "engine/document/KivMerger.h"

bool MVLayerTreeItem::isEqual(const MVTreeItem& other) const {
    if (this == &other) return true;
    const auto* layer = dynamic_cast<const MVLayerTreeItem*>(&other);
    // An item whose merger() is null equals only itself.
    const auto mine = merger();
    return layer && mine && layer->standsFor(mine.get());
}

// Null for a null item or one of another kind.
std::shared_ptr<KivMerger> MVLayerTreeItem::mergerOf(const MVTreeItemPtr& item) {
    const auto* layer = dynamic_cast<const MVLayerTreeItem*>(item.get());
    return layer ? layer->merger() : nullptr;
}
