#pragma once

#include "app/panels/dock/MVBigDockAdjustmentController.h"

#include <vector>

class QComboBox;

// The Colour Balance panel: the tone range choice on top (section 0), the
// three sliders of the shadows (section 1), of the midtones (2) and of the
// highlights (3), then the preserve-luminosity switch (4). Only the chosen
// range's sliders show; the others keep their values in force.
class MVColorBalanceAdjustmentController : public MVBigDockAdjustmentController {
public:
    explicit MVColorBalanceAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent = nullptr);

    // The sections hidden for a range value: the other two ranges' (smaller
    // first); none for an unknown value.
    static std::vector<int> hiddenSections(int range);

    QComboBox* rangeComboBox() const { return range_; }
    // Section 0 to 4, or null.
    QWidget* section(int index) const;

protected:
    void buildRows() override;
    void propertyValueChanged(const std::shared_ptr<KivProperty>& property) override;

private:
    void reloadSections();

    QComboBox* range_ = nullptr;
    QWidget* sections_[5] = {};
};
