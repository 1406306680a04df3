/*
 * Flushes files and folders to the disk by opening each one, syncing its descriptor and closing it
 * again. A tree is walked once: files are synced as they are met, folders are collected and synced
 * afterwards in reverse, then the top folder, and the first failure ends the work with its reason.
 * The sync call can be replaced at run time, and a mutex guards the installed function.
 */
#include "platform/FileSync.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

std::mutex& functionMutex() {
    static std::mutex mutex;
    return mutex;
}

FileSync::SyncFunction& installedFunction() {
    static FileSync::SyncFunction function;
    return function;
}

int syncDescriptor(int descriptor) {
    FileSync::SyncFunction function;
    {
        // Copied under the mutex but called after its release, so a slow sync does not hold up
        // setSyncFunction and the function may call it itself.
        const std::lock_guard<std::mutex> lock(functionMutex());
        function = installedFunction();
    }
    return function ? function(descriptor) : ::fsync(descriptor);
}

bool syncPath(const QString& path, bool folder, QString* reason) {
    const QByteArray encoded = QFile::encodeName(path);
    const int descriptor =
        ::open(encoded.constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    int code = descriptor < 0 ? errno : 0;
    if (descriptor >= 0) {
        // errno is read before close, which could overwrite it.
        if (syncDescriptor(descriptor) != 0) code = errno;
        ::close(descriptor);
    }
    if (code == 0) return true;
    if (reason) {
        *reason = QStringLiteral("\"%1\" could not be written to the disk: %2.")
                      .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(code)));
    }
    return false;
}

}  // namespace

bool FileSync::syncTree(const QString& path, QString* reason) {
    const QFileInfo item(path);
    // Links are passed over here and in the walk below: syncPath opens with O_NOFOLLOW and would
    // fail on one.
    if (item.isSymLink()) return true;
    if (!item.isDir()) return syncPath(path, false, reason);
    QStringList folders;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.isSymLink()) continue;
        if (entry.isDir()) {
            folders.append(entry.filePath());
        } else if (!syncPath(entry.filePath(), false, reason)) {
            return false;
        }
    }
    // Deepest first: a folder is synced after the names made in it.
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder)
        if (!syncPath(*folder, true, reason)) return false;
    return syncPath(path, true, reason);
}

bool FileSync::syncFolder(const QString& path, QString* reason) { return syncPath(path, true, reason); }

void FileSync::setSyncFunction(SyncFunction function) {
    const std::lock_guard<std::mutex> lock(functionMutex());
    installedFunction() = std::move(function);
}
