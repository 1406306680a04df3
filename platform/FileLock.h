#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// An advisory lock on a file or package that other processes honour too: a
// flock on the hidden file ".<name>.lock" beside the item, shared to read and
// exclusive to write. The last holder to let go removes the lock file, so none
// stays beside an item that was closed, moved or deleted. A lock that cannot
// be had within the wait bound is an error, never a hang. Held from a successful lock() until unlock() or the
// end of the object. Any thread; one object per holder (two objects of one
// process exclude each other as two processes do).
class FileLock {
public:
    enum Mode { Shared, Exclusive };

    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits for the lock on the item; false with an error (POSIX domain,
    // EWOULDBLOCK when the bound passed) when it was not had.
    [[nodiscard]] bool lock(const QUrl& item, Mode mode, Error* error);
    // Takes the lock only when nobody holds it now; never waits.
    [[nodiscard]] bool tryLock(const QUrl& item, Mode mode);
    void unlock();
    bool isLocked() const { return descriptor_ >= 0; }

    // The lock file of an item.
    static QString lockFilePathOfItem(const QUrl& item);

    // How long a lock is waited for, in seconds of the wait clock; 10 at start.
    static double waitBound();
    static void setWaitBound(double seconds);
    // The clock the bound is measured on (seconds); null restores the steady
    // clock. Tests install one they move themselves.
    static void setWaitClock(std::function<double()> clock);

private:
    [[nodiscard]] bool lock(const QUrl& item, Mode mode, bool wait, Error* error);

    int descriptor_ = -1;
    QByteArray path_;  // of the lock file held
};
