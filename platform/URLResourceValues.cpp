/*
 * Answers one question about a file URL at a time: the key picks which property is read from
 * QFileInfo or UbiquityContainer and returned as a QVariant. A URL that is not local, or a path
 * where nothing exists, fills the error. In other cases the call succeeds, and an invalid QVariant
 * means that the property has no value for this item. The list of package extensions is shared
 * state behind a mutex and decides which directories count as packages.
 */
#include "platform/URLResourceValues.h"

#include "platform/UbiquityContainer.h"

#include <QFileInfo>

#include <mutex>

// Keys are compared by their text, so a caller may pass an equal string of its own.
const QString URLResourceValues::IsRegularFileKey = QStringLiteral("NSURLIsRegularFileKey");
const QString URLResourceValues::IsDirectoryKey = QStringLiteral("NSURLIsDirectoryKey");
const QString URLResourceValues::IsPackageKey = QStringLiteral("NSURLIsPackageKey");
const QString URLResourceValues::FileSizeKey = QStringLiteral("NSURLFileSizeKey");
const QString URLResourceValues::ContentModificationDateKey = QStringLiteral("NSURLContentModificationDateKey");
const QString URLResourceValues::NameKey = QStringLiteral("NSURLNameKey");
const QString URLResourceValues::IsUbiquitousItemKey = QStringLiteral("NSURLIsUbiquitousItemKey");
const QString URLResourceValues::UbiquitousItemDownloadingStatusKey =
    QStringLiteral("NSURLUbiquitousItemDownloadingStatusKey");
const QString URLResourceValues::UbiquitousItemDownloadingErrorKey =
    QStringLiteral("NSURLUbiquitousItemDownloadingErrorKey");
const QString URLResourceValues::UbiquitousItemUploadingErrorKey =
    QStringLiteral("NSURLUbiquitousItemUploadingErrorKey");
const QString URLResourceValues::DownloadingStatusNotDownloaded =
    QStringLiteral("NSURLUbiquitousItemDownloadingStatusNotDownloaded");
const QString URLResourceValues::DownloadingStatusDownloaded =
    QStringLiteral("NSURLUbiquitousItemDownloadingStatusDownloaded");
const QString URLResourceValues::DownloadingStatusCurrent =
    QStringLiteral("NSURLUbiquitousItemDownloadingStatusCurrent");

namespace {

std::mutex extensionsMutex;
// Written without a dot, because it is compared with QFileInfo::suffix(), which gives the part
// after the last dot.
QStringList declaredPackageExtensions{QStringLiteral("morvessan")};

constexpr qint64 fileReadNoSuchFileError = 260;
constexpr qint64 fileReadUnsupportedSchemeError = 262;

}  // namespace

QStringList URLResourceValues::packageExtensions() {
    std::lock_guard<std::mutex> lock(extensionsMutex);
    // Returns a copy made under the lock, so the caller can go on using it while another thread
    // sets a new list.
    return declaredPackageExtensions;
}

void URLResourceValues::setPackageExtensions(const QStringList& extensions) {
    std::lock_guard<std::mutex> lock(extensionsMutex);
    declaredPackageExtensions = extensions;
}

bool URLResourceValues::getResourceValue(const QUrl& url, const QString& key, QVariant* value, Error* error) {
    // Cleared first, so that no earlier value is left in place when the call fails. `value` may be
    // null when the caller wants just the success or the error.
    if (value) *value = QVariant();
    if (!url.isLocalFile()) {
        return Error::fill(error, Error(QStringLiteral("NSCocoaErrorDomain"), fileReadUnsupportedSchemeError,
                                        {{Error::LocalizedDescriptionKey, QStringLiteral("Not a file URL.")}}));
    }
    const QFileInfo info(url.toLocalFile());
    // exists() follows symbolic links and is false for a link whose target is gone; the second
    // test lets such a link through as an item in its own right.
    if (!info.exists() && !info.isSymLink()) {
        return Error::fill(error, Error(QStringLiteral("NSCocoaErrorDomain"), fileReadNoSuchFileError,
                                        {{Error::LocalizedDescriptionKey, QStringLiteral("The file does not exist.")},
                                         {Error::FilePathKey, info.filePath()}}));
    }
    // isFile() and isDir() look at a link's target, so links are ruled out separately: a link to a
    // folder is reported neither as a directory nor as a regular file.
    const bool link = info.isSymLink();
    const bool directory = info.isDir() && !link;
    QVariant result;
    if (key == IsRegularFileKey) {
        result = info.isFile() && !link;
    } else if (key == IsDirectoryKey) {
        result = directory;
    } else if (key == IsPackageKey) {
        // A folder named "a.b.Morvessan" has the suffix "Morvessan" and, with the initial list, is
        // a package; a plain file of that name is not.
        result = directory && packageExtensions().contains(info.suffix(), Qt::CaseInsensitive);
    } else if (key == FileSizeKey) {
        // Directories and links get no size: the result stays invalid, though the call returns
        // true.
        if (info.isFile() && !link) result = static_cast<quint64>(info.size());
    } else if (key == ContentModificationDateKey) {
        result = info.lastModified();
    } else if (key == NameKey) {
        result = info.fileName();
    } else if (key == IsUbiquitousItemKey) {
        result = UbiquityContainer::isUbiquitousItem(url);
    } else if (key == UbiquitousItemDownloadingStatusKey) {
        // For an item outside the container the status stays invalid.
        if (UbiquityContainer::isUbiquitousItem(url)) result = DownloadingStatusCurrent;
    }
    // The local container never fails to download or upload: no error values.
    if (value) *value = result;
    // Reached for an unknown key as well, so callers have to check the value and not just the
    // return.
    return true;
}
