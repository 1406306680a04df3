#pragma once

#include <functional>
#include <memory>
#include <optional>

class MainTimer;

// The repetition of a held button's action on platform/MainTimer: after a
// delay of 0.2 s, every 0.1 s (the first 0.1 s after the delay) until stopped.
class MVActionRepeat {
public:
    static constexpr double Delay = 0.2;
    static constexpr double Interval = 0.1;

    explicit MVActionRepeat(std::function<void()> action);
    ~MVActionRepeat();
    MVActionRepeat(const MVActionRepeat&) = delete;
    MVActionRepeat& operator=(const MVActionRepeat&) = delete;

    // Stops any repetition and starts the delay, counted from `from` on the
    // media clock (the moment the press was recognised; now when not given).
    void startAfterDelay(std::optional<double> from = std::nullopt);
    void stop();
    bool isRunning() const { return delayTimer_ || repeatTimer_; }

private:
    void scheduleRepeat(double fireTime);

    std::function<void()> action_;
    std::shared_ptr<MainTimer> delayTimer_;
    std::shared_ptr<MainTimer> repeatTimer_;
    std::shared_ptr<MVActionRepeat*> self_;
};
