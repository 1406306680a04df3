/*
 * Moves and copies files, folders and links so that the destination name appears through a single
 * rename. The public methods wrap the OrFail ones and pick up the error number from a
 * thread-local. A move tries a plain rename first and falls back to copying, after which the
 * source is set aside under a hidden name and removed. Locks are taken on the temporaries, and
 * removeStaleTemporaries() deletes those that no other mover holds. The helpers report failure
 * through errno, so it has to be read before any cleanup.
 */
#include "platform/ItemMove.h"

#include "platform/URLResourceValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex& observerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(ItemMove::Step)>& installedObserver() {
    static std::function<void(ItemMove::Step)> observer;
    return observer;
}

void notify(ItemMove::Step step) {
    // Called on a copy with the mutex released, so an observer may itself call setStepObserver()
    // without deadlock.
    std::function<void(ItemMove::Step)> observer;
    {
        const std::lock_guard<std::mutex> lock(observerMutex());
        observer = installedObserver();
    }
    if (observer) observer(step);
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Set by failWith() and read by the public methods, which clear it first; being per thread, it
// keeps moves running side by side from mixing their codes.
thread_local int lastCode = 0;

bool failWith(QString* reason, const QString& what, int code) {
    lastCode = code;
    if (reason) *reason = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

// A descriptor closed with the object.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = descriptor;
    }

private:
    int descriptor_;
};

// Opens the item and takes its lock without waiting; false when another holds it.
bool lockItem(const QString& path, Descriptor* held) {
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer. O_NOFOLLOW makes a link
    // fail with ELOOP, which counts as success with nothing held.
    const int descriptor = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) return errno == ELOOP;  // a link cannot be locked; nobody holds it either
    held->reset(descriptor);
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

// Syncing a file does not make its name durable; a new or renamed entry needs its folder synced
// too.
bool syncFolder(const QString& folder) {
    const Descriptor descriptor(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return descriptor.get() >= 0 && ::fsync(descriptor.get()) == 0;
}

// Hidden and System bring in dot files, dangling links and pipes; without them a copy would
// silently lack these, and rmdir() would fail on a folder that still holds them.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool copyFileContents(int from, int to, QString* reason, const QString& path) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failWith(reason, QStringLiteral("\"%1\" could not be read").arg(path), errno);
        if (got == 0) return true;
        // write() may take less than asked: of 1,048,576 bytes read, a first call that takes
        // 700,000 leaves 348,576 for the next round.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return failWith(reason, QStringLiteral("\"%1\" could not be copied").arg(path), errno);
            written += put;
        }
    }
}

// Copies `from` to `to` (which must not exist), synced, with its mode and
// times; a top-level copy hands back the descriptor it holds locked.
bool copyTree(const QString& from, const QString& to, Descriptor* topLock, QString* reason) {
    struct stat status {};
    if (::lstat(encoded(from).constData(), &status) != 0)
        return failWith(reason, QStringLiteral("\"%1\" could not be read").arg(from), errno);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    // A link is recreated with the same target text and not followed; it gets no lock, mode or
    // times.
    if (S_ISLNK(status.st_mode)) {
        std::vector<char> link(static_cast<size_t>(status.st_size) + 1);
        const ssize_t length = ::readlink(encoded(from).constData(), link.data(), link.size());
        if (length < 0) return failWith(reason, QStringLiteral("\"%1\" could not be read").arg(from), errno);
        link[static_cast<size_t>(length)] = '\0';
        if (::symlink(link.data(), encoded(to).constData()) != 0)
            return failWith(reason, QStringLiteral("\"%1\" could not be made").arg(to), errno);
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        // Open to its owner while it is filled, whatever the source's mode; the real mode comes at
        // the end.
        if (::mkdir(encoded(to).constData(), 0700) != 0)
            return failWith(reason, QStringLiteral("\"%1\" could not be made").arg(to), errno);
        Descriptor folder(::open(encoded(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) return failWith(reason, QStringLiteral("\"%1\" could not be opened").arg(to), errno);
        // Only the top item is locked; nested calls pass null, since the sweep tests the lock of
        // the temporary itself and not of its entries.
        if (topLock) ::flock(folder.get(), LOCK_EX | LOCK_NB);
        for (const QString& name : entriesOf(from))
            if (!copyTree(QDir(from).filePath(name), QDir(to).filePath(name), nullptr, reason)) return false;
        // Done after the entries, because adding them changes the folder's times and a read-only
        // mode could refuse them. The mask drops the file type: 040755 becomes 0755. The sync
        // comes last so that it covers both.
        if (::fchmod(folder.get(), status.st_mode & 07777) != 0 || ::futimens(folder.get(), times) != 0 ||
            ::fsync(folder.get()) != 0)
            return failWith(reason, QStringLiteral("\"%1\" could not be finished").arg(to), errno);
        // The lock belongs to the open file description, which the duplicate shares, so it
        // outlives `folder`.
        if (topLock) topLock->reset(::dup(folder.get()));
        return true;
    }
    // Pipes, sockets and devices fail the whole copy, even deep inside a folder.
    if (!S_ISREG(status.st_mode))
        return failWith(reason, QStringLiteral("\"%1\" is neither a file nor a folder").arg(from), EINVAL);
    const Descriptor source(::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return failWith(reason, QStringLiteral("\"%1\" could not be read").arg(from), errno);
    Descriptor target(::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (target.get() < 0) return failWith(reason, QStringLiteral("\"%1\" could not be made").arg(to), errno);
    if (topLock) ::flock(target.get(), LOCK_EX | LOCK_NB);
    if (!copyFileContents(source.get(), target.get(), reason, to)) return false;
    if (::fchmod(target.get(), status.st_mode & 07777) != 0 || ::futimens(target.get(), times) != 0 ||
        ::fsync(target.get()) != 0)
        return failWith(reason, QStringLiteral("\"%1\" could not be finished").arg(to), errno);
    if (topLock) topLock->reset(::dup(target.get()));
    notify(ItemMove::Step::CopiedFile);
    return true;
}

// Removes the item and what it holds, entry by entry; `announce` reports each as a step.
bool removeTree(const QString& path, bool announce = false) {
    struct stat status {};
    if (::lstat(encoded(path).constData(), &status) != 0) return errno == ENOENT;
    bool removed = true;
    if (S_ISDIR(status.st_mode)) {
        // The call stands before `removed` so that one failure does not keep the remaining entries
        // from being tried.
        for (const QString& name : entriesOf(path)) removed = removeTree(QDir(path).filePath(name), announce) && removed;
        removed = ::rmdir(encoded(path).constData()) == 0 && removed;
    } else {
        removed = ::unlink(encoded(path).constData()) == 0;
    }
    if (announce) notify(ItemMove::Step::RemovedSourceEntry);
    return removed;
}

// For "/a/b.txt" and "moving" this gives "/a/.b.txt.moving-" followed by a fresh 36-character id.
// Staying in the same folder lets the later rename avoid crossing file systems.
QString hiddenNameBeside(const QString& path, const QString& kind) {
    const QFileInfo info(path);
    return QDir(info.path()).filePath(QStringLiteral(".%1.%2-%3").arg(
        info.fileName(), kind, QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

bool existsOrLinks(const QString& path) {
    struct stat status {};
    return ::lstat(encoded(path).constData(), &status) == 0;
}

// Renames without ever replacing what is at `to`.
bool renameNoReplace(const QString& from, const QString& to) {
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two can mean that the call or its flag is not supported; other errors, such as EEXIST
    // or EXDEV, go to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a link refuses an existing name for files.
    if (existsOrLinks(to)) return (errno = EEXIST, false);
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

}  // namespace

void ItemMove::setStepObserver(std::function<void(Step)> observer) {
    const std::lock_guard<std::mutex> lock(observerMutex());
    installedObserver() = std::move(observer);
}

bool ItemMove::isTemporaryName(const QString& name) {
    // Must match what hiddenNameBeside() makes, or the sweep passes over leftovers: either kind,
    // then a lower-case id in groups of 8, 4, 4, 4 and 12.
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.(moving|moved)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(name).hasMatch();
}

bool ItemMove::moveItem(const QString& from, const QString& to, QString* reason, int* code) {
    lastCode = 0;
    const bool moved = moveItemOrFail(from, to, reason);
    if (code) *code = moved ? 0 : lastCode;
    return moved;
}

bool ItemMove::moveByCopying(const QString& from, const QString& to, QString* reason, int* code) {
    lastCode = 0;
    const bool moved = moveByCopyingOrFail(from, to, reason);
    if (code) *code = moved ? 0 : lastCode;
    return moved;
}

bool ItemMove::copyItem(const QString& from, const QString& to, QString* reason, int* code) {
    lastCode = 0;
    const bool copied = copyItemOrFail(from, to, reason);
    if (code) *code = copied ? 0 : lastCode;
    return copied;
}

bool ItemMove::moveItemOrFail(const QString& from, const QString& to, QString* reason) {
    if (!existsOrLinks(from)) return failWith(reason, QStringLiteral("\"%1\"").arg(from), ENOENT);
    if (renameNoReplace(from, to)) {
        // The rename has happened by now, so a failed sync does not turn the move into a failure.
        // Within one folder a single sync covers both names.
        syncFolder(QFileInfo(to).path());
        if (QFileInfo(from).path() != QFileInfo(to).path()) syncFolder(QFileInfo(from).path());
        return true;
    }
    // EXDEV means the two paths lie on different file systems, the one case handed on to copying.
    if (errno != EXDEV) return failWith(reason, QStringLiteral("\"%1\"").arg(to), errno);
    return moveByCopyingOrFail(from, to, reason);
}

bool ItemMove::copyItemOrFail(const QString& from, const QString& to, QString* reason) {
    if (!existsOrLinks(from)) return failWith(reason, QStringLiteral("\"%1\"").arg(from), ENOENT);
    // Tested early to spare a long copy; renameNoReplace() decides again below, as the name may be
    // taken meanwhile.
    if (existsOrLinks(to)) return failWith(reason, QStringLiteral("\"%1\"").arg(to), EEXIST);
    const QString destinationFolder = QFileInfo(to).path();
    const QString copy = hiddenNameBeside(to, QStringLiteral("moving"));
    Descriptor copyLock;
    if (!copyTree(from, copy, &copyLock, reason)) {
        removeTree(copy);
        return false;
    }
    if (!syncFolder(destinationFolder)) {
        // Saved first, since removeTree() makes calls that can overwrite errno.
        const int code = errno;
        removeTree(copy);
        return failWith(reason, QStringLiteral("\"%1\" could not be synced").arg(destinationFolder), code);
    }
    if (!renameNoReplace(copy, to)) {
        const int code = errno;
        removeTree(copy);
        return failWith(reason, QStringLiteral("\"%1\"").arg(to), code);
    }
    syncFolder(destinationFolder);
    return true;
}

bool ItemMove::moveByCopyingOrFail(const QString& from, const QString& to, QString* reason) {
    if (!copyItemOrFail(from, to, reason)) return false;
    notify(Step::MovedIntoPlace);
    const QString destinationFolder = QFileInfo(to).path();
    // The copy is whole and in place: the source goes out of view in one step, then piece by piece.
    const QString aside = hiddenNameBeside(from, QStringLiteral("moved"));
    // Taken before the rename and kept through it, so the hidden name is already locked when a
    // sweep could first see it. The move goes on even when the lock fails.
    Descriptor sourceLock;
    (void)lockItem(from, &sourceLock);
    if (!renameNoReplace(from, aside)) {
        // The source cannot go: the move is undone rather than leaving two.
        const int code = errno;
        removeTree(to);
        syncFolder(destinationFolder);
        return failWith(reason, QStringLiteral("\"%1\" could not be removed").arg(from), code);
    }
    syncFolder(QFileInfo(from).path());
    notify(Step::SetSourceAside);
    removeTree(aside, true);  // what stays is hidden and swept at the next start
    return true;
}

int ItemMove::removeStaleTemporaries(const QString& folder) {
    int removed = 0;
    const QStringList packages = URLResourceValues::packageExtensions();
    for (const QString& name : entriesOf(folder)) {
        const QString path = QDir(folder).filePath(name);
        // Tested before the package check, so a half-copied package is swept too. `held` keeps the
        // lock until the removal is over, and a temporary counts as one however many entries it
        // has.
        if (isTemporaryName(name)) {
            Descriptor held;
            if (lockItem(path, &held) && removeTree(path)) ++removed;
            continue;
        }
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink() && !packages.contains(info.suffix(), Qt::CaseInsensitive))
            removed += removeStaleTemporaries(path);
    }
    return removed;
}
