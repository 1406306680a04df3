#pragma once

#include "app/controls/MVBoundTableViewCell.h"

class MVSlider;

// A row with a title and a slider on the row's property; 60 points high.
class MVSliderTableViewCell : public MVBoundTableViewCell {
public:
    explicit MVSliderTableViewCell(const QString& title, QWidget* parent = nullptr);
    double cellHeight() const override { return 60; }
    MVSlider* slider() const { return slider_; }

protected:
    void layoutContent(const QSize& size) override;

private:
    MVSlider* slider_ = nullptr;
};
