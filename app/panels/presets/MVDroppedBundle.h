#pragma once

#include <memory>
#include <optional>

class KivPresetItem;
class MVDroppable;

// The drop that would happen if the button were released now.
struct MVDroppedBundle {
    enum Mode { Nothing = 0, Insert = 1, Replace = 2, Move = 3, Delete = 4 };

    // The dragged item's row in its source (moves and deletes).
    std::optional<int> sourceIndexPath;
    // Where the item lands (inserts, replaces, moves).
    std::optional<int> destIndexPath;
    int mode = Nothing;
    std::shared_ptr<KivPresetItem> dataItem;
    MVDroppable* destDroppableView = nullptr;
};
