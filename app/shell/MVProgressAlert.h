#pragma once

#include "engine/properties/KivRequests.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class MainTimer;

// One alert of the application: a title, a message, by kind an activity
// indicator or a progress bar, and an "OK" or "Cancel" button. It is a
// non-modal dialog over the main window: the program's event loop goes on
// while it shows, and nothing waits for it.
//
// Presenting and dismissing are transitions: animated ones last
// `transitionDuration` seconds on the media clock, others end on the main
// queue's next turn. The completion of either runs when the transition ends;
// a presentation's only once the alert is on screen (its window shown and
// painted), since the work it starts may hold the main thread for long. A
// window system that never shows it lets the completion run after
// `presentationTurns` turns of the queue.
class MVProgressAlert : public QDialog {
public:
    static constexpr double transitionDuration = 0.2;
    static constexpr int presentationTurns = 200;

    // `buttonAction` runs when the button is pressed (and for Escape or the
    // window's close button while there is a button).
    MVProgressAlert(QWidget* parent, const QString& title, const QString& description, KivProgressAlertKind kind,
                    bool hasCancel, std::function<void()> buttonAction);
    ~MVProgressAlert() override;

    KivProgressAlertKind kind() const { return kind_; }
    QString title() const;
    QString message() const;
    // The button's title; empty when there is none.
    QString buttonTitle() const;
    QPushButton* button() const { return button_; }
    // The indicator or bar container; null for the other kinds.
    QWidget* accessory() const { return accessory_; }
    // How far the accessory's bottom lies above the alert's bottom.
    int accessorySpacing() const { return accessorySpacing_; }

    // The bar of a kind-2 alert: the track holds a clip widget that holds the
    // bar; the clip widget's width is the fraction of the track's.
    QWidget* progressTrack() const { return track_; }
    QWidget* progressClip() const { return clip_; }
    void setProgress(double fraction);

    void present(bool animated, std::function<void()> completion);
    // Shows the alert over `window` from now on, as it was (shown or not).
    void moveOver(QWidget* window);
    void dismiss(bool animated, std::function<void()> completion);
    bool isBeingPresented() const { return state_ == State::Presenting; }
    bool isBeingDismissed() const { return state_ == State::Dismissing; }
    // Present was called (it has a presenter) and dismissal has not begun.
    bool hasPresenter() const { return state_ == State::Presenting || state_ == State::Presented; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class State { Built, Presenting, Presented, Dismissing, Dismissed };

    void buildProgressBar();
    void layoutBar();
    // Ends the running transition after its duration, then runs `finish` and
    // the caller's `completion`.
    void transition(bool animated, std::function<void()> finish, std::function<void()> completion);
    // Runs `end` once the alert is on screen, or after `turnsLeft` more turns.
    void endWhenOnScreen(std::function<void()> end, int turnsLeft);

    KivProgressAlertKind kind_;
    State state_ = State::Built;
    QLabel* titleLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QPushButton* button_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* track_ = nullptr;
    QWidget* clip_ = nullptr;
    QWidget* bar_ = nullptr;
    int accessorySpacing_ = 0;
    double fraction_ = 0;
    std::function<void()> buttonAction_;
    // The caller's completion of the running transition, until it has run.
    std::function<void()> completion_;
    std::shared_ptr<MainTimer> transitionTimer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
