#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The cloud-document sync facility. The account is a folder that the user's
// own sync tool keeps in step with other machines (the setting
// MVSettingCloudFolderKey; while it is empty the container stays where
// platform/UbiquityContainer has it). The account is there while that folder exists and can be written
// to; its identity is the token UbiquityContainer keeps inside it. Each call
// reads the setting again, so pointing it at another folder is an account
// change. The results go to the callbacks on the calling thread.
class MVCloudSyncFacility {
public:
    using InitializedCallback = std::function<void(const QByteArray& token, const QUrl& container)>;
    using AvailabilityCallback = std::function<void(bool available, const QByteArray& token, const QUrl& container)>;

    void setInitializedCallback(InitializedCallback callback) { initialized_ = std::move(callback); }
    void setAvailabilityCallback(AvailabilityCallback callback) { availability_ = std::move(callback); }

    // Points the container at the folder of the setting.
    static void applyFolderSetting();
    // The account's token now; empty without an account.
    static QByteArray ubiquityIdentityToken();

    // Sets sync up for the container: with an account, reports the end of the
    // initialisation; without one, an availability result of no account.
    void setupiCloudDocumentSyncWithUbiquityContainer();
    // Checks now, reports the result and returns it.
    bool checkCloudAvailability();

    // The container's "Documents" folder; empty without an account.
    static QUrl ubiquitousDocumentsDirectoryURL();
    // When the cloud document of that file name in the "Documents" folder was
    // last changed; none when it cannot be told.
    static std::optional<QDateTime> modificationDateForFileName(const QString& fileName);
    // Where those dates come from; by default the files' own. Tests install
    // their own; an empty function restores the default.
    using ModificationDateReader = std::function<std::optional<QDateTime>(const QString& fileName)>;
    static void setModificationDateReader(ModificationDateReader reader);

    bool verboseLogging() const { return verboseLogging_; }
    void setVerboseLogging(bool on) { verboseLogging_ = on; }
    bool verboseAvailabilityLogging() const { return verboseAvailabilityLogging_; }
    void setVerboseAvailabilityLogging(bool on) { verboseAvailabilityLogging_ = on; }

private:
    void log(const char* what, bool available) const;

    InitializedCallback initialized_;
    AvailabilityCallback availability_;
    bool verboseLogging_ = false;
    bool verboseAvailabilityLogging_ = false;
};
