/*
 * Runs what appears over the main view: stacked progress alerts, one panel at a time, an info bar
 * and a brush preview. It also decides which document a start shows and forwards undo, adjustment
 * and filter commands. Requests come as direct calls or as notifications, which the constructor
 * binds to handlers. Opening files, the new image dialog and the undo history are reached through
 * objects and callbacks that may be unset and are tested before use. Much of the work ends in a
 * later callback, which checks a weak token or a QPointer before it touches the controller.
 */
#include "app/shell/MVAppController.h"

#include "app/shell/MVCloudAlertPresenter.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVIntroductionViewController.h"

#include "app/canvas/MVInfoBarView.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVDocumentOpenerInterface.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MVSettings.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/document/KivCanvas.h"
#include "engine/tools/KivToolDocument.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSURLBookmark.h"
#include "platform/NotificationCenter.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"

#include <QDialog>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The controller made last, not owned; null before the first one and after that one is destroyed.
MVAppController* sharedController = nullptr;

// Seconds before a show or hide request that met an alert in transition tries again.
constexpr double hideRetryDelay = 0.1;
// Seconds an info bar with autohide stays up, counted from its latest text.
constexpr double infoBarDuration = 1.0;

// Image files and PSD files, by name.
bool isImageOrPSDFileName(const QString& fileName) {
    // Only the last suffix counts, in lower case: "Photo.PSD" gives "psd". PSD is tested apart
    // from Qt's list of readable formats, so it passes whatever image plugins are installed.
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toUtf8();
    if (suffix.isEmpty()) return false;
    return suffix == "psd" || QImageReader::supportedImageFormats().contains(suffix);
}

}  // namespace

// The main view is the QObject parent, so the controller is destroyed along with it.
MVAppController::MVAppController(QWidget* mainView) : QObject(mainView), view_(mainView) {
    sharedController = this;
    observe(KivShowAlertRequestNotification, &MVAppController::showInfoAlertWithNotification);
    observe(KivShowProgressRequestNotification, &MVAppController::showProgressAlertWithNotification);
    observe(KivHideProgressRequestNotification, &MVAppController::hideProgressAlertWithNotification);
    // What needs the view: the info bar, the bar of progress alerts, the undo
    // steps named on the info bar and the active document's canvas.
    observe(KivInfoBarRequestNotification, &MVAppController::infoBarRequestAction);
    observe(KivProgressUpdateNotification, &MVAppController::progressAction);
    observe(KivToolsPresetContainer::ActiveToolDidChangeNotification, &MVAppController::activeToolDidChange);
    observe(UndoManager::WillUndoChangeNotification, &MVAppController::willUndo);
    observe(UndoManager::WillRedoChangeNotification, &MVAppController::willRedo);
    observe(UndoManager::DidUndoChangeNotification, &MVAppController::didUndoOrRedo);
    observe(UndoManager::DidRedoChangeNotification, &MVAppController::didUndoOrRedo);
    observe(UndoManager::DidCloseUndoGroupNotification, &MVAppController::didCloseUndoGroup);
    observe(MVDocumentInterface::WillResignActiveNotification, &MVAppController::documentResignedActive);
    observe(MVDocumentInterface::DidBecomeActiveNotification, &MVAppController::documentBecameActive);
    observe(BrushPreviewUpdateNotification, &MVAppController::brushPreviewAction);
    // The filter lets the controller follow the view's resizing, which moves the info bar and the
    // brush preview.
    if (view_) view_->installEventFilter(this);
    cloudAlertPresenter_ = MVCloudAlertPresenter::initWithPresentingViewController(view_);
}

MVAppController::~MVAppController() {
    // Observers and timers are stopped first, so that none calls back into a controller being
    // destroyed.
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (infoBarTimer_) infoBarTimer_->invalidate();
    if (dismissTimer_) dismissTimer_->invalidate();
    // Alerts are children of other windows and would stay on screen without this. Those already
    // destroyed read as null, which delete ignores.
    for (const QPointer<MVProgressAlert>& alert : progressAlerts_) delete alert.data();
    // A controller made later may have taken the place, and its pointer must survive the end of
    // this one.
    if (sharedController == this) sharedController = nullptr;
}

MVAppController* MVAppController::sharedInstance() { return sharedController; }

// Adapts a member function to the notification centre's callback. No sender is named in the
// registration; handlers that care about the sender, such as those for undo, compare it
// themselves.
void MVAppController::observe(const QString& name, void (MVAppController::*handler)(const Notification&)) {
    NotificationCenter::defaultCenter()->addObserver(
        this, name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); },
        std::weak_ptr<const void>(alive_));
}

void MVAppController::showDocument(const std::shared_ptr<MVDocumentInterface>& document) {
    if (document && documentPresenter_) documentPresenter_(document);
}

// --- Alerts and progress alerts ------------------------------------------------------------

void MVAppController::pruneAlerts() {
    // An alert destroyed together with its window leaves a null entry behind, which is dropped
    // here.
    std::erase_if(progressAlerts_, [](const QPointer<MVProgressAlert>& alert) { return alert.isNull(); });
}

MVProgressAlert* MVAppController::newestAlert() const {
    // New alerts are appended, so the walk from the back meets the newest first. Null entries are
    // skipped, and the result does not depend on an earlier prune.
    for (auto it = progressAlerts_.rbegin(); it != progressAlerts_.rend(); ++it)
        if (*it) return *it;
    return nullptr;
}

std::vector<MVProgressAlert*> MVAppController::progressAlerts() const {
    std::vector<MVProgressAlert*> alerts;
    for (const QPointer<MVProgressAlert>& alert : progressAlerts_)
        if (alert) alerts.push_back(alert);
    return alerts;
}

// Any modal widget of the application counts, not just those this controller opened. An alert on
// its way out no longer counts as an alert, since hideAlert takes it off the list before
// dismissing it.
bool MVAppController::isPresentingModalControllers() const {
    return !progressAlerts().empty() || QApplication::activeModalWidget() != nullptr ||
           (presentedPanel_ && presentedPanel_->isVisible());
}

QWidget* MVAppController::topmostPresentedViewController() const {
    QWidget* main = view_ ? view_->window() : nullptr;
    // An alert over a modal dialog comes from the dialog: the dialog blocks its window.
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != main && modal->isVisible() ? modal : main;
}

void MVAppController::showNewImageController(const QUrl& folder, QWidget* presenting) {
    QWidget* main = view_ ? view_->window() : nullptr;
    if (!presenting) presenting = main;
    // The active document can refuse only a request that comes from the main window, which is also
    // the default when no presenter is given. A request from a dialog goes through without asking
    // the document.
    if (presenting == main) {
        const auto documents = MVDocumentControllerInterface::shared();
        const auto active = documents ? documents->activeDocument() : nullptr;
        if (active && !active->canShowMenu()) return;
    }
    if (newImagePresenter_) newImagePresenter_(folder, presenting);
}

// Keyboard focus plays no part: a visible window behind another application's still counts as
// active, a minimised one does not.
bool MVAppController::isActive() const {
    const QWidget* top = view_ ? view_->window() : nullptr;
    return top && top->isVisible() && !top->isMinimized();
}

// --- Panels ------------------------------------------------------------------------------------

QRect MVAppController::calculatePopoverSourceRect(const QWidget* view) {
    if (!view) return {};
    // An empty rectangle at the middle of the lower edge, in the view's own coordinates: a view of
    // 50 by 47 gives the point (25, 47).
    return QRect(view->rect().x() + view->rect().width() / 2, view->rect().height(), 0, 0);
}

// Shows the panel under its source, or centred without one, and makes it the single presented
// panel. A different panel still up is hidden directly, without going through dismissPopover. The
// steps depend on their order: the parent comes first, then the size, then the position, which
// needs the final size to stay inside the view.
void MVAppController::presentPanel(QWidget* panel, QWidget* sourceView) {
    if (!panel || !view_) return;
    if (presentedPanel_ && presentedPanel_ != panel) presentedPanel_->hide();
    // A change of parent hides the widget, so the show below is needed even for a panel that was
    // visible before.
    if (panel->parentWidget() != view_) panel->setParent(view_);
    panel->adjustSize();
    // Below the menu bar, inside the window: a panel taller or wider than the
    // room there is made to fit it.
    const int top = topOfPanels();
    const QSize room(view_->width(), std::max(0, view_->height() - top));
    if (panel->width() > room.width() || panel->height() > room.height())
        panel->resize(std::min(panel->width(), room.width()), std::min(panel->height(), room.height()));
    QPoint origin;
    if (sourceView) {
        const QRect source = calculatePopoverSourceRect(sourceView);
        // The point travels through the window because the source need not lie inside the view,
        // and mapTo accepts only an ancestor.
        origin = sourceView->mapTo(view_->window(), source.topLeft());
        origin = view_->mapFrom(view_->window(), origin);
        origin.rx() -= panel->width() / 2;
    } else {
        origin = QPoint((view_->width() - panel->width()) / 2, (view_->height() - panel->height()) / 2);
    }
    origin.setX(std::clamp(origin.x(), 0, std::max(0, view_->width() - panel->width())));
    // The upper limit never drops below the lower one, as std::clamp requires. With a bar 24 high
    // and a view of 600, a panel of 700 is first cut to 576 and can then only sit at 24.
    origin.setY(std::clamp(origin.y(), top, std::max(top, view_->height() - panel->height())));
    panel->move(origin);
    panel->show();
    panel->raise();
    presentedPanel_ = panel;
}

int MVAppController::topOfPanels() const {
    const auto* main = qobject_cast<const QMainWindow*>(view_.data());
    const QWidget* bar = main ? main->menuWidget() : nullptr;
    // QRect::bottom is the last row inside the rectangle, so a bar at 0 with a height of 24 gives
    // 23 and the panels start at 24. A hidden bar, or a view that is no main window, leaves the
    // whole height.
    return bar && bar->isVisible() ? bar->geometry().bottom() + 1 : 0;
}

bool MVAppController::dismissPopoverIfNecessary(bool delayed, std::function<void(bool)> completion) {
    QPointer<MVAppController> self = this;
    const auto finish = [self, completion = std::move(completion)](bool dismissed) {
        // The mark is cleared before the completion runs, so the completion can itself dismiss a
        // panel. The completion runs even when the controller is gone.
        if (self) self->popoverIsBeingDismissed_ = false;
        if (completion) completion(dismissed);
    };
    if (popoverIsBeingDismissed_) {
        finish(false);
        return false;
    }
    popoverIsBeingDismissed_ = true;
    QWidget* panel = presentedPanel_;
    // A panel may have been hidden by other means while still recorded here, so visibility is what
    // decides.
    if (!panel || !panel->isVisible()) {
        finish(false);
        return false;
    }
    if (delayed) {
        // The timer remembers the panel shown at the time of the request, so a different panel
        // presented within the 0.2 s stays up.
        const QPointer<QWidget> shown = panel;
        dismissTimer_ = MainTimer::scheduledTimer(0.2, [self, shown] {
            if (self && shown) self->dismissPopover(shown, {});
        });
        finish(true);
    } else {
        dismissPopover(panel, [finish] { finish(true); });
    }
    return true;
}

void MVAppController::dismissPopover(QWidget* panel, Completion completion) {
    if (panel) panel->hide();
    // The record is cleared only for the panel being hidden; if another has taken its place, that
    // one stays recorded.
    if (panel && presentedPanel_ == panel) presentedPanel_ = nullptr;
    if (completion) completion();
}

// The result lets a caller build a toggle: true means the panel was up and is now closed, false
// means there is still something to show. The favourites button and the sub-tool lists of the tool
// column use it so.
bool MVAppController::dismissControllerIfVisible(QWidget* panel) {
    if (!panel || presentedPanel_ != panel || !panel->isVisible()) return false;
    dismissPopover(panel, {});
    return true;
}

void MVAppController::showProgressAlertWithTitle(const QString& title, const QString& desc,
                                                 KivProgressAlertKind progress, Completion cancel,
                                                 Completion completion) {
    showProgressAlertWithTitle(title, desc, progress, true, std::move(cancel), std::move(completion));
}

void MVAppController::showProgressAlertWithTitle(const QString& title, const QString& desc,
                                                 KivProgressAlertKind progress, bool animated, Completion cancel,
                                                 Completion completion) {
    pruneAlerts();
    // While the newest alert comes or goes the request waits for the end of
    // the transition, so that its completion still runs and a later hide
    // finds the alert it was meant for.
    if (MVProgressAlert* newest = newestAlert(); newest && (newest->isBeingPresented() || newest->isBeingDismissed())) {
        // Everything the request needs is carried into the timer, and the call starts over from
        // the top 0.1 s later. If the alert is still in transition then, another wait follows.
        std::weak_ptr<int> alive = alive_;
        MainTimer::scheduledTimer(hideRetryDelay, [this, alive, title, desc, progress, animated,
                                                   cancel = std::move(cancel),
                                                   completion = std::move(completion)]() mutable {
            // With the controller gone the caller's work still goes on.
            if (alive.expired()) {
                if (completion) completion();
                return;
            }
            showProgressAlertWithTitle(title, desc, progress, animated, std::move(cancel), std::move(completion));
        });
        return;
    }
    // Chosen after any wait, so the alert goes over the dialog that is on top now rather than at
    // the time of the request.
    QWidget* presenter = topmostPresentedViewController();
    // Read before the cancel action is moved away further down; a moved-from function could no
    // longer tell.
    const bool hasCancel = static_cast<bool>(cancel);
    auto* alert = new MVProgressAlert(presenter, title, desc, progress, hasCancel, nullptr);
    QPointer<MVProgressAlert> weakAlert = alert;
    // An alert over a dialog outlives the dialog: when the dialog closes (a file
    // picked in it starts an open whose alert comes while it is still up) the
    // alert moves over the main window instead of going with the dialog.
    QWidget* main = view_ ? view_->window() : nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(presenter); dialog && main && dialog != main) {
        QPointer<QWidget> window = main;
        QObject::connect(dialog, &QDialog::finished, alert, [weakAlert, window] {
            if (weakAlert && window) weakAlert->moveOver(window);
        });
    }
    std::weak_ptr<int> alive = alive_;
    // The button's alert goes, whichever alert is the newest by then.
    if (QAbstractButton* button = alert->button()) {
        Completion cancelAction = std::move(cancel);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, alive, weakAlert, cancelAction]() {
            // The cancel action runs first and may end the controller or the alert, so both are
            // tested again before the hide.
            if (cancelAction) cancelAction();
            if (!alive.expired() && weakAlert) hideAlert(weakAlert, nullptr);
        });
    }
    // Only an alert with a bar is remembered for progress updates, so an activity alert shown over
    // it does not take the updates away.
    if (progress == KivProgressAlertKind::ProgressBar) progressAlertController_ = alert;
    // The alert is listed before it is presented, so a completion that hides it, however early it
    // runs, finds it as the newest.
    progressAlerts_.emplace_back(alert);
    // One value serves all alerts: the latest one shown decides whether the next dismissal is
    // animated.
    progressAlertWasPresentedWithAnimation_ = animated;
    alert->present(animated, std::move(completion));
}

void MVAppController::showInfoAlertWithTitle(const QString& title, const QString& desc) {
    showProgressAlertWithTitle(title, desc, KivProgressAlertKind::Information, true, nullptr, nullptr);
}

// Runs the work once the alert is up, or at once when there is no controller. `work` must be
// callable, since that second path does not test it. The alert stays up afterwards;
// afterHidingProgressAlert takes it down again.
void MVAppController::whileShowingActivityAlert(const QString& title, Completion work) {
    MVAppController* app = sharedInstance();
    if (!app) return work();
    app->showProgressAlertWithTitle(title, QString(), KivProgressAlertKind::Activity, {}, std::move(work));
}

// The counterpart of whileShowingActivityAlert: the work waits until the newest alert is gone.
// With no alert up, or no controller, it runs straight away.
void MVAppController::afterHidingProgressAlert(Completion work) {
    MVAppController* app = sharedInstance();
    if (!app) return work();
    app->hideProgressAlert(std::move(work));
}

// Hides one alert, the newest, and leaves older ones up. Both origin marks are cleared in every
// case, even when there is nothing to hide, so a later endFilter does not hide an alert that is
// not its own.
void MVAppController::hideProgressAlert(Completion completion) {
    progressAlertFromNotificationActive_ = false;
    progressAlertFromFilter_ = false;
    pruneAlerts();
    MVProgressAlert* newest = newestAlert();
    if (!newest) {
        // Nothing to hide: whoever waits for the hide goes on.
        if (completion) completion();
        return;
    }
    if (newest->isBeingPresented() || newest->isBeingDismissed()) {
        std::weak_ptr<int> alive = alive_;
        // The retry looks up the newest alert again instead of keeping this one. The completion
        // runs even if the controller has gone by then, so work waiting for the hide is not lost.
        MainTimer::scheduledTimer(hideRetryDelay, [this, alive, completion = std::move(completion)]() mutable {
            if (!alive.expired()) {
                hideProgressAlert(std::move(completion));
            } else if (completion) {
                completion();
            }
        });
        return;
    }
    hideAlert(newest, std::move(completion));
}

void MVAppController::hideAlert(MVProgressAlert* alert, Completion completion) {
    // Taken off the list before the dismissal starts, so whatever asks for the newest alert from
    // now on gets the one below.
    std::erase_if(progressAlerts_, [alert](const QPointer<MVProgressAlert>& a) { return a == alert || !a; });
    if (progressAlertController_ == alert) progressAlertController_ = nullptr;
    if (alert->hasPresenter()) {
        alert->dismiss(progressAlertWasPresentedWithAnimation_, std::move(completion));
    } else {
        // Without a presenter there is no transition to wait for. Deletion is deferred because the
        // call may come from a click on the alert's own button, whose signal is still being
        // delivered.
        alert->deleteLater();
        if (completion) completion();
    }
}

void MVAppController::showInfoAlertWithNotification(const Notification& notification) {
    // The object is a map with a title and a description; a missing key gives an empty string.
    const QVariantMap object = notification.object().toMap();
    showInfoAlertWithTitle(object.value(QStringLiteral("title")).toString(),
                           object.value(QStringLiteral("description")).toString());
}

void MVAppController::showProgressAlertWithNotification(const Notification& notification) {
    const QVariantMap object = notification.object().toMap();
    Completion completion = object.value(QStringLiteral("completion")).value<KivRequestCompletion>().take();
    // Marks the alert as asked for by notification, which allows endFilter to hide it. No cancel
    // action is passed on, so the alert has no cancel from here; a missing "animated" reads as
    // false.
    progressAlertFromNotificationActive_ = true;
    showProgressAlertWithTitle(object.value(QStringLiteral("title")).toString(),
                               object.value(QStringLiteral("description")).toString(),
                               static_cast<KivProgressAlertKind>(object.value(QStringLiteral("progressType")).toInt()),
                               object.value(QStringLiteral("animated")).toBool(), nullptr, std::move(completion));
}

void MVAppController::hideProgressAlertWithNotification(const Notification&) { hideProgressAlert(); }

void MVAppController::progressAction(const Notification& notification) {
    // Updates with no bar on screen are dropped, and an object that does not convert to a number
    // leaves the bar as it is.
    if (!progressAlertController_) return;
    bool isNumber = false;
    const double fraction = notification.object().toDouble(&isNumber);
    if (isNumber) progressAlertController_->setProgress(fraction);
}

// --- Info bar ------------------------------------------------------------------------------

void MVAppController::infoBarRequestAction(const Notification& notification) {
    // A request without an object asks for the bar to be hidden; otherwise the map holds the text
    // and whether it hides by itself.
    if (!notification.object().isValid()) {
        hideInfoBar();
        return;
    }
    const QVariantMap object = notification.object().toMap();
    showInfoBarWithText(object.value(QStringLiteral("text")).toString(),
                        object.value(QStringLiteral("autohide")).toBool());
}

void MVAppController::showInfoBarWithText(const QString& text, bool autohide) {
    // A bar already up is reused and only its text changes. The second test covers a missing view,
    // for which no bar can be made.
    if (!infoBarView_) showInfoBar();
    if (!infoBarView_) return;
    infoBarView_->setText(text);
    // The earlier text's timer must not hide the new text. A text at 0 s followed by another at
    // 0.6 s stays until 1.6 s, and one without autohide stays until it is hidden by request.
    if (infoBarTimer_) {
        infoBarTimer_->invalidate();
        infoBarTimer_.reset();
    }
    if (autohide) {
        std::weak_ptr<int> alive = alive_;
        infoBarTimer_ = MainTimer::scheduledTimer(infoBarDuration, [this, alive] {
            if (alive.expired()) return;
            infoBarTimer_.reset();
            hideInfoBar();
        });
    }
}

void MVAppController::showInfoBar() {
    // The bar is sized before it is shown and raised over the view's other children, so it appears
    // in place at once.
    if (!view_) return;
    infoBarView_ = new MVInfoBarView(view_);
    layoutInfoBar();
    infoBarView_->show();
    infoBarView_->raise();
}

void MVAppController::layoutInfoBar() {
    // The main view's bounds; the rulers and safe areas that would push it
    // down do not exist on this desktop.
    if (infoBarView_ && view_) infoBarView_->setGeometry(view_->rect());
}

void MVAppController::hideInfoBar() {
    // A timer left running would hide a bar shown later.
    if (infoBarTimer_) {
        infoBarTimer_->invalidate();
        infoBarTimer_.reset();
    }
    if (infoBarView_) {
        infoBarView_->hide();
        infoBarView_->deleteLater();
        // Deletion is deferred, but the pointer is cleared now, so the next text makes a new bar
        // instead of writing to the one on its way out.
        infoBarView_ = nullptr;
    }
}

bool MVAppController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize) {
        layoutInfoBar();
        layoutBrushPreview();
    }
    // The resize is only watched: the base result lets the event go on to the view.
    return QObject::eventFilter(watched, event);
}

// --- Brush preview -------------------------------------------------------------------------

const QString MVAppController::BrushPreviewUpdateNotification = QStringLiteral("MVBrushPreviewUpdate");

void MVAppController::showBrushPreview() {
    // An earlier preview is replaced rather than reused, which also resets its text, image and
    // position.
    if (brushPreview_) delete brushPreview_.data();
    if (!view_) return;
    const QScreen* screen = view_->screen();
    const QSize screenSize = screen ? screen->size() : QSize();
    // A quarter of the screen's shorter side, but at least 150: 1920 by 1080 gives 270, 800 by 600
    // gives 150. Without a screen the size is invalid and 150 applies as well.
    const int side = std::max(std::min(screenSize.width(), screenSize.height()) / 4, 150);
    brushPreview_ = new MVBrushPreviewView(QRect(0, 0, side, side + MVBrushPreviewView::CaptionHeight), view_);
    brushPreviewPlaced_ = false;
    layoutBrushPreview();
    brushPreview_->show();
    brushPreview_->raise();
}

void MVAppController::layoutBrushPreview() {
    // Centres the preview only until an update names a location; after that a resize of the view
    // leaves it where it is.
    if (!brushPreview_ || !view_ || brushPreviewPlaced_) return;
    const QSize size = brushPreview_->size();
    brushPreview_->move((view_->width() - size.width()) / 2, (view_->height() - size.height()) / 2);
}

void MVAppController::hideBrushPreview() {
    if (brushPreview_) delete brushPreview_.data();
    brushPreview_ = nullptr;
    // The active tool is asked to prepare even if no preview was up.
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    if (const auto tool = tools ? tools->activeTool() : nullptr) tool->prepare();
}

void MVAppController::brushPreviewAction(const Notification& notification) {
    // Updates do not create the preview: until showBrushPreview was called they are ignored.
    if (!brushPreview_) return;
    const QVariantMap update = notification.object().toMap();
    float factor = 1.0f;
    if (update.contains(QStringLiteral("scale"))) {
        // The factor turns an image made at `scale` into one at the canvas's zoom: a zoom of 2 and
        // a scale of 0.5 give 4. An update without a scale is drawn at 1.
        const float scale = update.value(QStringLiteral("scale")).toFloat();
        const auto canvas = KivToolDocument::activeCanvas();
        const float zoom = canvas ? canvas->canvasZoom() : 1.0f;
        // A tip too small to have a preview scale shows at the canvas's zoom.
        factor = scale > 0.0f ? zoom / scale : zoom;
    }
    if (update.contains(QStringLiteral("location"))) {
        // The location is the preview's top left corner in the view's coordinates. Marking it as
        // placed ends the centring.
        brushPreview_->move(update.value(QStringLiteral("location")).toPointF().toPoint());
        brushPreviewPlaced_ = true;
    }
    // Missing keys fall back to their defaults here: background on, empty text, full alpha. Only
    // the image is kept from the update before when none is sent.
    brushPreview_->setDrawBackground(update.value(QStringLiteral("drawBackground"), true).toBool());
    brushPreview_->setText(update.value(QStringLiteral("text")).toString());
    if (update.contains(QStringLiteral("image")))
        brushPreview_->setImage(update.value(QStringLiteral("image")).value<QImage>());
    brushPreview_->setImageAlpha(update.value(QStringLiteral("alpha"), 1.0f).toFloat());
    brushPreview_->setScale(factor);
}

// --- The document shown at start -----------------------------------------------------------

void MVAppController::openDocumentIfNecessary() {
    // The choice is made once per controller; later calls do nothing. In order of precedence come
    // the first launch, a file the program was started with, an image in the shared container and
    // the last document.
    if (startDecided_) return;
    startDecided_ = true;
    MVSettings::sharedInstance()->runHandlerOnFirstLaunch([this](bool firstLaunch) {
        if (firstLaunch) {
            // Otherwise the storage introduction loads it after the user's choice.
            if (shouldLoadEmptyDocument()) loadEmptyDocument();
            return;
        }
        if (documentOpener_ && documentOpener_->shouldOpenURLOnLaunch()) {
            // Started to open a file, which arrives by itself: show nothing else.
            documentOpener_->setOpenURLOnLaunch(false);
            if (!sharedContainerURL_.isEmpty()) {
                const QDir container(sharedContainerURL_.toLocalFile());
                // An image left in the container could be taken in by a later start. Hidden and
                // system files are removed too, subfolders stay.
                for (const QString& name : container.entryList(QDir::Files | QDir::Hidden | QDir::System))
                    QFile::remove(container.filePath(name));
            }
            return;
        }
        if (canReceiveImageFromSharedContainer()) {
            receiveImageFromSharedContainer();
        } else {
            loadLastDocument();
        }
    });
}

bool MVAppController::shouldLoadEmptyDocument() const { return !shouldPresentIntroduction(); }

bool MVAppController::shouldPresentIntroduction() const {
    // The choice of storage is offered only when there is a cloud account to choose and no choice
    // was made before.
    return MVIntroductionPageControllerWelcome::iCloudAccountAvailable() &&
           !MVSettings::boolForKey(MVSettingStorageOptionChosenKey);
}

void MVAppController::presentIntroductionViewControllerIfNecessary() {
    // With nothing to ask, both settings are stored as done, so an account that appears later does
    // not bring the introduction up. If there is something to ask, nothing is stored here and the
    // page is shown.
    if (MVSettings::boolForKey(MVSettingIntroductionCompletedKey)) return;
    if (shouldPresentIntroduction()) {
        presentIntroductionViewController();
        return;
    }
    MVSettings::setBool(true, MVSettingStorageOptionChosenKey);
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);
}

void MVAppController::presentIntroductionViewController() {
    // A page already made is shown and raised again instead of making a second one.
    if (!introduction_) {
        introductionView_ = new MVIntroductionViewController(view_);
        introductionView_->setIntroductionDelegate(this);
        introduction_ = introductionView_;
    }
    introductionView_->show();
    introductionView_->raise();
    introductionView_->activateWindow();
}

void MVAppController::introductionViewControllerDidChooseStorageOption(MVIntroductionViewController* introduction,
                                                                      bool cloud) {
    const QPointer<MVIntroductionViewController> page = introduction;
    std::weak_ptr<int> alive = alive_;
    // Closes the page whatever the answer, but loads the empty document only when the storage was
    // found. The handler may answer much later, so both the controller and the page are checked
    // first.
    auto finish = [this, alive, page](bool containerFound) {
        if (alive.expired()) return;
        if (page) page->dismiss();
        if (containerFound) loadEmptyDocument();
    };
    if (!cloud) {
        // Local storage needs no search and counts as found.
        finish(true);
        return;
    }
    if (storageOptionHandler_) {
        storageOptionHandler_(std::move(finish));
    } else {
        // With nobody to look for the cloud container the answer is no: the page closes and no
        // document is loaded.
        finish(false);
    }
}

void MVAppController::loadEmptyDocument(std::function<void(std::shared_ptr<MVDocumentInterface>)> completion) {
    const std::shared_ptr<MVDocumentControllerInterface> controller = MVDocumentControllerInterface::shared();
    if (!controller) {
        // The completion is told about failure with a null document, so a caller waiting for it
        // always goes on from here.
        if (completion) completion(nullptr);
        return;
    }
    // The screen's size in pixels at 72 pixels per inch.
    const QSize size = MVSettings::screenPixelSize();
    const QVariantMap preset{{MVDocumentControllerInterface::PresetWidthKey, size.width()},
                             {MVDocumentControllerInterface::PresetHeightKey, size.height()},
                             {MVDocumentControllerInterface::PresetResolutionKey, 72}};
    QPointer<MVAppController> self = this;
    controller->openUntitledDocument(
        preset, [self, completion = std::move(completion)](std::shared_ptr<MVDocumentInterface> document) {
            // The document is shown before the completion runs, so the completion can build on
            // that. If the controller is gone it is not shown, but the completion still receives
            // it.
            if (document && self) self->showDocument(document);
            if (completion) completion(document);
        });
}

// Opens the document stored at the last run, guarded by a setting that outlives a crash. The mark
// is set before the opening and cleared only when a document arrives. If an attempt fails or the
// program dies in it, the next start finds the mark, forgets the document and opens nothing; the
// start after that finds no bookmark at all.
void MVAppController::loadLastDocument() {
    const QString bookmark = MVSettings::objectForKey(MVSettingLastActiveDocumentKey).toString();
    if (bookmark.isEmpty()) return;
    const QUrl url = MVURLFromBookmarkString(bookmark);
    if (url.isEmpty()) return;
    if (MVSettings::boolForKey(MVSettingLastActiveDocumentBeingOpenedKey)) {
        // The last attempt to open it never finished: do not try again.
        resetLastActiveDocumentBookmark();
        return;
    }
    // Tested before the mark is set; otherwise a start without an opener would look like a failed
    // attempt and cost the bookmark.
    if (!documentOpener_) return;
    MVSettings::setBool(true, MVSettingLastActiveDocumentBeingOpenedKey);
    // The callback captures nothing, so the mark is cleared even if the controller has gone by
    // then.
    documentOpener_->openDocumentAtURL(url, true, [](std::shared_ptr<MVDocumentInterface> document) {
        if (document) MVSettings::setBool(false, MVSettingLastActiveDocumentBeingOpenedKey);
    });
}

void MVAppController::resetLastActiveDocumentBookmark() {
    // The mark goes together with the bookmark, so the next document stored starts with a clear
    // one.
    MVSettings::removeObjectForKey(MVSettingLastActiveDocumentKey);
    MVSettings::setBool(false, MVSettingLastActiveDocumentBeingOpenedKey);
}

QUrl MVAppController::imageURLFromSharedContainer() const {
    if (sharedContainerURL_.isEmpty()) return {};
    const QDir container(sharedContainerURL_.toLocalFile());
    // The folder is read unsorted, so with several images it is not settled which one is taken.
    // Hidden files and other types are passed over.
    for (const QString& name : container.entryList(QDir::Files, QDir::NoSort)) {
        if (isImageOrPSDFileName(name)) return QUrl::fromLocalFile(container.filePath(name));
    }
    return {};
}

void MVAppController::receiveImageFromSharedContainer() {
    const QUrl source = imageURLFromSharedContainer();
    if (source.isEmpty()) return;
    // A fresh folder for each import lets the copy keep its own file name without meeting an
    // earlier copy of the same name.
    const QUrl directory = KivDirectoryUtility::uniqueTemporarySubdirectory();
    const QUrl destination = QUrl::fromLocalFile(QDir(directory.toLocalFile()).filePath(source.fileName()));
    QPointer<MVAppController> self = this;
    MVCoordinatedFileManager::defaultManager()->copyFileAtURL(source, destination, [self, source, destination](const Error&) {
        // The copy's outcome is not examined: the importer reports a missing file.
        QFile::remove(source.toLocalFile());
        if (self && self->documentOpener_) self->documentOpener_->openDocumentAtURL(destination, false, nullptr);
    });
}

// --- Undo and redo -------------------------------------------------------------------------

void MVAppController::undoFromGesture() {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    if (!document) return;
    const std::shared_ptr<UndoManager> undoManager = document->undoManager();
    if (!undoManager) return;
    // A temporary manager gets the undo without further questions; the document's own needs an
    // available menu and a step to undo. Unlike the button, the gesture does nothing at the end of
    // the history.
    if (document->isUsingTempUndoManager() || (document->canShowMenu() && undoManager->canUndo()))
        undoManager->undo();
}

void MVAppController::redoFromGesture() { redoButtonTapped(); }

void MVAppController::undoButtonTapped() {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    if (!document) return;
    const std::shared_ptr<UndoManager> undoManager = document->undoManager();
    if (!undoManager) return;
    // While a temporary manager is in use the undo goes straight to it, and the history panel is
    // never offered.
    if (document->isUsingTempUndoManager()) {
        undoManager->undo();
    } else if (document->canShowMenu()) {
        if (undoManager->canUndo()) {
            undoManager->undo();
        } else {
            // With no step left the button opens the undo history instead.
            showUndoController();
        }
    }
}

void MVAppController::redoButtonTapped() {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    if (!document) return;
    const std::shared_ptr<UndoManager> undoManager = document->undoManager();
    if (undoManager && (document->isUsingTempUndoManager() || document->canShowMenu())) undoManager->redo();
}

void MVAppController::updateUndoButtons() {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    // Without a document, or with one that has no image, the manager is null and both buttons are
    // disabled. Each button is optional and tested on its own.
    const std::shared_ptr<UndoManager> undoManager = document && document->hasImage() ? document->undoManager() : nullptr;
    if (undoButton_) undoButton_->setEnabled(undoManager && undoManager->canUndo());
    if (redoButton_) redoButton_->setEnabled(undoManager && undoManager->canRedo());
}

void MVAppController::showUndoController() {
    if (undoHistoryPresenter_) undoHistoryPresenter_();
}

void MVAppController::updateDocumentRelatedViews() { updateUndoButtons(); }

QString MVAppController::updatePencilMode() {
    // The mode is switched before the panel is presented, so the presenter already meets the new
    // mode. The returned icon name belongs to that mode too: switching on gives "menuPencilMode2".
    pencilMode_ = !pencilMode_;
    presentPanelWithIdentifier(QStringLiteral("pencilMode"));
    return pencilMode_ ? QStringLiteral("menuPencilMode2") : QStringLiteral("menuPencilMode1");
}

void MVAppController::setPanelPresenter(const QString& identifier, std::function<void()> presenter) {
    // An empty presenter removes the entry, after which the identifier is ignored when it is asked
    // for.
    if (presenter)
        panelPresenters_[identifier] = std::move(presenter);
    else
        panelPresenters_.erase(identifier);
}

void MVAppController::settingDidChange(const QString& key) const {
    // A key without a handler is ignored, so any setting may be reported here.
    const auto found = settingHandlers_.find(key);
    if (found != settingHandlers_.end() && found->second) found->second();
}

void MVAppController::setSettingHandler(const QString& key, std::function<void()> handler) {
    // An empty handler takes the key out of the map, in the same way as for panel presenters.
    if (handler)
        settingHandlers_[key] = std::move(handler);
    else
        settingHandlers_.erase(key);
}

void MVAppController::presentPanelWithIdentifier(const QString& identifier) {
    const auto found = panelPresenters_.find(identifier);
    if (found != panelPresenters_.end() && found->second) found->second();
}

void MVAppController::willUndo(const Notification& notification) { willUndoOrRedo(notification, false); }
void MVAppController::willRedo(const Notification& notification) { willUndoOrRedo(notification, true); }

// Runs before the step and names it on the info bar, but only for the two managers of the active
// document. A tool's own steps need just the text. A step on the image is also announced to the
// document, and didUndoOrRedo closes it afterwards.
void MVAppController::willUndoOrRedo(const Notification& notification, bool redo) {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    const UndoManager* manager = notification.senderAs<UndoManager>();
    if (!document || !manager) return;
    const auto text = [&] {
        const std::optional<QString> title = redo ? redoTitle(*manager) : undoTitle(*manager);
        // A step without a title leaves "Undo " with a trailing blank, which the trim cuts to
        // "Undo".
        return (redo ? QStringLiteral("Redo %1") : QStringLiteral("Undo %1")).arg(title.value_or(QString())).trimmed();
    };
    const std::shared_ptr<UndoManager> toolManager = document->toolUndoManager();
    if (toolManager && toolManager.get() == manager) {
        showInfoBarWithText(text(), true);
        return;
    }
    const std::shared_ptr<UndoManager> imageManager = document->imageUndoManager();
    // Steps run while undo entries are being removed are passed over both here and in
    // didUndoOrRedo, so a document is not told of an end without a beginning.
    if (!imageManager || imageManager.get() != manager || isRemovingUndo(*manager)) return;
    const QString shown = text();  // read before the step's details are taken
    if (redo) {
        document->startRedo();
    } else {
        document->startUndo();
    }
    showInfoBarWithText(shown, true);
}

void MVAppController::didUndoOrRedo(const Notification& notification) {
    const auto controller = MVDocumentControllerInterface::shared();
    const auto document = controller ? controller->activeDocument() : nullptr;
    const UndoManager* manager = notification.senderAs<UndoManager>();
    if (!document || !manager) return;
    const std::shared_ptr<UndoManager> toolManager = document->toolUndoManager();
    // Tool steps were not announced to the document beforehand, so there is nothing to finish and
    // only the buttons change.
    if (toolManager && toolManager.get() == manager) {
        updateUndoButtons();
        return;
    }
    const std::shared_ptr<UndoManager> imageManager = document->imageUndoManager();
    if (!imageManager || imageManager.get() != manager) return;
    if (isRemovingUndo(*manager)) return;
    // Ends what startUndo or startRedo began in willUndoOrRedo.
    if (manager->isUndoing() || manager->isRedoing()) document->finishToUndoOrRedo();
    updateUndoButtons();
}

// A group closed while a step is undone (the redo a property change registers)
// is not the end of the step: the layers it selected are put back only once,
// when the whole step is done.
void MVAppController::didCloseUndoGroup(const Notification& notification) {
    const UndoManager* manager = notification.senderAs<UndoManager>();
    if (manager && (manager->isUndoing() || manager->isRedoing())) return;
    updateUndoButtons();
}

void MVAppController::documentResignedActive(const Notification& notification) {
    // The tool is deactivated first, while the document still has its canvas controller.
    if (const auto tools = KivPresetManager::sharedInstance()->toolsContainer()) tools->deactivateAnyTool();
    // The sender is the document that lost its place; the active one may already be another.
    if (MVDocumentInterface* document = notification.senderAs<MVDocumentInterface>()) {
        document->removeCanvasController();
        updateDocumentRelatedViews();
    }
}

void MVAppController::documentBecameActive(const Notification&) {
    // Resigning deactivated the tool, so a document that becomes active is given the default one.
    if (const auto tools = KivPresetManager::sharedInstance()->toolsContainer()) tools->setDefaultActiveTool();
    updateDocumentRelatedViews();
}

// --- Adjustments ------------------------------------------------------------------------------

void MVAppController::startQuickAdjustment(const std::shared_ptr<KivImage3>& image, const QString& className) {
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    // No image is treated like one that cannot be adjusted: an alert says so and nothing starts.
    if (!image || !edit.canQuickAdjust(*image)) {
        showInfoAlertWithTitle(QStringLiteral("Adjust Layer"), QStringLiteral("Cannot adjust this layer layer"));
        return;
    }
    (void)edit.startQuickAdjustment(image, className);
}

void MVAppController::addAdjustmentLayer(const std::shared_ptr<KivImage3>& image, const QString& className) {
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    // Unlike the other adjustment commands, a refusal here is silent.
    if (!image || !edit.canAddAdjustmentLayer(*image)) return;
    // The edit adds the layer as one step and starts editing it when it has a panel.
    (void)edit.addAdjustmentLayer(image, className);
}

void MVAppController::editAdjustmentLayer(const std::shared_ptr<KivImage3>& image) {
    // The layer existed before, so it is not marked as just added.
    startEditingAdjustmentLayer(image, false);
}

void MVAppController::startEditingAdjustmentLayer(const std::shared_ptr<KivImage3>& image, bool justAdded) {
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    if (!image || !edit.canEditAdjustmentLayer(*image)) {
        showInfoAlertWithTitle(QStringLiteral("Adjustment Layer"), QStringLiteral("Cannot start editing adjustment layer"));
        return;
    }
    (void)edit.startEditingActiveAdjustmentLayer(image, justAdded);
}

// --- Filters ----------------------------------------------------------------------------------

void MVAppController::startFilter(const std::shared_ptr<KivImage3>& image, const QString& className) {
    KivFilterEdit& edit = KivFilterEdit::shared();
    if (!image || !edit.canStartFilter(*image)) {
        showInfoAlertWithTitle(QStringLiteral("Filter"), QStringLiteral("Cannot apply filter on this layer"));
        return;
    }
    // The start may wait for an alert, and the image must not be kept alive by the wait. If it is
    // gone by then the filter is not started.
    const std::weak_ptr<KivImage3> weak = image;
    const auto start = [weak, className] {
        if (const auto shown = weak.lock()) (void)KivFilterEdit::shared().startFilter(shown, className, true);
    };
    const int kind = edit.progressAlertTypeBeforeStart(className);
    // Zero means the filter needs no alert and starts within this call; any other value is used as
    // the kind of alert to show.
    if (kind == 0) {
        start();
        return;
    }
    // Set before the alert is asked for, so endFilter recognises it as the filter's. The filter
    // itself is the alert's completion and starts only once the alert is up.
    progressAlertFromFilter_ = true;
    showProgressAlertWithTitle(QStringLiteral("Processing..."), QString(), KivProgressAlertKind(kind), {}, start);
}

void MVAppController::endFilter() {
    // Alerts of other origin, such as one around opening a file, are left alone. The hide clears
    // both marks, so a second call in a row does nothing.
    if (progressAlertFromNotificationActive_ || progressAlertFromFilter_) hideProgressAlert();
}

void MVAppController::activeToolDidChange(const Notification&) {
    // A tool change while no filter is running means the filter's alert has no more use. During a
    // running filter the alert stays.
    if (progressAlertFromFilter_ && !KivFilterEdit::shared().isFiltering()) endFilter();
}
