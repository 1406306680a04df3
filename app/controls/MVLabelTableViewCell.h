#pragma once

#include "app/controls/MVTableViewCell.h"

// A row with the built-in title and a value in the built-in detail label.
class MVLabelTableViewCell : public MVTableViewCell {
public:
    explicit MVLabelTableViewCell(const QString& title, QWidget* parent = nullptr);
    // Shows the value.
    void setText(const QString& text);
};
