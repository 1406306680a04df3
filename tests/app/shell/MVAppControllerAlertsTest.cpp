/*
 * Checks the shell's alerts, info bar and permission answers, asking the controller directly or
 * through the request functions and then reading the widgets it made. Alerts form a stack whose
 * newest entry is last. The main queue and a manual clock are stepped by hand, so a test can stop
 * in the middle of a presentation or dismissal. That is where the order matters: work waits until
 * its alert is up, hides are retried, and a completion must neither be lost nor run twice.
 */
#include "ShellFixtures.h"

#include "app/canvas/MVInfoBarView.h"
#include "app/shell/MVPermission.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/properties/KivRequests.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <optional>

namespace {

using shellfixtures::ShellTest;

class MVAppControllerAlerts : public ShellTest {
protected:
    // The last entry of the stack, or null when no alert is up. The controller keeps the alert, so
    // ask again after a hide instead of holding the pointer.
    MVProgressAlert* newest() const {
        const auto alerts = controller->progressAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }
};

TEST_F(MVAppControllerAlerts, MessageButtonAndAccessoryFollowTheKind) {
    struct Case {
        int kind;
        bool cancel;
        QString message;
        QString button;
        int spacing;
        bool accessory;
    };
    // Kinds 1 and 2 carry an accessory, and the message's trailing newlines make room for it: two
    // without a button, one with Cancel. The spacing is 20 without a button and 53 above one. Kind
    // 3 gets the padding but no accessory; 0 and -1 leave the message alone, and 0 falls back to
    // OK when there is no cancel block.
    const std::vector<Case> cases = {
        {1, false, "Working\n\n", "", 20, true},  {1, true, "Working\n", "Cancel", 53, true},
        {2, true, "Working\n", "Cancel", 53, true}, {0, false, "Working", "OK", 0, false},
        {-1, true, "Working", "Cancel", 0, false}, {-1, false, "Working", "", 0, false},
        {3, false, "Working\n\n", "", 20, false},
    };
    for (const Case& c : cases) {
        // The trace number is different for each row: kind 1 with cancel gives 11, kind -1 gives
        // -9 with cancel and -10 without.
        SCOPED_TRACE(c.kind * 10 + c.cancel);
        // Whether a cancel block is present decides on the Cancel button, not what it does: an
        // empty lambda counts, an empty std::function does not.
        controller->showProgressAlertWithTitle("Title", "Working", static_cast<KivProgressAlertKind>(c.kind), false,
                                               c.cancel ? [] {} : std::function<void()>(), nullptr);
        settle();
        MVProgressAlert* alert = newest();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Title");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitle(), c.button);
        EXPECT_EQ(alert->accessorySpacing(), c.spacing);
        // Fatal on a mismatch, because the accessory is dereferenced below.
        ASSERT_EQ(alert->accessory() != nullptr, c.accessory);
        EXPECT_FALSE(alert->isModal());
        if (c.accessory) {
            // The accessory's bottom lies the spacing above the alert's bottom.
            const QPoint bottom = alert->accessory()->mapTo(alert, QPoint(0, alert->accessory()->height()));
            EXPECT_EQ(alert->height() - bottom.y(), c.spacing);
        }
        // Each round must leave the stack empty, or newest() could return the alert of the row
        // before.
        controller->hideProgressAlert();
        settle();
        EXPECT_TRUE(controller->progressAlerts().empty());
    }
}

TEST_F(MVAppControllerAlerts, AProgressRequestShowsTheAlertThenRunsItsCompletion) {
    int runs = 0;
    // The alert exists and is visible as soon as the request returns, but its completion waits for
    // the main queue.
    KivRequestShowProgress("Opening", "Drawing.morvessan", KivProgressAlertKind::Activity, false, [&] { ++runs; });
    MVProgressAlert* alert = newest();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->isBeingPresented());
    EXPECT_TRUE(controller->progressAlertFromNotificationActive());
    EXPECT_EQ(runs, 0);
    MainQueue::shared().drain();  // the presentation ends
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(alert->isBeingPresented());

    // The flag drops at once, while the alert itself leaves only after its dismissal.
    KivRequestHideProgress();
    EXPECT_FALSE(controller->progressAlertFromNotificationActive());
    settle();
    EXPECT_TRUE(controller->progressAlerts().empty());
    // Hiding must not run the completion a second time.
    EXPECT_EQ(runs, 1);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only counts; the event goes on to the base class, which does not stop it, so the widget
        // still paints.
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The work of a request may hold the main thread for seconds (a fill of the
// whole picture): the alert is on screen, shown and painted, before it starts,
// even when the queue turns faster than the window system shows windows.
TEST_F(MVAppControllerAlerts, AProgressRequestsWorkStartsOnceItsAlertIsOnScreen) {
    // Set only after the request returns. Work that started inside the request would find null
    // here and record that nothing was exposed.
    MVProgressAlert* alert = nullptr;
    PaintCounter counter;
    bool exposedAtWork = false;
    // -1 means the work has not run yet, and the loop below stops as soon as a real count replaces
    // it.
    int paintsAtWork = -1;
    KivRequestShowProgress("Please wait", QString(), KivProgressAlertKind::Activity, false, [&] {
        exposedAtWork = alert && alert->windowHandle() && alert->windowHandle()->isExposed();
        paintsAtWork = counter.paints;
    });
    alert = newest();
    ASSERT_TRUE(alert);
    alert->installEventFilter(&counter);
    // As the program's loop runs: each queue turn between two passes of events.
    for (int turn = 0; turn < 1000 && paintsAtWork < 0; ++turn) {
        (void)MainQueue::shared().runOne();
        // The window system's expose and paint events arrive here, between queue turns. The limit
        // of 1000 turns makes work that never starts fail the checks below instead of hanging.
        QApplication::processEvents();
    }
    EXPECT_TRUE(exposedAtWork);
    EXPECT_GE(paintsAtWork, 1);
    KivRequestHideProgress();
    settle();
}

TEST_F(MVAppControllerAlerts, AnInfoAlertRequestShowsItsTextsWithOK) {
    KivRequestShowAlert("Document Error", "");
    settle(MVProgressAlert::transitionDuration);
    MVProgressAlert* alert = newest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Document Error");
    // An empty message stays empty, without the padding that alerts with an accessory get.
    EXPECT_EQ(alert->message(), "");
    EXPECT_EQ(alert->buttonTitle(), "OK");
    // OK starts the dismissal, and the alert is gone once the transition's time has passed.
    alert->button()->click();
    settle(MVProgressAlert::transitionDuration);
    EXPECT_TRUE(controller->progressAlerts().empty());
}

// No photo library is guarded here: every kind is granted at once, and the
// permission alert names the program in its description.
TEST_F(MVAppControllerAlerts, PermissionsAreGrantedAtOnceAndTheirAlertNamesTheProgram) {
    for (const std::int32_t kind : {0, 1, 2, 3}) {
        // Empty until the answer comes, which tells a missing answer from a refusal. It is read
        // right after the call, so the answer must arrive before checkPermission() returns.
        std::optional<bool> granted;
        MVPermission::checkPermission(kind, [&](bool answer) { granted = answer; });
        EXPECT_EQ(granted, true) << kind;
    }
    MVPermission::showAlertViewWithTitle("Cannot access Photo Library", "Please allow %@ access to the Photo Library");
    settle(MVProgressAlert::transitionDuration);
    MVProgressAlert* alert = newest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Cannot access Photo Library");
    EXPECT_FALSE(alert->message().contains("%@"));
    // Without any name the sentence has 41 characters, 13 before the gap and 28 after it. More
    // than 44 therefore means that at least four characters were put in for the placeholder.
    EXPECT_TRUE(alert->message().startsWith("Please allow ") && alert->message().size() > 44) << alert->message().toStdString();
    alert->button()->click();
    settle(MVProgressAlert::transitionDuration);
}

TEST_F(MVAppControllerAlerts, CancelRunsTheBlockThenHidesTheAlert) {
    std::vector<QString> log;
    controller->showProgressAlertWithTitle("Exporting", "", KivProgressAlertKind::ProgressBar,
                                           [&] { log.push_back("cancel"); }, [&] { log.push_back("shown"); });
    settle(MVProgressAlert::transitionDuration);
    MVProgressAlert* alert = newest();
    ASSERT_TRUE(alert);
    EXPECT_EQ(controller->progressAlertController(), alert);
    alert->button()->click();
    // Nothing is settled after the click: the cancel block has run and the alert has left the
    // stack by the time click() returns.
    EXPECT_EQ(log, (std::vector<QString>{"shown", "cancel"}));
    EXPECT_TRUE(controller->progressAlerts().empty());
    EXPECT_EQ(controller->progressAlertController(), nullptr);
}

TEST_F(MVAppControllerAlerts, ProgressUpdatesWidenTheBar) {
    controller->showProgressAlertWithTitle("Merging", "", KivProgressAlertKind::ProgressBar, false, nullptr, nullptr);
    settle();
    MVProgressAlert* alert = newest();
    ASSERT_TRUE(alert && alert->progressTrack());
    const int track = alert->progressTrack()->width();
    // A track of some width is needed for the one pixel of tolerance below to mean anything.
    ASSERT_GT(track, 100);
    EXPECT_EQ(alert->progressTrack()->height(), 3);
    // The gap to the right of the track must equal the gap to its left.
    EXPECT_EQ(alert->width() - alert->progressTrack()->mapTo(alert, QPoint(track, 0)).x(),
              alert->progressTrack()->mapTo(alert, QPoint(0, 0)).x());  // centred
    for (const double fraction : {0.25, 0.5}) {
        // The fraction travels as the notification's value and takes effect before the post
        // returns. On a track 200 wide, 0.25 gives a clip of 50, give or take one pixel.
        NotificationCenter::defaultCenter()->postNotification(Notification(KivProgressUpdateNotification, fraction));
        EXPECT_NEAR(alert->progressClip()->width(), fraction * track, 1.0);
    }
    EXPECT_EQ(alert->progressClip()->height(), 3);
}

TEST_F(MVAppControllerAlerts, AHideDuringThePresentationIsRetriedAndCompletes) {
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        controller->showProgressAlertWithTitle("Saving", "", KivProgressAlertKind::Activity, animated, nullptr, nullptr);
        int hidden = 0;
        // Asked while the alert is still coming in, when it cannot be dismissed yet; the
        // controller keeps the request and tries again by the clock.
        controller->hideProgressAlert([&] { ++hidden; });
        ASSERT_TRUE(newest());
        EXPECT_TRUE(newest()->isBeingPresented());
        // Without animation the main queue ends the presentation, but the retry waits for its time
        // and so the alert is still there.
        if (!animated) MainQueue::shared().drain();  // presented, the retry still waits
        // The first retry. The unanimated alert is up by now and can go; the animated one needs a
        // second try at 0.2 seconds.
        MediaClock::advance(0.1);
        if (animated) {
            EXPECT_TRUE(newest()->isBeingPresented());  // still coming in: tried again later
            MediaClock::advance(0.1);                        // presented, then the second retry
        }
        EXPECT_TRUE(controller->progressAlerts().empty());
        // The alert leaves the stack when its dismissal begins, and the completion runs only when
        // it ends.
        EXPECT_EQ(hidden, 0);  // the dismissal runs
        settle(MVProgressAlert::transitionDuration);
        EXPECT_EQ(hidden, 1);
    }
}

TEST_F(MVAppControllerAlerts, TwoStackedAlertsNeedTwoHides) {
    controller->showProgressAlertWithTitle("First", "", KivProgressAlertKind::Activity, false, nullptr, nullptr);
    settle();
    controller->showProgressAlertWithTitle("Second", "", KivProgressAlertKind::Activity, false, nullptr, nullptr);
    settle();
    ASSERT_EQ(controller->progressAlerts().size(), 2u);
    // One hide takes away the newest alert only, so Second goes and First is left.
    controller->hideProgressAlert();
    settle();
    ASSERT_EQ(controller->progressAlerts().size(), 1u);
    EXPECT_EQ(newest()->title(), "First");
    controller->hideProgressAlert();
    settle();
    EXPECT_TRUE(controller->progressAlerts().empty());
}

TEST_F(MVAppControllerAlerts, EveryCompletionRunsWithNoAlertUpOrDuringATransition) {
    int hidden = 0;
    // With nothing to hide, the completion runs before the call returns, so callers can always
    // wait for it.
    controller->hideProgressAlert([&] { ++hidden; });
    EXPECT_EQ(hidden, 1);

    // A request while another alert comes in waits for it and is then served.
    std::vector<QString> log;
    controller->showProgressAlertWithTitle("A", "", KivProgressAlertKind::Activity, true, nullptr,
                                           [&] { log.push_back("A"); });
    KivRequestShowProgress("B", "", KivProgressAlertKind::Activity, true, [&] { log.push_back("B"); });
    // B is held back rather than stacked, since A is still coming in.
    EXPECT_EQ(controller->progressAlerts().size(), 1u);
    MainQueue::shared().drain();
    EXPECT_TRUE(log.empty());  // served by the controller, not left to the main queue
    // Half a second in steps of 0.1, so that A's end can start B and B's own transition then has
    // time to finish.
    for (int step = 0; step < 5; ++step) settle(0.1);  // A comes in, then B
    // Each completion runs once and in the order of the requests, and B ends up on top of A.
    EXPECT_EQ(log, (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(controller->progressAlerts().size(), 2u);
    EXPECT_EQ(newest()->title(), "B");
}

TEST_F(MVAppControllerAlerts, TheInfoBarHidesOneSecondAfterTheLastAutohidingText) {
    KivRequestShowInfoBar("Undo Brush", true);
    ASSERT_TRUE(controller->isInfoBarVisible());
    EXPECT_EQ(controller->infoBarView()->text(), "Undo Brush");
    // The bar covers the whole view, not just the strip behind its text.
    EXPECT_EQ(controller->infoBarView()->geometry(), view->rect());
    // The second text at 0.6 seconds starts the wait anew. At 1.2 the bar is still up, and at 1.6,
    // one second after that text, it is gone.
    MediaClock::advance(0.6);
    KivRequestShowInfoBar("Undo Fill", true);
    MediaClock::advance(0.6);  // 1.2 s after the first text
    ASSERT_TRUE(controller->isInfoBarVisible());
    EXPECT_EQ(controller->infoBarView()->text(), "Undo Fill");
    MediaClock::advance(0.4);
    EXPECT_FALSE(controller->isInfoBarVisible());

    // A text that stays cancels the pending hiding; a hide request ends it at once.
    KivRequestShowInfoBar("Zoom 100%", true);
    KivRequestShowInfoBar("X:12.00", false);
    MediaClock::advance(5);
    ASSERT_TRUE(controller->isInfoBarVisible());
    // The earlier text's timer must be cancelled, not merely outlived: none may be pending.
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
    KivRequestShowInfoBar("Y:3.00", true);
    // Hiding by request also drops the timer that the autohiding text had just started.
    KivRequestHideInfoBar();
    EXPECT_FALSE(controller->isInfoBarVisible());
    EXPECT_EQ(MainTimer::pendingCount(), 0u);
}

TEST_F(MVAppControllerAlerts, TheInfoBarLabelIsCentredNearTheTop) {
    controller->showInfoBarWithText("Angle 15°", false);
    QLabel* label = controller->infoBarView()->label();
    const QSize text = QFontMetrics(label->font()).size(Qt::TextSingleLine, "Angle 15°");
    // The label is 20 wider and 12 taller than its text and centred in a width of 800. A text 60
    // wide gives a label 80 wide at x = 360.
    EXPECT_EQ(label->geometry(), QRect((800 - (text.width() + 20)) / 2, 58, text.width() + 20, text.height() + 12));
    // Since the bar lies over the whole view, it must let mouse events through or the canvas below
    // could not be used while a text is shown.
    EXPECT_TRUE(controller->infoBarView()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace

namespace {

// A file picked in a dialog starts an open whose alert comes while the dialog
// is still up: when the dialog closes (and goes), the alert moves over the
// window, and the work waiting for it runs.
TEST_F(MVAppControllerAlerts, AnAlertOverADialogThatClosesMovesOverTheWindowAndItsWorkRuns) {
    auto* dialog = new QDialog(view.get());
    // The dialog deletes itself on closing, so nothing here deletes it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_EQ(QApplication::activeModalWidget(), dialog);
    int runs = 0;
    controller->showProgressAlertWithTitle("Opening", "", KivProgressAlertKind::Activity, {}, [&] { ++runs; });
    MVProgressAlert* alert = newest();
    ASSERT_TRUE(alert);
    // As the dialog's child, the alert would be deleted along with it unless it is moved in time.
    EXPECT_EQ(alert->parentWidget(), dialog);
    // Turns null when the dialog is destroyed, which a plain pointer could not show.
    const QPointer<QDialog> closing = dialog;
    dialog->accept();
    // Deletion on close is deferred in Qt, and no event loop runs here, so the pending delete is
    // delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
    // The same alert has to survive: it is moved, not replaced by a new one.
    ASSERT_EQ(newest(), alert);
    EXPECT_EQ(alert->parentWidget(), view.get());
    // Qt hides a widget when its parent changes, so the alert must have been shown again after the
    // move.
    EXPECT_TRUE(alert->isVisible());
    settle(MVProgressAlert::transitionDuration);
    // The move falls between the request and the end of the presentation, and the waiting work
    // must still run exactly once.
    EXPECT_EQ(runs, 1);
    controller->hideProgressAlert();
    settle(MVProgressAlert::transitionDuration);
    EXPECT_TRUE(controller->progressAlerts().empty());
}

}  // namespace
