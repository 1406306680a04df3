#pragma once

#include "app/browser/cloud/MVCloudSyncFacility.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class MVAppController;
class MVAppDelegate;
class SerialQueue;

// Decides whether the user's documents live in local storage or in the
// "Documents" folder of the cloud container, and keeps that in step with the
// account (platform/UbiquityContainer; MVCloudSyncFacility says what the
// account is). It owns the storage setting, reacts to the sync facility's
// results, offers cloud storage when an account shows up for the first time,
// switches storage at the user's request and has every document moved
// between the two stores. It shows nothing itself: alerts go through the
// application controller's cloud alert presenter and progress alerts.
//
// The facility's results are handled on the thread that delivers them (the
// application delegate's cloud coordination queue); file changes run one at a
// time on the controller's own queue and report on the main queue.
class MVCloudController : public std::enable_shared_from_this<MVCloudController> {
public:
    // Names never moved into the cloud; they stay local and count as done.
    static const QString InboxName;          // "Inbox"
    static const QString UserResourcesName;  // "User Resources"
    // Older keys of the persistent values, read when the settings keys hold nothing.
    static const QString LegacyUseiCloudKey;                  // "CloudControllerUserDefaultsKeyiCloudSettingsUseiCloud"
    static const QString LegacyBecameAvailableAlertShownKey;  // "CloudControllerUserDefaultsKeyiCloudBecameAvailableAlertShown"
    static const QString LegacyTokenKey;                      // "CloudControllerUserDefaultsKeyiCloudToken"

    using CompletionHandler = std::function<void(bool containerFound)>;
    // Whether the documents could be closed.
    using PreparationCompletion = std::function<void(bool closed)>;
    using FileCompletion = std::function<void(bool success, const Error& error)>;
    using RenameCompletion = std::function<void(const QString& newFileName, const Error& error)>;

    // The one controller, made and configured on first use from any thread.
    static std::shared_ptr<MVCloudController> sharedController();
    // Forgets the shared controller; for tests.
    static void resetSharedController();

    // Puts cloud storage into the program: the delegate's start and checks;
    // the introduction's storage choice, the preferences' switch row and the
    // welcome page's account test. Removing takes them out again.
    static void installInDelegate(MVAppDelegate& delegate);
    static void installInApplication(MVAppController& app);
    static void removeFromApplication(MVAppDelegate& delegate, MVAppController& app);

    MVCloudController();
    ~MVCloudController();
    MVCloudController(const MVCloudController&) = delete;
    MVCloudController& operator=(const MVCloudController&) = delete;

    // --- Persistent values ---------------------------------------------------------------------
    bool iCloudSettingsUseiCloud() const;
    void setiCloudSettingsUseiCloud(bool use);
    bool iCloudBecameAvailableAlertShown() const;
    void setiCloudBecameAvailableAlertShown(bool shown);
    // The stored archive of the account's identity token; empty when none is stored.
    QByteArray iCloudToken() const;
    // Stores the archive; an empty one forgets the stored token (both keys).
    void setiCloudToken(const QByteArray& archive);

    bool iCloudEnabled() const { return iCloudSettingsUseiCloud(); }
    bool iCloudAccountAvailable() const;
    QUrl ubiquitousDocumentsURL() const;

    // --- Operations ------------------------------------------------------------------------------
    void startiCloudIfEnabled();
    bool checkiCloudAvailability();
    // Switches cloud storage on or off at the user's request (main thread).
    void enableiCloud(bool on);
    void setCompletionHandler(CompletionHandler handler);
    void userDidChangeiCloudSetting();
    bool verboseLogging() const { return verboseLogging_; }
    void setVerboseLogging(bool on);

    // --- The sync facility's results -----------------------------------------------------------
    void iCloudDidFinishInitializing(const QByteArray& token, const QUrl& container);
    void iCloudAvailabilityDidChange(bool available, const QByteArray& token, const QUrl& container);
    MVCloudSyncFacility& syncFacility() { return facility_; }

    // --- Moving documents ------------------------------------------------------------------------
    bool shouldMigrateLocalFilesToiCloud() const;
    void migrateLocalFilesToiCloud();
    void didMigrateFile(const QString& fileName);
    void fileMigrationDidEnd();
    // Copies every downloaded cloud document to local storage; the cloud keeps them.
    void migrateiCloudFilesToLocal(std::function<void()> completion);
    void queueFileAtURLToBeUploadedToURL(const QUrl& localURL, const QUrl& cloudURL, FileCompletion completion);
    void queueFileAtURLToBeDeleted(const QUrl& url, FileCompletion completion);
    void renameAndUploadFileAtURL(const QUrl& localURL, RenameCompletion completion);
    void queueFilesToBeCopiedToLocalDocumentsURL(const QList<QUrl>& cloudURLs, const QUrl& localDocumentsURL,
                                                 std::function<void()> completion);

    SerialQueue& fileAccessOperationQueue() { return *fileAccessOperationQueue_; }

    // --- State, for tests --------------------------------------------------------------------------
    bool iCloudTriggeredByUser() const { return iCloudTriggeredByUser_; }
    bool shouldShowiCloudAccessErrorAlert() const { return shouldShowiCloudAccessErrorAlert_; }
    bool shouldShowiCloudMigrationProgressAlert() const { return shouldShowiCloudMigrationProgressAlert_; }
    QStringList filesToMigrate() const;

    // Whether two files or folders hold the same: the same entries, each with the same bytes.
    static bool contentsEqualAtPath(const QString& path, const QString& andPath);

private:
    void configureiCloud();
    void startiCloud();
    void prepareForEnablingiCloud(bool on, PreparationCompletion completion);
    void doEnableiCloud(bool on);
    void checkiCloudAvailabilityResults(bool& available, QByteArray& token);
    void handleiCloudAvailability(bool available);
    void archiveiCloudToken(const QByteArray& token);
    void checkIfUserHasReloggedToiCloud(const QByteArray& token);
    void showiCloudAvailabilityErrorIfNecessary();
    void removeFileToMigrate(const QString& entry);
    bool readBool(const QString& key, const QString& legacyKey) const;

    MVCloudSyncFacility facility_;
    std::unique_ptr<SerialQueue> fileAccessOperationQueue_;
    std::atomic<bool> verboseLogging_{false};
    std::atomic<bool> iCloudTriggeredByUser_{false};
    std::atomic<bool> shouldShowiCloudAccessErrorAlert_{false};
    std::atomic<bool> shouldShowiCloudMigrationProgressAlert_{false};
    mutable std::mutex mutex_;
    CompletionHandler completionHandler_;
    QStringList filesToMigrate_;
};
