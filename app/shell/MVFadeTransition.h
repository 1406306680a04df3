#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class MainTimer;

// A cross-fade of widgets' opacity (a default one lasts a quarter second): each widget added goes from the opacity
// it has when added to its target over the duration, with ease-in-ease-out
// timing. The steps run on the main timers, so on the media clock (tests move
// it by hand). Opacity is the one smart hiding reads and sets. A widget that
// goes away meanwhile is skipped; `finish` puts every widget at its target at
// once, and a transition dropped while running stops where it is.
class MVFadeTransition {
public:
    static constexpr double DefaultDuration = 0.25;
    // Between steps, in seconds of the media clock.
    static constexpr double StepInterval = 1.0 / 60.0;

    explicit MVFadeTransition(double duration = DefaultDuration);
    ~MVFadeTransition();
    MVFadeTransition(const MVFadeTransition&) = delete;
    MVFadeTransition& operator=(const MVFadeTransition&) = delete;

    double duration() const { return duration_; }
    // Fades `view` to `target` (0 to 1); a widget added twice keeps the later target.
    void fade(QWidget* view, double target);
    // Starts the clock; the first step runs at the next firing of the timers.
    void start();
    bool isRunning() const { return timer_ != nullptr; }
    void finish();

    // Ease-in-ease-out: the share of the change done after `progress` (0 to 1) of the time.
    static double easeInEaseOut(double progress);

private:
    struct Fade {
        QPointer<QWidget> view;
        double from;
        double to;
    };
    void step();
    void apply(double eased);

    double duration_;
    double startTime_ = 0;
    std::vector<Fade> fades_;
    std::shared_ptr<MainTimer> timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
