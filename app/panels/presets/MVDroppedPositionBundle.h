#pragma once

// A drop target's answer to a move over it: insert the item at `indexPath`
// (true) or replace the item there (false).
struct MVDroppedPositionBundle {
    bool insert = true;
    int indexPath = 0;
};
