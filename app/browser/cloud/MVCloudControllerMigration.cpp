// Moving documents between local storage and the cloud folder.

#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/cloud/MVCloudController.h"
#include "app/shell/MVAppController.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSURLFilename.h"
#include "foundation/NSURLUnique.h"
#include "platform/ItemMove.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString cocoaDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 fileWriteUnknownError = 512;

// Cleaning drops a trailing slash, so "/a/Docs/" becomes "/a/Docs"; the slash counting and the
// matching of listed paths further down rely on this single form. A URL that is no local file
// gives an empty string.
QString pathOf(const QUrl& url) { return QDir::cleanPath(url.toLocalFile()); }

// Hidden and system entries are included, so a difference in them counts when folders are
// compared. "." and ".." must stay out, or the recursive comparison would never end. Sorting by
// name lets two lists be compared directly. A missing folder gives an empty list.
QStringList entriesOf(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

bool isHidden(const QString& name) { return name.startsWith(QLatin1Char('.')); }

// Copies a file or folder; a copy that fails or is cut short leaves nothing in view.
Error copyItem(const QUrl& url, const QUrl& destination) {
    QString reason;
    if (ItemMove::copyItem(pathOf(url), pathOf(destination), &reason)) return Error();
    return Error(cocoaDomain, fileWriteUnknownError,
                 {{Error::LocalizedDescriptionKey, QStringLiteral("The item could not be copied: %1.").arg(reason)},
                  {Error::FilePathKey, pathOf(url)}});
}

bool isDirectoryURL(const QUrl& url) { return QFileInfo(pathOf(url)).isDir(); }

}  // namespace

// Recurses through folders and compares files by size, then by bytes. A missing item or a file
// that cannot be opened gives false, which makes the migration keep both copies instead of
// deleting the local one.
bool MVCloudController::contentsEqualAtPath(const QString& path, const QString& andPath) {
    const QFileInfo one(path);
    const QFileInfo other(andPath);
    if (!one.exists() || !other.exists() || one.isDir() != other.isDir()) return false;
    if (one.isDir()) {
        const QStringList names = entriesOf(path);
        if (names != entriesOf(andPath)) return false;
        for (const QString& name : names)
            if (!contentsEqualAtPath(QDir(path).filePath(name), QDir(andPath).filePath(name))) return false;
        return true;
    }
    if (one.size() != other.size()) return false;
    QFile a(path);
    QFile b(andPath);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
    constexpr qint64 chunk = 1 << 16;
    // Chunks of 65536 bytes keep memory use flat for large documents: 150000 bytes take three
    // rounds of 65536, 65536 and 18928. Two empty files skip the loop and count as equal.
    while (!a.atEnd()) {
        if (a.read(chunk) != b.read(chunk)) return false;
    }
    // Catches a second file that grew after the sizes were compared.
    return b.atEnd();
}

QStringList MVCloudController::filesToMigrate() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return filesToMigrate_;
}

void MVCloudController::removeFileToMigrate(const QString& entry) {
    const std::lock_guard<std::mutex> lock(mutex_);
    filesToMigrate_.removeOne(entry);
}

bool MVCloudController::shouldMigrateLocalFilesToiCloud() const {
    bool found = false;
    for (const QString& name : entriesOf(pathOf(KivDirectoryUtility::localDocumentsDirectory()))) {
        // A folder with nothing but "Inbox" and a lock file therefore gives false.
        if (name == InboxName || name == UserResourcesName || isHidden(name)) continue;
        found = true;
        break;
    }
    return found && iCloudAccountAvailable();
}

// Gives each listed entry one of four outcomes: ticked off unmoved, uploaded under its own name,
// deleted as an exact duplicate, or uploaded under a new name. File changes are only queued here,
// so the method can return before they have run.
void MVCloudController::migrateLocalFilesToiCloud() {
    const QString localDirectory = pathOf(KivDirectoryUtility::localDocumentsDirectory());
    const bool tracked = shouldShowiCloudMigrationProgressAlert_;
    if (!QFileInfo(localDirectory).isDir()) {
        // Nothing can be listed, so nothing moves; the progress alert goes at once.
        if (tracked) fileMigrationDidEnd();
        return;
    }
    // Hidden entries (the lock files of the documents beside them) are no documents.
    QStringList names = entriesOf(localDirectory);
    names.removeIf(isHidden);
    if (tracked) {
        bool empty = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // All names go in before the first one is handled; adding them one by one could empty
            // the list early and hide the alert while files remain. Names left from an earlier run
            // stay, so the alert waits for those too.
            filesToMigrate_.append(names);
            empty = filesToMigrate_.isEmpty();
        }
        if (empty) {
            fileMigrationDidEnd();
            return;
        }
    }
    const QString cloudDirectory = pathOf(ubiquitousDocumentsURL());
    const std::weak_ptr<MVCloudController> weak = weak_from_this();
    for (const QString& name : names) {
        // Without a cloud folder each name is ticked off at once and its document stays local.
        if (name == InboxName || name == UserResourcesName || cloudDirectory.isEmpty()) {
            didMigrateFile(name);
            continue;
        }
        const QUrl cloudURL = QUrl::fromLocalFile(QDir(cloudDirectory).filePath(name));
        const QUrl localURL = QUrl::fromLocalFile(QDir(localDirectory).filePath(name));
        // The outcome is ignored on purpose: a failed move must leave the list too, or the
        // progress alert would stay up. The weak pointer covers a completion that arrives after
        // the controller is gone.
        const auto done = [weak, name](bool, const Error&) {
            if (const auto self = weak.lock()) self->didMigrateFile(name);
        };
        if (!UbiquityContainer::isUbiquitousItem(cloudURL)) {
            queueFileAtURLToBeUploadedToURL(localURL, cloudURL, done);
            continue;
        }
        if (!QFileInfo::exists(localURL.toLocalFile())) {
            didMigrateFile(name);
            continue;
        }
        // A local document goes only when the cloud already holds exactly the
        // same; otherwise both are kept, the local one under a new name, since
        // a date alone cannot tell whether the local one holds edits the cloud
        // copy lacks.
        const bool sameContents = facility_.modificationDateForFileName(name).has_value() &&
                                  contentsEqualAtPath(localURL.toLocalFile(), cloudURL.toLocalFile());
        if (sameContents) {
            queueFileAtURLToBeDeleted(localURL, done);
        } else {
            // The list holds the old name, so the new one is dropped and the old one ticked off.
            renameAndUploadFileAtURL(localURL, [done](const QString&, const Error& error) { done(!error, error); });
        }
    }
}

// Completions arrive on the main queue while the migration loop may still be ticking off names on
// its caller's thread, hence the lock. Whichever call finds the list empty ends the migration.
void MVCloudController::didMigrateFile(const QString& fileName) {
    if (!shouldShowiCloudMigrationProgressAlert_) return;
    bool empty = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        filesToMigrate_.removeOne(fileName);
        empty = filesToMigrate_.isEmpty();
    }
    if (empty) fileMigrationDidEnd();
}

void MVCloudController::fileMigrationDidEnd() {
    // The exchange lets a single caller through, so the alert is hidden once even if two calls
    // reach the end together.
    if (!shouldShowiCloudMigrationProgressAlert_.exchange(false)) return;
    MainQueue::shared().async([] {
        if (MVAppController* app = MVAppController::sharedInstance()) app->hideProgressAlert();
    });
}

void MVCloudController::migrateiCloudFilesToLocal(std::function<void()> completion) {
    const auto cloud = MVCloudDocumentsController::sharedController();
    const QString documents = pathOf(cloud->iCloudDocumentsURL());
    // Selects direct children by counting slashes. With documents at "/c/Documents" the depth is
    // 3, so "/c/Documents/a.txt" is kept and "/c/Documents/F/a.txt", with four, is left out.
    const int depth = static_cast<int>(documents.count(QLatin1Char('/'))) + 1;
    QList<QUrl> kept;
    QStringList paths;
    if (!documents.isEmpty()) {
        for (const QUrl& url : cloud->generateUpToDateURLs()) {
            const QString path = pathOf(url);
            if (!QFileInfo::exists(path) || path.count(QLatin1Char('/')) != depth) continue;
            kept.append(url);
            paths.append(path);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // These are full paths, while the upload direction lists bare names; the copy operation
        // removes them in the same pathOf form. The list is replaced here, not appended to.
        filesToMigrate_ = paths;
    }
    queueFilesToBeCopiedToLocalDocumentsURL(kept, KivDirectoryUtility::localDocumentsDirectory(),
                                            std::move(completion));
}

void MVCloudController::queueFileAtURLToBeUploadedToURL(const QUrl& localURL, const QUrl& cloudURL,
                                                        FileCompletion completion) {
    fileAccessOperationQueue_->async([localURL, cloudURL, completion](const SerialQueue::CancelQuery&) {
        const Error error = MVCoordinatedFileManager::coordinateNow({localURL, cloudURL}, true, [&] {
            Error moved;
            // The result travels through the error object: if it stays empty, the completion gets
            // success as true.
            UbiquityContainer::setUbiquitous(true, localURL, cloudURL, &moved);
            return moved;
        });
        if (completion) MainQueue::shared().async([completion, error] { completion(!error, error); });
    });
}

void MVCloudController::queueFileAtURLToBeDeleted(const QUrl& url, FileCompletion completion) {
    fileAccessOperationQueue_->async([url, completion](const SerialQueue::CancelQuery&) {
        const Error error = MVCoordinatedFileManager::coordinateNow(
            {url}, true, [&] { return MVCoordinatedFileManager::deleteFileNow(url); });
        if (completion) MainQueue::shared().async([completion, error] { completion(!error, error); });
    });
}

void MVCloudController::renameAndUploadFileAtURL(const QUrl& localURL, RenameCompletion completion) {
    // The folder is looked up now, on the caller's thread; just the file name waits for the queue.
    const QUrl cloudDirectory = ubiquitousDocumentsURL();
    // The free name is chosen when the operation runs, after the uploads queued before it.
    fileAccessOperationQueue_->async([localURL, cloudDirectory, completion](const SerialQueue::CancelQuery&) {
        const QUrl destination = uniqueCloudFileURL(filename(localURL), QFileInfo(pathOf(localURL)).suffix(),
                                                    cloudDirectory, isDirectoryURL(localURL));
        const Error error = MVCoordinatedFileManager::coordinateNow({localURL, destination}, true, [&] {
            Error moved;
            UbiquityContainer::setUbiquitous(true, localURL, destination, &moved);
            return moved;
        });
        // The name is reported even when the move failed, so callers must check the error before
        // using it.
        const QString name = QFileInfo(pathOf(destination)).fileName();
        if (completion) MainQueue::shared().async([completion, name, error] { completion(name, error); });
    });
}

void MVCloudController::queueFilesToBeCopiedToLocalDocumentsURL(const QList<QUrl>& cloudURLs,
                                                                const QUrl& localDocumentsURL,
                                                                std::function<void()> completion) {
    if (cloudURLs.isEmpty()) {
        // With nothing to copy the completion still goes through the main queue, as it does after
        // a real copy.
        if (completion) MainQueue::shared().async(std::move(completion));
        return;
    }
    const std::weak_ptr<MVCloudController> weak = weak_from_this();
    fileAccessOperationQueue_->async([weak, cloudURLs, localDocumentsURL,
                                      completion](const SerialQueue::CancelQuery&) {
        QDir().mkpath(pathOf(localDocumentsURL));
        for (const QUrl& url : cloudURLs) {
            const QUrl destination = uniqueLocalFileURL(filename(url), QFileInfo(pathOf(url)).suffix(),
                                                        localDocumentsURL, isDirectoryURL(url));
            // A failed copy is not reported: the cloud keeps the document.
            (void)MVCoordinatedFileManager::coordinateNow({url, destination}, true, [&] {
                // An item that took this name after it was chosen is left alone and not
                // overwritten.
                if (QFileInfo::exists(pathOf(destination))) return Error();
                return copyItem(url, destination);
            });
            // The entry goes whether or not the copy succeeded. If the controller is gone, just
            // this bookkeeping is skipped and the loop carries on.
            if (const auto self = weak.lock()) self->removeFileToMigrate(pathOf(url));
        }
        if (completion) MainQueue::shared().async(completion);
    });
}
