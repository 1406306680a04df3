#include "foundation/MVCoordinatedFileManager.h"

#include "foundation/CocoaErrors.h"

#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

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

// Runs `work` on a worker and hands its error to `completion` on the main queue.
void runOffMain(std::function<Error()> work, MVCoordinatedFileManager::Completion completion) {
    dispatchAsyncGlobal([work = std::move(work), completion = std::move(completion)] {
        const Error error = work();
        dispatchAsyncMain([completion, error] {
            if (completion) completion(error);
        });
    });
}

}  // namespace

std::shared_ptr<MVCoordinatedFileManager> MVCoordinatedFileManager::defaultManager() {
    const std::lock_guard<std::mutex> lock(managerMutex());
    std::shared_ptr<MVCoordinatedFileManager>& manager = installedManager();
    if (!manager) manager = std::make_shared<MVCoordinatedFileManager>();
    return manager;
}

void MVCoordinatedFileManager::setDefaultManager(std::shared_ptr<MVCoordinatedFileManager> manager) {
    const std::lock_guard<std::mutex> lock(managerMutex());
    installedManager() = std::move(manager);
}

void MVCoordinatedFileManager::copyFileAtURL(const QUrl& url, const QUrl& destination, Completion completion) {
    runOffMain([url, destination] { return copyFileNow(url, destination); }, std::move(completion));
}

void MVCoordinatedFileManager::deleteFileAtURL(const QUrl& url, Completion completion) {
    runOffMain([url] { return deleteFileNow(url); }, std::move(completion));
}

Error MVCoordinatedFileManager::copyFileNow(const QUrl& url, const QUrl& destination) {
    const QString from = url.toLocalFile();
    const QString to = destination.toLocalFile();
    if (!QFileInfo::exists(from))
        return fileError(NSFileReadNoSuchFileError, QStringLiteral("The file \"%1\" does not exist.").arg(from), url);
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
    if (!info.exists() && !info.isSymLink())
        return fileError(NSFileReadNoSuchFileError, QStringLiteral("The file \"%1\" does not exist.").arg(path), url);
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        return fileError(NSFileWriteUnknownError, QStringLiteral("The file \"%1\" could not be removed.").arg(path),
                         url);
    return Error();
}
