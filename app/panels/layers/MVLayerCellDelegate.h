#pragma once

class MVLayerCell;

// What a layer row reports: its eye was tapped (the row has already switched its icon).
class MVLayerCellDelegate {
public:
    virtual ~MVLayerCellDelegate() = default;
    virtual void visibleCellButtonTapped(MVLayerCell& cell) = 0;
};
