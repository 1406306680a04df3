/*
 * Runs file operations on worker threads, one writer or several readers at a time, and reports on
 * the main queue. The asynchronous methods wrap one of the blocking "Now" functions, or a small
 * check, in runOffMain, which goes through coordinateNow for the process-wide mutex and then the
 * items' file locks. The convenience overloads end in a virtual method, so an installed manager
 * that overrides those also receives their calls. Failures travel back as Error values, with an
 * empty Error for success.
 */
#include "foundation/MVCoordinatedFileManager.h"

#include "foundation/CocoaErrors.h"
#include "foundation/NSURLFileSystemResource.h"

#include "platform/Dispatch.h"
#include "platform/FileLock.h"
#include "platform/ItemMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>


#include <algorithm>
#include <cerrno>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

// Guards the pointer in installedManager(), which must be touched only while this is held.
std::mutex& managerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MVCoordinatedFileManager>& installedManager() {
    static std::shared_ptr<MVCoordinatedFileManager> manager;
    return manager;
}

Error fileError(qint64 code, const QString& description, const QUrl& url) {
    return Error(NSCocoaErrorDomain, code,
                 {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, url.toLocalFile()}});
}

// The process's file coordination: readers share it, writers hold it alone.
std::shared_mutex& coordination() {
    // One mutex serves all items, so a write to one file holds back work on others too. It is not
    // recursive: work running under it must not call coordinateNow on the same thread.
    static std::shared_mutex mutex;
    return mutex;
}

// Holds the advisory locks of the items, in path order so that two holders
// of the same pair never wait for each other; the first error, if any.
Error lockItems(const QList<QUrl>& items, bool writing, std::vector<std::unique_ptr<FileLock>>* locks) {
    // An item given twice is locked once: {b, a, b} becomes a, b.
    QList<QUrl> ordered;
    // An item in a folder that does not exist has no one to be kept from.
    for (const QUrl& item : items)
        if (item.isLocalFile() && !ordered.contains(item) && QFileInfo(QFileInfo(item.toLocalFile()).path()).isDir())
            ordered.append(item);
    std::sort(ordered.begin(), ordered.end(),
              [](const QUrl& a, const QUrl& b) { return a.toLocalFile() < b.toLocalFile(); });
    // The locks go into the caller's vector so that they outlast this function. When a later item
    // fails, those already taken stay there until the caller drops the vector.
    for (const QUrl& item : ordered) {
        auto lock = std::make_unique<FileLock>();
        Error error;
        if (!lock->lock(item, writing ? FileLock::Exclusive : FileLock::Shared, &error)) return error;
        locks->push_back(std::move(lock));
    }
    return Error();
}

// Runs `work` on a worker under the coordination and hands its error to
// `completion` on the main queue.
void runOffMain(bool writing, QList<QUrl> items, std::function<Error()> work,
                MVCoordinatedFileManager::Completion completion) {
    dispatchAsyncGlobal([writing, items = std::move(items), work = std::move(work), completion = std::move(completion)] {
        // The coordination is released when this returns, before the completion is queued, so a
        // completion may start another operation on the same item.
        const Error error = MVCoordinatedFileManager::coordinateNow(items, writing, work);
        dispatchAsyncMain([completion, error] {
            if (completion) completion(error);
        });
    });
}

}  // namespace

Error MVCoordinatedFileManager::coordinateNow(const QList<QUrl>& items, bool writing,
                                             const std::function<Error()>& work) {
    // Declared ahead of the mutex guards and so destroyed after them: the file locks are let go
    // last. The mutex is taken before any file lock on both paths, and work() finishes while both
    // are held.
    std::vector<std::unique_ptr<FileLock>> locks;
    if (writing) {
        const std::unique_lock<std::shared_mutex> lock(coordination());
        if (Error error = lockItems(items, true, &locks)) return error;
        return work();
    }
    const std::shared_lock<std::shared_mutex> lock(coordination());
    if (Error error = lockItems(items, false, &locks)) return error;
    return work();
}

// Creation happens under the mutex, so callers racing for the first use get the same manager. The
// returned pointer keeps it alive even if another is installed meanwhile.
std::shared_ptr<MVCoordinatedFileManager> MVCoordinatedFileManager::defaultManager() {
    const std::lock_guard<std::mutex> lock(managerMutex());
    std::shared_ptr<MVCoordinatedFileManager>& manager = installedManager();
    if (!manager) manager = std::make_shared<MVCoordinatedFileManager>();
    return manager;
}

// After a null, the next defaultManager() call creates a new manager. The replaced one may be
// destroyed here with the mutex held, so its destructor must not call defaultManager().
void MVCoordinatedFileManager::setDefaultManager(std::shared_ptr<MVCoordinatedFileManager> manager) {
    const std::lock_guard<std::mutex> lock(managerMutex());
    installedManager() = std::move(manager);
}

// The options go unnamed because this implementation does not use them; an override may. Existence
// is checked on the worker under the lock, so the answer reflects the moment access was granted,
// not the moment of the call.
void MVCoordinatedFileManager::readFileAtURL(const QUrl& url, qint64, AccessCompletion completion) {
    runOffMain(false, {url},
               [url] {
                   if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
                       return fileError(NSFileReadNoSuchFileError,
                                        QStringLiteral("The file \"%1\" does not exist.").arg(url.toLocalFile()), url);
                   return Error();
               },
               [url, completion = std::move(completion)](const Error& error) {
                   if (completion) completion(error ? QUrl() : url, error);
               });
}

void MVCoordinatedFileManager::readFileAtURL(const QUrl& url, AccessCompletion completion) {
    readFileAtURL(url, ReadingWithoutChanges, std::move(completion));
}

// Differs from a plain read only in the option number, which matters to an overriding manager.
void MVCoordinatedFileManager::readMetadataOfFileAtURL(const QUrl& url, AccessCompletion completion) {
    readFileAtURL(url, ReadingImmediatelyAvailableMetadataOnly, std::move(completion));
}

// Grants access without writing anything. Unlike a read, it accepts an item that does not exist
// yet, so a new file can be created at the URL; only a URL that is not a local file is refused.
void MVCoordinatedFileManager::writeFileAtURL(const QUrl& url, qint64, AccessCompletion completion) {
    runOffMain(true, {url},
               [url] {
                   if (!url.isLocalFile())
                       return fileError(NSFileWriteUnknownError, QStringLiteral("Not a file URL."), url);
                   return Error();
               },
               [url, completion = std::move(completion)](const Error& error) {
                   if (completion) completion(error ? QUrl() : url, error);
               });
}

void MVCoordinatedFileManager::writeFileAtURL(const QUrl& url, AccessCompletion completion) {
    writeFileAtURL(url, 0, std::move(completion));
}

void MVCoordinatedFileManager::writeMetadataOfFileAtURL(const QUrl& url, AccessCompletion completion) {
    writeFileAtURL(url, WritingContentIndependentMetadataOnly, std::move(completion));
}

void MVCoordinatedFileManager::copyFileAtURL(const QUrl& url, const QUrl& destination, Completion completion) {
    runOffMain(false, {url, destination}, [url, destination] { return copyFileNow(url, destination); }, std::move(completion));
}

// Both ends are locked for writing, since the item vanishes from one and appears at the other.
void MVCoordinatedFileManager::moveItemAtURL(const QUrl& url, const QUrl& destination, Completion completion) {
    runOffMain(true, {url, destination}, [url, destination] { return moveItemNow(url, destination); }, std::move(completion));
}

void MVCoordinatedFileManager::moveFileAtURL(const QUrl& url, const QUrl& destination, Completion completion) {
    moveItemAtURL(url, destination, std::move(completion));
}

void MVCoordinatedFileManager::moveDirectoryAtURL(const QUrl& url, const QUrl& destination, Completion completion) {
    moveItemAtURL(url, destination, std::move(completion));
}

QUrl MVCoordinatedFileManager::renamedURL(const QUrl& url, const QString& newName, bool isDirectory) {
    const QFileInfo item(url.toLocalFile());
    QString path = QDir(item.path()).filePath(newName);
    const QString extension = item.suffix();
    if ((!isDirectory || isPackage(url)) && !extension.isEmpty()) path += QLatin1Char('.') + extension;
    return QUrl::fromLocalFile(path);
}

void MVCoordinatedFileManager::renameItemAtURL(const QUrl& url, const QString& newName, bool isDirectory,
                                               Completion completion) {
    moveItemAtURL(url, renamedURL(url, newName, isDirectory), std::move(completion));
}

// The kind is looked up on the calling thread, before the move is queued. A link to a folder
// counts as a folder here.
void MVCoordinatedFileManager::renameItemAtURL(const QUrl& url, const QString& newName, Completion completion) {
    renameItemAtURL(url, newName, QFileInfo(url.toLocalFile()).isDir(), std::move(completion));
}

void MVCoordinatedFileManager::renameFileAtURL(const QUrl& url, const QString& newName, Completion completion) {
    renameItemAtURL(url, newName, false, std::move(completion));
}

void MVCoordinatedFileManager::renameDirectoryAtURL(const QUrl& url, const QString& newName, Completion completion) {
    renameItemAtURL(url, newName, true, std::move(completion));
}

void MVCoordinatedFileManager::deleteFileAtURL(const QUrl& url, Completion completion) {
    runOffMain(true, {url}, [url] { return deleteFileNow(url); }, std::move(completion));
}

// The item's place in the trash is not passed on; a caller who needs it uses trashItemNow with an
// out pointer.
void MVCoordinatedFileManager::trashItemAtURL(const QUrl& url, Completion completion) {
    runOffMain(true, {url}, [url] { return trashItemNow(url); }, std::move(completion));
}

// Passes no items, so only the process's own coordination is held and no file lock is taken.
void MVCoordinatedFileManager::createDirectoryAtURL(const QUrl& url, Completion completion) {
    runOffMain(true, {}, [url] { return createDirectoryNow(url); }, std::move(completion));
}

Error MVCoordinatedFileManager::copyFileNow(const QUrl& url, const QUrl& destination) {
    const QString from = url.toLocalFile();
    const QString to = destination.toLocalFile();
    if (!QFileInfo::exists(from))
        return fileError(NSFileReadNoSuchFileError, QStringLiteral("The file \"%1\" does not exist.").arg(from), url);
    // Gives the caller a clear message; QFile::copy would also refuse an existing target, which
    // covers one that appears after this check.
    if (QFileInfo::exists(to))
        return fileError(NSFileWriteUnknownError, QStringLiteral("\"%1\" already exists.").arg(to), destination);
    QFile file(from);
    if (!file.copy(to))
        return fileError(NSFileWriteUnknownError,
                         QStringLiteral("The file could not be copied: %1.").arg(file.errorString()), destination);
    return Error();
}

Error MVCoordinatedFileManager::deleteFileNow(const QUrl& url) {
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone; the isSymLink() test
    // lets such a link still be deleted.
    if (!info.exists() && !info.isSymLink())
        return fileError(NSFileReadNoSuchFileError, QStringLiteral("The file \"%1\" does not exist.").arg(path), url);
    // A link to a folder is removed as a link, leaving the target's contents alone. A recursive
    // removal that fails may already have deleted part of the tree.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        return fileError(NSFileWriteUnknownError, QStringLiteral("The file \"%1\" could not be removed.").arg(path),
                         url);
    return Error();
}

Error MVCoordinatedFileManager::trashItemNow(const QUrl& url, QUrl* trashedURL) {
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return fileError(NSFileReadNoSuchFileError, QStringLiteral("The file \"%1\" does not exist.").arg(path), url);
    // The user's trash lives in the data folder, which a fresh account may not have yet.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The result is ignored: if the folder cannot be made and the trash needs it, moveToTrash()
    // fails and reports the reason.
    if (!dataHome.isEmpty()) QDir().mkpath(dataHome);
    QFile item(path);
    // On success QFile takes on the item's new path, which is why fileName() is read after the
    // move.
    if (!item.moveToTrash())
        return fileError(NSFileWriteUnknownError,
                         QStringLiteral("\"%1\" could not be moved to the trash: %2.").arg(info.fileName(), item.errorString()),
                         url);
    if (trashedURL) *trashedURL = QUrl::fromLocalFile(item.fileName());  // the item's place in the trash
    return Error();
}

Error MVCoordinatedFileManager::moveItemNow(const QUrl& url, const QUrl& destination) {
    const QString from = url.toLocalFile();
    const QString to = destination.toLocalFile();
    const QFileInfo source(from);
    // As in deletion, a link with a missing target still counts as an item that can be moved.
    if (!source.exists() && !source.isSymLink())
        return fileError(NSFileReadNoSuchFileError, QStringLiteral("The file \"%1\" does not exist.").arg(from), url);
    // The move itself refuses an existing destination: a check before it
    // would leave a moment in which another process's new item gets replaced.
    // Onto another file system the item arrives whole or not at all.
    QString reason;
    int code = 0;
    if (ItemMove::moveItem(from, to, &reason, &code)) return Error();
    // An existing destination gets its own error code, so callers can tell a name clash from other
    // failures and, for example, offer another name.
    if (code == EEXIST)
        return fileError(NSFileWriteFileExistsError, QStringLiteral("\"%1\" already exists.").arg(to), destination);
    return fileError(NSFileWriteUnknownError, QStringLiteral("The item could not be moved: %1.").arg(reason), destination);
}

Error MVCoordinatedFileManager::createDirectoryNow(const QUrl& url) {
    const QString path = url.toLocalFile();
    // mkpath() also succeeds when the folder is already there, so repeated calls do no harm; the
    // second test confirms that the path really is a folder.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return fileError(NSFileWriteUnknownError, QStringLiteral("The folder \"%1\" could not be created.").arg(path),
                         url);
    return Error();
}
