#pragma once

#include "app/controls/MVBoundTableViewCell.h"

class MVSwitch;

// A row with a title and a switch at its right end on the row's property.
class MVSwitchTableViewCell : public MVBoundTableViewCell {
public:
    explicit MVSwitchTableViewCell(const QString& title, QWidget* parent = nullptr);
    MVSwitch* switchControl() const { return switch_; }

protected:
    void layoutContent(const QSize& size) override;

private:
    MVSwitch* switch_ = nullptr;
};
