#pragma once

#include "app/controls/MVTableViewCell.h"

// A row whose content the page builds, with a height of its own: the custom
// height when it is above 0, the usual 44 otherwise.
class MVCustomTableViewCell : public MVTableViewCell {
public:
    explicit MVCustomTableViewCell(QWidget* parent = nullptr) : MVTableViewCell(parent) {}
    double customCellHeight() const { return customCellHeight_; }
    void setCustomCellHeight(double height) { customCellHeight_ = height; }
    double cellHeight() const override {
        return customCellHeight_ > 0 ? customCellHeight_ : MVTableViewCell::cellHeight();
    }

private:
    double customCellHeight_ = 0;
};
