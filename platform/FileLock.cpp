#include "platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::mutex& settingsMutex() {
    static std::mutex mutex;
    return mutex;
}

double& bound() {
    static double seconds = 10.0;
    return seconds;
}

std::function<double()>& installedClock() {
    static std::function<double()> clock;
    return clock;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double clockNow() {
    std::function<double()> clock;
    {
        const std::lock_guard<std::mutex> lock(settingsMutex());
        clock = installedClock();
    }
    return clock ? clock() : steadySeconds();
}

Error posixError(int code, const QString& description, const QString& path) {
    return Error(QStringLiteral("NSPOSIXErrorDomain"), code,
                 {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, path}});
}

// The open file is the one at the path, not one taken away meanwhile.
bool isFileAtPath(int descriptor, const QByteArray& path) {
    struct stat open {}, named {};
    if (::fstat(descriptor, &open) != 0 || ::stat(path.constData(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

QString FileLock::lockFilePathOfItem(const QUrl& item) {
    const QFileInfo info(item.toLocalFile());
    return QDir(info.path()).filePath(QStringLiteral(".%1.lock").arg(info.fileName()));
}

double FileLock::waitBound() {
    const std::lock_guard<std::mutex> lock(settingsMutex());
    return bound();
}

void FileLock::setWaitBound(double seconds) {
    const std::lock_guard<std::mutex> lock(settingsMutex());
    bound() = seconds;
}

void FileLock::setWaitClock(std::function<double()> clock) {
    const std::lock_guard<std::mutex> lock(settingsMutex());
    installedClock() = std::move(clock);
}

bool FileLock::lock(const QUrl& item, Mode mode, Error* error) { return lock(item, mode, true, error); }

bool FileLock::tryLock(const QUrl& item, Mode mode) { return lock(item, mode, false, nullptr); }

bool FileLock::lock(const QUrl& item, Mode mode, bool wait, Error* error) {
    unlock();
    const QString path = lockFilePathOfItem(item);
    if (!item.isLocalFile())
        return Error::fill(error, posixError(EINVAL, QStringLiteral("Not a file URL."), item.toString()));
    const QByteArray encoded = QFile::encodeName(path);
    const int descriptor = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        const int code = errno;
        return Error::fill(error, posixError(code,
                                             QStringLiteral("The lock file could not be opened: %1.")
                                                 .arg(QString::fromLocal8Bit(std::strerror(code))),
                                             path));
    }
    const int operation = (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const double deadline = clockNow() + waitBound();
    for (;;) {
        if (::flock(descriptor, operation) == 0) {
            // The last holder removes the lock file as it lets go: a lock had on
            // a file no longer at the path is no lock; it is taken again on the new one.
            if (isFileAtPath(descriptor, encoded)) {
                descriptor_ = descriptor;
                path_ = encoded;
                return true;
            }
            ::close(descriptor);
            return lock(item, mode, error);
        }
        const int code = errno;
        if (code != EWOULDBLOCK && code != EINTR) {
            ::close(descriptor);
            return Error::fill(error, posixError(code,
                                                 QStringLiteral("The item could not be locked: %1.")
                                                     .arg(QString::fromLocal8Bit(std::strerror(code))),
                                                 path));
        }
        if (!wait || clockNow() > deadline) {
            ::close(descriptor);
            return Error::fill(error, posixError(EWOULDBLOCK,
                                                 QStringLiteral("\"%1\" is in use by another program.")
                                                     .arg(QFileInfo(item.toLocalFile()).fileName()),
                                                 item.toLocalFile()));
        }
        // Another holder has it: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void FileLock::unlock() {
    if (descriptor_ < 0) return;
    // The last holder takes the lock file away, so that none stays beside a
    // document that was closed, moved or deleted. Holding it alone is the
    // proof of being the last; others that wait for it find it gone and
    // make a new one.
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0 && isFileAtPath(descriptor_, path_))
        ::unlink(path_.constData());
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
    descriptor_ = -1;
    path_.clear();
}
