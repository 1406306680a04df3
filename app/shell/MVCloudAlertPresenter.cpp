/*
 * Turns five requests about cloud storage into message boxes. Each public present method fills an
 * AlertDescription with a title, a message and buttons and passes it to present(), which queues
 * the work on the main queue and returns before anything is shown. There the description becomes a
 * QMessageBox, and a click is matched to the caller's action by its button. The queued work holds
 * the presenter weakly, so its owner must keep it until that turn runs.
 */
#include "app/shell/MVCloudAlertPresenter.h"

#include "app/shell/MVAppController.h"
#include "platform/MainQueue.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>

#include <memory>

std::shared_ptr<MVCloudAlertPresenter> MVCloudAlertPresenter::initWithPresentingViewController(
    QWidget* presentingViewController) {
    // make_shared also sets up the weak reference present() relies on; a presenter not owned by a
    // shared_ptr has an empty one and shows nothing.
    return std::make_shared<MVCloudAlertPresenter>(presentingViewController);
}

MVCloudAlertPresenter::MVCloudAlertPresenter(QWidget* presentingViewController)
    : presentingViewController_(presentingViewController) {}

QString MVCloudAlertPresenter::iCloudSettingsPath() { return QStringLiteral("Help > Preferences > Storage"); }

QString MVCloudAlertPresenter::deviceModel() { return QStringLiteral("Computer"); }

void MVCloudAlertPresenter::presentiCloudBecameAvailableAlert(Action useiCloud) {
    present({QStringLiteral("Synced Folder is Available"),
             QStringLiteral("Automatically store your documents in the cloud to keep them up-to-date across all "
                            "your devices and the web."),
             {{QStringLiteral("Use Synced Folder"), ActionStyle::Default, std::move(useiCloud)},
              {QStringLiteral("Later"), ActionStyle::Cancel, {}}}});
}

void MVCloudAlertPresenter::presentLoggedOutOfiCloudAlert() {
    present({QStringLiteral("You're Not Using the Synced Folder"),
             QStringLiteral("Your documents were removed from this %1 but remain stored in the synced folder.").arg(deviceModel()),
             {{QStringLiteral("OK"), ActionStyle::Cancel, {}}}});
}

void MVCloudAlertPresenter::presentNoiCloudAccountAvailableAlert() {
    present({QStringLiteral("You're Not Using the Synced Folder"),
             QStringLiteral("You need to turn on the synced folder first to sync your Morvessan Pro documents (%1).")
                 .arg(iCloudSettingsPath()),
             {{QStringLiteral("OK"), ActionStyle::Cancel, {}}}});
}

void MVCloudAlertPresenter::presentUserTurnedOffiCloudAlert(Action keepFiles, Action deleteFilesActionHandler) {
    // The device name completes the titles, as in "Keep on My Computer". The third choice has no
    // handler, so neither of the caller's actions runs for it.
    present({QStringLiteral("You're Not Using the Synced Folder"),
             QStringLiteral("What would you like to do with the documents currently on this %1?").arg(deviceModel()),
             {{QStringLiteral("Keep on My %1").arg(deviceModel()), ActionStyle::Default, std::move(keepFiles)},
              {QStringLiteral("Delete from My %1").arg(deviceModel()), ActionStyle::Default,
               std::move(deleteFilesActionHandler)},
              {QStringLiteral("Continue Using Synced Folder"), ActionStyle::Cancel, {}}}});
}

void MVCloudAlertPresenter::presentiCloudErrorAlert(Action continueUsingiCloud, Action useLocalStorageActionHandler) {
    // Here the cancel button does carry a handler, so pressing Escape runs continueUsingiCloud
    // just as a click on it does.
    present({QStringLiteral("Synced Folder Error"),
             QStringLiteral("Failed to access the synced folder previously used to store documents. Turn on the "
                            "synced folder to access those documents."),
             {{QStringLiteral("Continue Using Synced Folder"), ActionStyle::Cancel, std::move(continueUsingiCloud)},
              {QStringLiteral("Use Local Storage"), ActionStyle::Default, std::move(useLocalStorageActionHandler)}}});
}

QStringList MVCloudAlertPresenter::describedAlerts() const { return described_; }

void MVCloudAlertPresenter::present(AlertDescription description) {
    // Presenter and view may both be destroyed before the queued block runs; neither is kept alive
    // by it.
    const QPointer<QWidget> presenting = presentingViewController_;
    const std::weak_ptr<MVCloudAlertPresenter> weakSelf = weak_from_this();
    MainQueue::shared().async([weakSelf, presenting, description = std::move(description)] {
        const auto self = weakSelf.lock();
        if (!self || !presenting) return;
        // Recorded after the check above, so a request dropped for want of a presenter or view is
        // not listed.
        self->described_.append(description.title + QLatin1Char('\n') + description.message);
        const MVAppController* app = MVAppController::sharedInstance();
        // When the presenting view shares the main view's window, the alert goes over whatever is
        // presented topmost there. With no controller, no main view or a different window, it goes
        // over the presenting view's own window.
        QWidget* over = app && app->view() && app->view()->window() == presenting->window()
                            ? app->topmostPresentedViewController()
                            : presenting->window();
        auto* alert = new QMessageBox(QMessageBox::NoIcon, description.title, description.message,
                                      QMessageBox::NoButton, over);
        alert->setObjectName(QStringLiteral("MVCloudAlert"));
        // Closing deletes the alert, which also clears the QPointer presentedAlert_.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::NonModal);
        auto handlers = std::make_shared<std::vector<std::pair<QAbstractButton*, Action>>>();
        for (const AlertAction& action : description.actions) {
            QAbstractButton* button =
                alert->addButton(action.title, action.style == ActionStyle::Cancel ? QMessageBox::RejectRole
                                                                                   : QMessageBox::AcceptRole);
            if (action.style == ActionStyle::Cancel) alert->setEscapeButton(button);
            handlers->emplace_back(button, action.handler);
        }
        // The connection shares ownership of the handlers, so a click still works after the
        // presenter is gone. Empty handlers are skipped, since calling an empty std::function
        // throws.
        QObject::connect(alert, &QMessageBox::buttonClicked, alert, [handlers](QAbstractButton* clicked) {
            for (const auto& [button, handler] : *handlers)
                if (button == clicked && handler) handler();
        });
        // A newer alert replaces an older one here without closing it.
        self->presentedAlert_ = alert;
        alert->open();
    });
}
