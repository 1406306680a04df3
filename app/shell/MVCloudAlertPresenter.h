#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>


class QWidget;

// The five alerts about cloud storage: the account became available, it was
// signed out, there is none, the user turned cloud storage off, and the
// account used before cannot be reached. The presenter only shows them and
// runs the caller's actions; the cloud controller decides.
//
// Any thread may ask: the alert is described on the asking thread and shown
// (by a presenter made as a shared object),
// on a later turn of the main queue, over the topmost window of the
// presenting view. Actions run on the main thread; an action without a block
// only closes the alert. With the presenting view gone nothing is shown.
class MVCloudAlertPresenter : public std::enable_shared_from_this<MVCloudAlertPresenter> {
public:
    using Action = std::function<void()>;

    // The style of an action, as the alert orders and marks its buttons.
    enum class ActionStyle { Default = 0, Cancel = 1 };
    struct AlertAction {
        QString title;
        ActionStyle style = ActionStyle::Default;
        Action handler;
    };
    struct AlertDescription {
        QString title;
        QString message;
        std::vector<AlertAction> actions;
    };

    static std::shared_ptr<MVCloudAlertPresenter> initWithPresentingViewController(QWidget* presentingViewController);
    explicit MVCloudAlertPresenter(QWidget* presentingViewController);

    QWidget* presentingViewController() const { return presentingViewController_; }

    void presentiCloudBecameAvailableAlert(Action useiCloud);
    void presentLoggedOutOfiCloudAlert();
    void presentNoiCloudAccountAvailableAlert();
    void presentUserTurnedOffiCloudAlert(Action keepFiles, Action deleteFilesActionHandler);
    void presentiCloudErrorAlert(Action continueUsingiCloud, Action useLocalStorageActionHandler);

    // Where the user turns cloud storage on: the program's Preferences.
    static QString iCloudSettingsPath();
    // What the user's machine is called in the alerts' texts.
    static QString deviceModel();

    // The alert shown last, while it is open; for tests.
    QMessageBox* presentedAlert() const { return presentedAlert_; }
    // The texts of the alerts described so far, oldest first ("title\nmessage").
    QStringList describedAlerts() const;

private:
    void present(AlertDescription description);

    QPointer<QWidget> presentingViewController_;
    QPointer<QMessageBox> presentedAlert_;
    QStringList described_;
};
