/*
 * Holds one node's item and expanded flag; the first read of the flag may run a block that settles
 * it.
 */
#include "app/panels/layers/treeview/MVTreeNode.h"

#include "app/panels/layers/treeview/MVTreeNodeItem.h"

MVTreeNode::MVTreeNode(std::shared_ptr<MVTreeNodeItem> nodeItem, ExpandedBlock expandedBlock)
    : nodeItem_(std::move(nodeItem)), expandedBlock_(std::move(expandedBlock)) {}

MVTreeItemPtr MVTreeNode::item() const {
    return nodeItem_ ? nodeItem_->item() : nullptr;
}

bool MVTreeNode::expanded() {
    if (expandedBlock_) {
        // Dropped before the call, so that the block runs at most once.
        const ExpandedBlock block = std::move(expandedBlock_);
        expandedBlock_ = nullptr;
        expanded_ = block(item());
    }
    return expanded_;
}

// An explicit state cancels a block that has not run yet, so a later read cannot overwrite it.
void MVTreeNode::setExpanded(bool expanded) {
    expandedBlock_ = nullptr;
    expanded_ = expanded;
}
