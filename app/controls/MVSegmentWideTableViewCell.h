#pragma once

#include "app/controls/MVBoundTableViewCell.h"

class MVSegmentedControl;

// A row with a title of a chosen width and a segmented control filling the
// rest, on the row's option-list property. A label width of 0 means 60.
class MVSegmentWideTableViewCell : public MVBoundTableViewCell {
public:
    explicit MVSegmentWideTableViewCell(const QString& title, QWidget* parent = nullptr);
    MVSegmentedControl* segment() const { return segment_; }
    double labelWidth() const { return labelWidth_; }
    // Stores the width and lays the row out again at once.
    void setLabelWidth(double width);

protected:
    void layoutContent(const QSize& size) override;

private:
    MVSegmentedControl* segment_ = nullptr;
    double labelWidth_ = 0;
};
