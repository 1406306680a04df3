#pragma once

#include "app/panels/dock/MVBigDockAdjustmentController.h"

class KivObserver;
class MVCurveWithHistogramCell;
class Notification;
class QComboBox;

// The Curves panel: the channel choice, then the curve editor over the
// histogram of what the adjustment works on (made once, when the panel
// opens). The editor edits the chosen channel's curve; a replaced curve set
// (Reset, Cancel) is drawn again.
class MVCurvesAdjustmentController : public MVBigDockAdjustmentController {
public:
    explicit MVCurvesAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent = nullptr);
    ~MVCurvesAdjustmentController() override;

    QComboBox* channelComboBox() const { return channel_; }
    MVCurveWithHistogramCell* curveCell() const { return cell_; }

protected:
    void buildRows() override;
    void propertyValueChanged(const std::shared_ptr<KivProperty>& property) override;

private:
    void showChosenCurve();
    void adjustmentObjectChanged(const Notification& notification);

    QComboBox* channel_ = nullptr;
    MVCurveWithHistogramCell* cell_ = nullptr;
    std::shared_ptr<KivObserver> objectObserver_;
};
