#pragma once

#include <memory>

class MainTimer;
class MVDocumentAutosaverProtocol;

// Saves a document some minutes after the user changed it, never while the
// user is in the middle of something. The first change arms a one-shot period
// timer (the autosaving period setting in minutes); when it fires while the
// program is busy (a dialog or menu open, a gesture, an effect, video work, a
// tool that forbids saving) a retry timer tries again every 5 seconds. A
// completed save resets both, so the next change arms a new period. The
// timers run on the media clock. Main thread only.
class MVDocumentAutosaver {
public:
    static constexpr double RetryInterval = 5.0;
    static constexpr double RetryTolerance = 0.5;

    static std::shared_ptr<MVDocumentAutosaver> initWithDocument(const std::weak_ptr<MVDocumentAutosaverProtocol>& document);
    ~MVDocumentAutosaver();
    MVDocumentAutosaver(const MVDocumentAutosaver&) = delete;
    MVDocumentAutosaver& operator=(const MVDocumentAutosaver&) = delete;

    // The period setting in seconds.
    static double autosavingDelay();
    // The allowed lateness of the period timer: a tenth of the delay.
    static double autosavingTolerance() { return autosavingDelay() * 0.1; }
    static bool isEnabled() { return autosavingDelay() > 0; }

    // Arms the period timer unless autosave is off or one is held (even one that fired).
    void setAutosavingTimer();
    // Stops and drops both timers.
    void resetAutosavingTimer();
    bool shouldRetryAutosaveAttempt() const;
    // Starts the retry timer unless autosave is off or it runs already.
    void rescheduleAutosaveAttempt();
    void periodicAutosavingDelayDidChange();
    void autosavingTimerDidFire();

    const std::shared_ptr<MainTimer>& periodicAutosavingTimer() const { return periodicAutosavingTimer_; }
    bool isRetrying() const { return retryAutosavingTimer_ != nullptr; }

private:
    explicit MVDocumentAutosaver(std::weak_ptr<MVDocumentAutosaverProtocol> document) : document_(std::move(document)) {}
    void scheduleRetry();

    std::weak_ptr<MVDocumentAutosaverProtocol> document_;
    std::weak_ptr<MVDocumentAutosaver> self_;
    std::shared_ptr<MainTimer> periodicAutosavingTimer_;
    std::shared_ptr<MainTimer> retryAutosavingTimer_;
};
