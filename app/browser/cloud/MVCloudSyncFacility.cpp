/*
 * Answers whether a cloud account is present, where its documents lie and when one was last
 * modified, with an empty identity token meaning no account. Token lookups first apply the folder
 * setting to the shared container, so a changed setting takes effect at the next check. Results go
 * to the two handlers, if set, on the calling thread before the method returns.
 */
#include "app/browser/cloud/MVCloudSyncFacility.h"

#include "app/shell/MVSettings.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <mutex>

namespace {

Q_LOGGING_CATEGORY(cloudSync, "morvessan.cloud.sync", QtWarningMsg)

std::mutex readerMutex;
// Shared by all facilities in the program, so a reader set once replaces the disk lookup for each
// of them.
MVCloudSyncFacility::ModificationDateReader dateReader;

}  // namespace

void MVCloudSyncFacility::setModificationDateReader(ModificationDateReader reader) {
    const std::lock_guard<std::mutex> lock(readerMutex);
    dateReader = std::move(reader);
}

void MVCloudSyncFacility::applyFolderSetting() {
    // Without a folder of its own the container stays where it is: the default one.
    const QString folder = MVSettings::objectForKey(MVSettingCloudFolderKey).toString();
    if (!folder.isEmpty()) UbiquityContainer::setContainerPath(folder);
}

QByteArray MVCloudSyncFacility::ubiquityIdentityToken() {
    applyFolderSetting();
    return UbiquityContainer::ubiquityIdentityToken();
}

void MVCloudSyncFacility::setupiCloudDocumentSyncWithUbiquityContainer() {
    const QByteArray token = ubiquityIdentityToken();
    log("set up", !token.isEmpty());
    // A missing account is reported through the availability handler; the initialized handler runs
    // only with a token.
    if (token.isEmpty()) {
        if (availability_) availability_(false, {}, {});
        return;
    }
    if (initialized_) initialized_(token, QUrl::fromLocalFile(UbiquityContainer::containerPath()));
}

bool MVCloudSyncFacility::checkCloudAvailability() {
    const QByteArray token = ubiquityIdentityToken();
    const bool available = !token.isEmpty();
    log("availability", available);
    if (availability_)
        availability_(available, token, available ? QUrl::fromLocalFile(UbiquityContainer::containerPath()) : QUrl());
    return available;
}

QUrl MVCloudSyncFacility::ubiquitousDocumentsDirectoryURL() {
    if (ubiquityIdentityToken().isEmpty()) return {};
    return QUrl::fromLocalFile(QDir(UbiquityContainer::containerPath()).filePath(QStringLiteral("Documents")));
}

std::optional<QDateTime> MVCloudSyncFacility::modificationDateForFileName(const QString& fileName) {
    // A slash would reach below the folder's direct children, so such names count as unknown.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/'))) return std::nullopt;
    {
        const std::lock_guard<std::mutex> lock(readerMutex);
        // The reader runs with the mutex held, so it must not call setModificationDateReader,
        // which would deadlock.
        if (dateReader) return dateReader(fileName);
    }
    // Uses the container path as last set; the folder setting is not applied again here.
    const QFileInfo info(QDir(UbiquityContainer::containerPath()).filePath(QStringLiteral("Documents/") + fileName));
    if (!info.exists()) return std::nullopt;
    const QDateTime date = info.lastModified();
    if (!date.isValid()) return std::nullopt;
    return date;
}

void MVCloudSyncFacility::log(const char* what, bool available) const {
    if (verboseLogging_ || verboseAvailabilityLogging_)
        qCDebug(cloudSync, "%s: %s", what, available ? "account available" : "no account");
}
