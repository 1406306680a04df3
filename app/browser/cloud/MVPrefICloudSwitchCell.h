#pragma once

#include "app/shell/MVPrefSwitchCell.h"

#include <functional>
#include <memory>

class MainTimer;

// The preferences' cloud storage switch. Turning it asks the cloud controller
// to switch storage, which may close documents, ask the user or find no
// account; the switch is not corrected at once but shows the setting as it
// then is at the next tick of its one-second timer, which runs while the row
// sits in a window.
class MVPrefICloudSwitchCell : public MVPrefSwitchCell {
public:
    static constexpr double UpdateInterval = 1.0;

    explicit MVPrefICloudSwitchCell(const QString& caption, QWidget* parent = nullptr);
    ~MVPrefICloudSwitchCell() override;

    void runTimer();
    void killTimer();
    bool isTimerRunning() const { return updateTimer_ != nullptr; }

    void valueChanged(bool on) override;
    void updateValue() override;

protected:
    bool event(QEvent* event) override;

private:
    void didMoveToSuperview();

    std::shared_ptr<MainTimer> updateTimer_;
    std::shared_ptr<std::function<void()>> tick_;
};
