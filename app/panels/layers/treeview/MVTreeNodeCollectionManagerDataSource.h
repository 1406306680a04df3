#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

#include <cstdint>

class MVTreeNodeCollectionManager;

// Where the row model reads the tree: children by parent item (null for the
// invisible root) and position. The tree view answers from its client.
class MVTreeNodeCollectionManagerDataSource {
public:
    virtual ~MVTreeNodeCollectionManagerDataSource() = default;
    virtual std::int64_t treeNodeCollectionControllerNumberOfChildrenForItem(MVTreeNodeCollectionManager& manager,
                                                                             const MVTreeItemPtr& item) = 0;
    virtual MVTreeItemPtr treeNodeCollectionControllerChildOfItem(MVTreeNodeCollectionManager& manager,
                                                                  std::int64_t child, const MVTreeItemPtr& item) = 0;
};
