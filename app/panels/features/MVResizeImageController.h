#pragma once

#include "app/panels/features/MVResizeController.h"

#include <memory>

class MainTimer;
class QProgressBar;

// The Resize Image dialog: size, units, resolution, interpolation and Scale
// Proportionally. With proportions on, a typed side sets the other from the
// starting size; a size past the pixel budget is cut back quietly (both sides
// in proportion, or the typed side alone). Turning proportions on restores
// the starting size. Done shows a busy indicator first and resizes a moment
// later, so the indicator is drawn before the blocking work.
class MVResizeImageController : public MVResizeController {
public:
    explicit MVResizeImageController(QWidget* parent = nullptr);
    ~MVResizeImageController() override;

    using MVFeatureController::done;
    void done() override;
    void cancel() override;
    // The indicator shown in place of the Done button while the resize waits; null before.
    QProgressBar* activityIndicator() const { return activityIndicator_; }

protected:
    void addRows() override;
    void lengthChanged(const QString& key) override;

private:
    bool updatingWidthOrHeight_ = false;
    bool waitingToResize_ = false;
    QProgressBar* activityIndicator_ = nullptr;
    std::shared_ptr<MainTimer> pendingDone_;
};
