/*
 * Runs the switch of document storage between local files and the synced folder, and keeps the
 * stored setting and account token in step with what the sync facility reports. The facility's two
 * callbacks drive it: finished initialization turns the setting on and asks for an availability
 * check, and an availability result is corrected, archived and then acted on, by a migration or by
 * an alert. A switch made by the user goes through `enableiCloud`, which closes the open documents
 * before `doEnableiCloud` touches a setting. Callbacks hold the controller weakly, so one that
 * arrives after its end does nothing.
 */
#include "app/browser/cloud/MVCloudController.h"

#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/cloud/MVPrefCloudFolderCell.h"
#include "app/browser/cloud/MVPrefICloudSwitchCell.h"
#include "app/documents/MVDocumentController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVAppDelegate.h"
#include "app/shell/MVCloudAlertPresenter.h"
#include "app/shell/MVIntroductionPageControllerWelcome.h"
#include "app/shell/MVPreferencesViewController.h"
#include "app/shell/MVSettings.h"
#include "foundation/KivDirectoryUtility.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"

#include <QLoggingCategory>

namespace {

// Debug messages are below the warning threshold, so they appear only when the logging rules
// enable this category as well as `verboseLogging_` being on.
Q_LOGGING_CATEGORY(cloudController, "morvessan.cloud.controller", QtWarningMsg)

std::mutex sharedMutex;
// Guarded by `sharedMutex`; null until the first `sharedController` call and again after a reset.
std::shared_ptr<MVCloudController> sharedInstance;

// Used here for the legacy keys alone; the current values go through `MVSettings`.
std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standardUserDefaults(); }

}  // namespace

const QString MVCloudController::InboxName = QStringLiteral("Inbox");
const QString MVCloudController::UserResourcesName = QStringLiteral("User Resources");
// The legacy keys are read as a fallback and removed here, but not written.
const QString MVCloudController::LegacyUseiCloudKey =
    QStringLiteral("CloudControllerUserDefaultsKeyiCloudSettingsUseiCloud");
const QString MVCloudController::LegacyBecameAvailableAlertShownKey =
    QStringLiteral("CloudControllerUserDefaultsKeyiCloudBecameAvailableAlertShown");
const QString MVCloudController::LegacyTokenKey = QStringLiteral("CloudControllerUserDefaultsKeyiCloudToken");

// Configuration happens here and not in the constructor because `weak_from_this` yields a usable
// pointer only once a `shared_ptr` owns the object. It runs under the lock, so `configureiCloud`
// must not call back into `sharedController`: the mutex is not recursive and would deadlock.
std::shared_ptr<MVCloudController> MVCloudController::sharedController() {
    const std::lock_guard<std::mutex> lock(sharedMutex);
    if (!sharedInstance) {
        sharedInstance = std::make_shared<MVCloudController>();
        sharedInstance->configureiCloud();
    }
    return sharedInstance;
}

void MVCloudController::resetSharedController() {
    // Declared outside the locked block so that the last reference is released after the mutex.
    // Whatever the destruction sets off can then call `sharedController` without blocking on
    // itself.
    std::shared_ptr<MVCloudController> dropped;
    {
        const std::lock_guard<std::mutex> lock(sharedMutex);
        dropped = std::move(sharedInstance);
    }
}

void MVCloudController::installInDelegate(MVAppDelegate& delegate) {
    // Documents are looked for in the synced folder of the setting from the start.
    MVCloudSyncFacility::applyFolderSetting();
    // The handlers capture no controller but look it up when they run, so after a reset they reach
    // the new instance.
    delegate.setCloudStorageHandlers([] { sharedController()->startiCloudIfEnabled(); },
                                     [] { (void)sharedController()->checkiCloudAvailability(); });
}

void MVCloudController::installInApplication(MVAppController& app) {
    app.setStorageOptionHandler([](std::function<void(bool)> completion) {
        const auto cloud = sharedController();
        // The completion has to be stored before the switch begins, because the last step of
        // `startiCloud` takes it from the controller; `enableiCloud` has no parameter for it.
        cloud->setCompletionHandler(std::move(completion));
        cloud->enableiCloud(true);
    });
    MVPreferencesViewController::setStorageCellsMaker([] {
        return std::vector<QWidget*>{new MVPrefICloudSwitchCell(QStringLiteral("Use Synced Folder")),
                                     new MVPrefCloudFolderCell(QStringLiteral("Synced folder"))};
    });
    MVIntroductionPageControllerWelcome::setCloudAccountCheck([] { return sharedController()->iCloudAccountAvailable(); });
}

// Undoes both install functions by putting empty handlers in place. The shared controller itself
// lives on until `resetSharedController`.
void MVCloudController::removeFromApplication(MVAppDelegate& delegate, MVAppController& app) {
    delegate.setCloudStorageHandlers({}, {});
    app.setStorageOptionHandler({});
    MVPreferencesViewController::setStorageCellsMaker({});
    MVIntroductionPageControllerWelcome::setCloudAccountCheck({});
}

MVCloudController::MVCloudController()
    : fileAccessOperationQueue_(std::make_unique<SerialQueue>(KivDirectoryUtility::bundleIdentifier() +
                                                              QStringLiteral(".iCloud.fileAccessOperationQueue"))) {}

// Defined where `SerialQueue` is a complete type, which the `unique_ptr` member needs to delete
// it.
MVCloudController::~MVCloudController() = default;

// --- Persistent values -------------------------------------------------------------------------------

bool MVCloudController::readBool(const QString& key, const QString& legacyKey) const {
    // A true under the current key settles the answer and drops the legacy entry. Otherwise the
    // legacy entry decides, and it is left in place.
    if (MVSettings::boolForKey(key)) {
        defaults()->removeObjectForKey(legacyKey);
        return true;
    }
    return defaults()->boolForKey(legacyKey);
}

bool MVCloudController::iCloudSettingsUseiCloud() const {
    return readBool(MVSettingStorageOptionUseiCloudKey, LegacyUseiCloudKey);
}

void MVCloudController::setiCloudSettingsUseiCloud(bool use) { MVSettings::setBool(use, MVSettingStorageOptionUseiCloudKey); }

bool MVCloudController::iCloudBecameAvailableAlertShown() const {
    return readBool(MVSettingStorageOptioniCloudAvailableAlertPresentedKey, LegacyBecameAvailableAlertShownKey);
}

void MVCloudController::setiCloudBecameAvailableAlertShown(bool shown) {
    MVSettings::setBool(shown, MVSettingStorageOptioniCloudAvailableAlertPresentedKey);
}

QByteArray MVCloudController::iCloudToken() const {
    // The token is kept as Base64 text. A missing value decodes to an empty array, which sends the
    // read on to the legacy key; a value found here makes the legacy one obsolete and removes it.
    const QByteArray stored = QByteArray::fromBase64(MVSettings::objectForKey(MVSettingUbiquityIdentityTokenKey).toString().toLatin1());
    if (!stored.isEmpty()) {
        defaults()->removeObjectForKey(LegacyTokenKey);
        return stored;
    }
    return QByteArray::fromBase64(defaults()->stringForKey(LegacyTokenKey).toLatin1());
}

void MVCloudController::setiCloudToken(const QByteArray& archive) {
    // An empty token means no account. Both keys are cleared, since a legacy value left behind
    // would be returned by the next `iCloudToken` call as if the account were still there.
    if (archive.isEmpty()) {
        MVSettings::setObject(QVariant(), MVSettingUbiquityIdentityTokenKey);
        defaults()->removeObjectForKey(LegacyTokenKey);
        return;
    }
    MVSettings::setObject(QString::fromLatin1(archive.toBase64()), MVSettingUbiquityIdentityTokenKey);
}

// Asks the facility for its present token rather than reading the archived one, which may belong
// to an account that has since gone.
bool MVCloudController::iCloudAccountAvailable() const { return !MVCloudSyncFacility::ubiquityIdentityToken().isEmpty(); }

// The facility's folder, which follows the setting; the documents query's may
// still name the folder of an account the user has left.
QUrl MVCloudController::ubiquitousDocumentsURL() const { return MVCloudSyncFacility::ubiquitousDocumentsDirectoryURL(); }

// --- Configuration and start ---------------------------------------------------------------------------

void MVCloudController::configureiCloud() {
    // The facility is a member and keeps these callbacks; a strong pointer in them would make the
    // controller own itself and never be destroyed.
    const std::weak_ptr<MVCloudController> weak = weak_from_this();
    facility_.setInitializedCallback([weak](const QByteArray& token, const QUrl& container) {
        if (const auto self = weak.lock()) self->iCloudDidFinishInitializing(token, container);
    });
    facility_.setAvailabilityCallback([weak](bool available, const QByteArray& token, const QUrl& container) {
        if (const auto self = weak.lock()) self->iCloudAvailabilityDidChange(available, token, container);
    });
    facility_.setVerboseLogging(true);
    facility_.setVerboseAvailabilityLogging(true);
    verboseLogging_ = true;
}

void MVCloudController::setVerboseLogging(bool on) {
    verboseLogging_ = on;
    if (!on) {
        facility_.setVerboseLogging(false);
        facility_.setVerboseAvailabilityLogging(false);
    }
}

void MVCloudController::startiCloudIfEnabled() {
    if (iCloudSettingsUseiCloud()) startiCloud();
}

bool MVCloudController::checkiCloudAvailability() { return facility_.checkCloudAvailability(); }

void MVCloudController::setCompletionHandler(CompletionHandler handler) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // There is room for one handler: a new one replaces a handler not yet taken, which is then not
    // called.
    completionHandler_ = std::move(handler);
}

void MVCloudController::startiCloud() {
    facility_.setupiCloudDocumentSyncWithUbiquityContainer();
    // The documents query runs on the main thread. It is started only while the
    // folder is there: it would otherwise make a folder the user took away
    // (or a sync drive not mounted) appear again, empty.
    const std::weak_ptr<MVCloudController> weak = weak_from_this();
    MainQueue::shared().async([weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Ends both branches below, so a waiting completion hears true when the query delivers a
        // folder URL and false when there is no account and the URL is empty.
        const auto finish = [weak](const QUrl& containerURL) {
            const auto self = weak.lock();
            if (!self) return;
            CompletionHandler handler;
            {
                const std::lock_guard<std::mutex> lock(self->mutex_);
                // Taken out under the lock but called after it, so the handler may itself call
                // `setCompletionHandler`. The explicit null matters because a moved-from
                // `std::function` has an unspecified value; with it, one handler runs at most
                // once.
                handler = std::move(self->completionHandler_);
                self->completionHandler_ = nullptr;
            }
            if (handler) handler(!containerURL.isEmpty());
        };
        if (self->iCloudAccountAvailable()) {
            MVCloudDocumentsController::sharedController()->startInBackground(finish);
        } else {
            finish(QUrl());
        }
    });
}

// Belongs to every switch of storage: the document remembered from the former storage must not
// remain the last active one.
void MVCloudController::userDidChangeiCloudSetting() { MVSettings::setObject(QVariant(), MVSettingLastActiveDocumentKey); }

// --- The facility's results ----------------------------------------------------------------------------

void MVCloudController::iCloudDidFinishInitializing(const QByteArray& token, const QUrl&) {
    // Cloud storage is on before the token is stored, so that the account it
    // was just turned on for is not offered as a new one.
    setiCloudSettingsUseiCloud(true);
    archiveiCloudToken(token);
    // Checked after archiving, so that the result finds this token already stored and does not
    // take the same account for a new or different one.
    facility_.checkCloudAvailability();
}

void MVCloudController::iCloudAvailabilityDidChange(bool available, const QByteArray& token, const QUrl&) {
    // The order matters. The correction comes first so that archiving and handling work from the
    // same account state, and the error alert comes last because the correction only raises its
    // flag.
    QByteArray corrected = token;
    checkiCloudAvailabilityResults(available, corrected);
    archiveiCloudToken(corrected);
    handleiCloudAvailability(available);
    showiCloudAvailabilityErrorIfNecessary();
}

void MVCloudController::checkiCloudAvailabilityResults(bool& available, QByteArray& token) {
    if (!iCloudSettingsUseiCloud()) return;
    const QByteArray system = MVCloudSyncFacility::ubiquityIdentityToken();
    // The two agree when a system token exists exactly if the account was reported available.
    // Reported available with an empty system token compares true with false, so the result
    // becomes unavailable with an empty token and the error alert is requested.
    if (system.isEmpty() == !available) return;
    available = !system.isEmpty();
    token = system;
    shouldShowiCloudAccessErrorAlert_ = true;
}

void MVCloudController::handleiCloudAvailability(bool available) {
    const bool useiCloud = iCloudSettingsUseiCloud();
    if (verboseLogging_)
        qCDebug(cloudController, "account %s, cloud storage %s", available ? "available" : "missing",
                useiCloud ? "on" : "off");
    // The setting is read once above, so the branches below judge the same value even though one
    // of them changes it.
    if (available && useiCloud) {
        migrateLocalFilesToiCloud();
        return;
    }
    // An account with cloud storage off needs nothing here; the offer to turn it on was made while
    // its token was archived.
    if (available) return;
    const MVAppController* app = MVAppController::sharedInstance();
    const auto presenter = app ? app->cloudAlertPresenter() : nullptr;
    if (useiCloud) {
        // At launch, before the main view is there, the signed-out account is left for a later check.
        if (!presenter) return;
        presenter->presentLoggedOutOfiCloudAlert();
        setiCloudSettingsUseiCloud(false);
        // Cleared so that the next account to appear is offered again;
        // `checkIfUserHasReloggedToiCloud` makes no offer while this is set.
        setiCloudBecameAvailableAlertShown(false);
        userDidChangeiCloudSetting();
        return;
    }
    // The exchange uses up the user's request, so later routine checks that find no account show
    // no alert. It is evaluated first, which clears the request even without a presenter.
    if (iCloudTriggeredByUser_.exchange(false) && presenter) presenter->presentNoiCloudAccountAvailableAlert();
    setiCloudBecameAvailableAlertShown(false);
}

void MVCloudController::archiveiCloudToken(const QByteArray& token) {
    if (token.isEmpty()) {
        setiCloudToken({});
        return;
    }
    // Must run before the new token is stored: it recognizes a new account by the stored token
    // still being empty.
    checkIfUserHasReloggedToiCloud(token);
    const QByteArray stored = iCloudToken();
    setiCloudToken(token);
    // A first token (nothing stored) and an unchanged one end here; only a change from one account
    // to another goes on to restart the query.
    if (stored.isEmpty() || stored == token) return;
    // Another account: the documents list follows its folder.
    MainQueue::shared().async([] {
        const auto query = MVCloudDocumentsController::sharedController();
        // A query that has not finished its first gathering is left alone, so this does not start
        // one that was never wanted.
        if (query->hasMetadataQueryFinishedInitialResultGathering()) query->startInBackground({});
    });
}

void MVCloudController::checkIfUserHasReloggedToiCloud(const QByteArray& token) {
    // Only the step from no stored token to a token counts as a new account.
    if (!iCloudToken().isEmpty() || token.isEmpty()) return;
    // The offer is made once, and not before the introduction is completed.
    if (iCloudBecameAvailableAlertShown() || !MVSettings::boolForKey(MVSettingIntroductionCompletedKey)) return;
    // Offering cloud storage while it is on (the user has just turned it on)
    // would ask again for what was chosen.
    if (iCloudSettingsUseiCloud()) {
        // Counts as shown, so turning cloud storage off later does not bring the offer for this
        // account.
        setiCloudBecameAvailableAlertShown(true);
        return;
    }
    const MVAppController* app = MVAppController::sharedInstance();
    if (const auto presenter = app ? app->cloudAlertPresenter() : nullptr) {
        const std::weak_ptr<MVCloudController> weak = weak_from_this();
        presenter->presentiCloudBecameAvailableAlert([weak] {
            if (const auto self = weak.lock()) self->enableiCloud(true);
        });
    }
    // Set without waiting for the user's answer, so that another check in the meantime does not
    // ask a second time.
    setiCloudBecameAvailableAlertShown(true);
}

void MVCloudController::showiCloudAvailabilityErrorIfNecessary() {
    const MVAppController* app = MVAppController::sharedInstance();
    const auto presenter = app ? app->cloudAlertPresenter() : nullptr;
    // The presenter is tested first, so without one the flag stays raised and the alert is kept
    // for a later availability result.
    if (!presenter || !shouldShowiCloudAccessErrorAlert_.exchange(false)) return;
    const std::weak_ptr<MVCloudController> weak = weak_from_this();
    presenter->presentiCloudErrorAlert(
        [weak] {
            // Trying again takes the whole route of a user's switch, including the closing of
            // documents.
            if (const auto self = weak.lock()) self->enableiCloud(true);
        },
        [weak] {
            if (const auto self = weak.lock()) self->setiCloudSettingsUseiCloud(false);
        });
}

// --- Switching storage -----------------------------------------------------------------------------------

void MVCloudController::enableiCloud(bool on) {
    const std::weak_ptr<MVCloudController> weak = weak_from_this();
    // Both directions close the documents first. If one stays open the switch ends here, before
    // any setting has changed.
    prepareForEnablingiCloud(on, [weak, on](bool closed) {
        const auto self = weak.lock();
        if (self && closed) self->doEnableiCloud(on);
    });
}

void MVCloudController::prepareForEnablingiCloud(bool, PreparationCompletion completion) {
    const auto documents = MVDocumentController::sharedDocumentController();
    // With nothing open the completion runs before this call returns; otherwise it runs once
    // closing has ended.
    if (documents->documents().empty()) {
        completion(true);
        return;
    }
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        documents->closeAllDocuments([completion](bool closed) { completion(closed); });
        return;
    }
    // Closing starts from the alert's own completion, so the progress is on screen before the
    // first document closes.
    app->showProgressAlertWithTitle(
        QStringLiteral("Closing documents..."), QString(), KivProgressAlertKind::Activity, {}, [documents, completion] {
            documents->closeAllDocuments([completion](bool closed) {
                // Looked up again rather than captured, since the app controller may have gone
                // while the documents were closing.
                MVAppController* app = MVAppController::sharedInstance();
                if (!app) {
                    completion(closed);
                    return;
                }
                // The error is shown only after the progress alert is hidden, so the hiding cannot
                // take the error away with it.
                app->hideProgressAlert([closed, completion] {
                    MVAppController* app = MVAppController::sharedInstance();
                    if (!closed && app)
                        app->showProgressAlertWithTitle(
                            QStringLiteral("Document Error"),
                            QStringLiteral("Failed to close all documents. Make sure all documents are closed "
                                           "before changing synced folder settings."),
                            KivProgressAlertKind::Information, {});
                    // Told in both cases, and without waiting for the error alert to be dismissed.
                    completion(closed);
                });
            });
        });
}

void MVCloudController::doEnableiCloud(bool on) {
    // Records that a choice was made, whichever way it goes and before the alert for turning off
    // is answered.
    MVSettings::setBool(true, MVSettingStorageOptionChosenKey);
    MVAppController* app = MVAppController::sharedInstance();
    if (on) {
        // Lets `handleiCloudAvailability` tell a request of the user from a routine check, and so
        // report a missing account.
        iCloudTriggeredByUser_ = true;
        // The move is tracked before the facility starts: here its results can
        // come back before start returns, and the move they begin must count.
        if (shouldMigrateLocalFilesToiCloud()) {
            // Raised at once, while the alert itself is only queued for the main thread.
            shouldShowiCloudMigrationProgressAlert_ = true;
            MainQueue::shared().async([] {
                if (MVAppController* app = MVAppController::sharedInstance())
                    app->showProgressAlertWithTitle(QStringLiteral("Moving files to the synced folder..."), QString(),
                                                    KivProgressAlertKind::Activity, {});
            });
        }
        // The setting is not turned on here but in `iCloudDidFinishInitializing`, so it stays as
        // it was until the facility reports back.
        startiCloud();
        userDidChangeiCloudSetting();
        return;
    }
    const auto presenter = app ? app->cloudAlertPresenter() : nullptr;
    // Turning off needs the user's decision about the files, so without a presenter the setting
    // stays as it is.
    if (!presenter) return;
    const std::weak_ptr<MVCloudController> weak = weak_from_this();
    presenter->presentUserTurnedOffiCloudAlert(
        [weak] {
            const auto self = weak.lock();
            if (!self) return;
            // Off before the move begins, so an availability result arriving meanwhile does not
            // start a migration in the other direction.
            self->setiCloudSettingsUseiCloud(false);
            MVAppController* app = MVAppController::sharedInstance();
            // Runs as the completion of the progress alert, or directly when there is no app
            // controller, and hides the alert once the move has ended.
            const auto copy = [weak] {
                if (const auto self = weak.lock())
                    self->migrateiCloudFilesToLocal([] {
                        if (MVAppController* app = MVAppController::sharedInstance()) app->hideProgressAlert();
                    });
            };
            if (app) {
                app->showProgressAlertWithTitle(QStringLiteral("Moving files to local storage..."), QString(),
                                                KivProgressAlertKind::Activity, {}, copy);
            } else {
                copy();
            }
            // Does not wait for the move to finish.
            self->userDidChangeiCloudSetting();
        },
        [weak] {
            const auto self = weak.lock();
            if (!self) return;
            // This answer only changes the setting; no files are moved.
            self->setiCloudSettingsUseiCloud(false);
            self->userDidChangeiCloudSetting();
        });
}
