#pragma once

#include "app/panels/dock/MVBigDockAdjustmentController.h"

#include <vector>

class MVHistogramTableViewCell;
class QComboBox;

// The Levels panel: the channel choice on top (section 0), then one pair of
// sections per channel, a histogram of what the adjustment works on with
// markers at the channel's input black and white, and the channel's five
// values. Only the chosen channel's pair shows; the others are hidden. The
// pictures are made once, when the panel opens.
class MVLevelsAdjustmentController : public MVBigDockAdjustmentController {
public:
    explicit MVLevelsAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent = nullptr);

    // The sections hidden for a channel value: all pairs but the channel's; none for an unknown value.
    static std::vector<int> hiddenSections(int channel);

    QComboBox* channelComboBox() const { return channel_; }
    // Section 1 to 10, or null.
    QWidget* section(int index) const;
    // The histogram cell of channel 1 (master) to 5 (alpha), or null.
    MVHistogramTableViewCell* histogramCell(int channel) const;

protected:
    void buildRows() override;
    void propertyValueChanged(const std::shared_ptr<KivProperty>& property) override;

private:
    void reloadSections();

    QComboBox* channel_ = nullptr;
    QWidget* sections_[11] = {};
    MVHistogramTableViewCell* histograms_[6] = {};
};
