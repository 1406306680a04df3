/*
 * Chooses between the cloud and the local documents folder and builds unused file URLs in the
 * chosen one. The choice is worked out again on each call, so a changed setting takes effect at
 * once. Naming a document combines that folder with the extension and package flag of its file
 * type.
 */
#include "app/documents/MVDirectoryCoordinator.h"

#include "app/documents/MVFileFormat.h"
#include "app/shell/MVSettings.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/NSFileManagerDirectory.h"
#include "foundation/NSURLUnique.h"
#include "platform/UbiquityContainer.h"

#include <QDir>

std::shared_ptr<MVDirectoryCoordinator> MVDirectoryCoordinator::sharedCoordinator() {
    static const auto coordinator = std::make_shared<MVDirectoryCoordinator>();
    return coordinator;
}

bool MVDirectoryCoordinator::isiCloudAvailable() const {
    // The setting is tested first, so the container is not asked for while the user has cloud
    // storage off.
    return MVSettings::boolForKey(MVSettingStorageOptionUseiCloudKey) && !UbiquityContainer::containerURL().isEmpty();
}

QUrl MVDirectoryCoordinator::iCloudDocumentsURL() {
    const QUrl container = UbiquityContainer::containerURL();
    // Without this test an empty container path would yield the relative path "Documents".
    if (container.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir(container.toLocalFile()).filePath(QStringLiteral("Documents")));
}

QUrl MVDirectoryCoordinator::currentDocumentsDirectory() const {
    const QUrl directory = isiCloudAvailable() ? iCloudDocumentsURL() : KivDirectoryUtility::localDocumentsDirectory();
    if (directory.isEmpty()) return {};
    return createDirectoryAtURL(directory);
}

QUrl MVDirectoryCoordinator::uniqueDocumentURL(const QString& name, const QString& withFileType) const {
    // An empty parent URL stands for the current documents folder.
    return uniqueDocumentURL(name, QUrl(), withFileType);
}

QUrl MVDirectoryCoordinator::uniqueDocumentURL(const QString& name, const QUrl& parentDirectory,
                                               const QString& withFileType) const {
    const QString extension = MVFileFormat::extensionForUTI(withFileType);
    const bool package = MVFileFormat::isFilePackage(withFileType);
    const QUrl directory = parentDirectory.isEmpty() ? currentDocumentsDirectory() : parentDirectory;
    return uniqueFileURL(name, extension, directory, package, isiCloudAvailable());
}
