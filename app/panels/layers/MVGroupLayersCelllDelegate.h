#pragma once

class MVGroupLayersCell;

// What a group row reports: its arrow or its eye was tapped (the row has
// already switched its own icon).
class MVGroupLayersCelllDelegate {
public:
    virtual ~MVGroupLayersCelllDelegate() = default;
    virtual void expandGroupCellButtonTapped(MVGroupLayersCell& cell) = 0;
    virtual void visibleGroupCellButtonTapped(MVGroupLayersCell& cell) = 0;
};
