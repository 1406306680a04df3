#pragma once

class MVClippingMaskCell;

// What a mask or clipping-mask row reports: its eye was tapped (the row has already switched its icon).
class MVClippingMaskCellDelegate {
public:
    virtual ~MVClippingMaskCellDelegate() = default;
    virtual void visibleClippingMaskCellButtonTapped(MVClippingMaskCell& cell) = 0;
};
