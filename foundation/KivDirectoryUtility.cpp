/*
 * Works out the application's folders from a set of base locations and remembers the results, each
 * under a short key, until the locations are replaced or reset. The cached accessors hand cached()
 * a small function that extends a parent folder, often by calling another accessor, so a request
 * for the outbox runs through the temporary chain down to the per-user directory. An empty URL or
 * string stands for failure and is passed along that chain.
 */
#include "foundation/KivDirectoryUtility.h"

#include "foundation/NSFileManagerDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <functional>
#include <mutex>
#include <optional>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards both configured and cache. It is not recursive, so nothing may call locations() or
// cached() while holding it.
std::mutex stateMutex;
std::optional<KivDirectoryUtility::Locations> configured;
QMap<QString, QUrl> cache;

KivDirectoryUtility::Locations locations() {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!configured) configured = KivDirectoryUtility::defaultLocations();
    return *configured;
}

qint64 owningProcessId() {
    const qint64 configuredId = locations().processId;
    return configuredId > 0 ? configuredId : static_cast<qint64>(::getpid());
}

// The cached value of `key`, computed (outside the lock) when there is none.
QUrl cached(const QString& key, const std::function<QUrl()>& compute) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        const QUrl known = cache.value(key);
        if (!known.isEmpty()) return known;
    }
    // compute() runs unlocked because it may call cached() for a parent folder or locations() for
    // a base path, and either would deadlock on a held mutex. Two threads can therefore compute
    // one key at once; the second look below makes both return the value stored first.
    const QUrl computed = compute();
    if (computed.isEmpty()) return {};
    std::lock_guard<std::mutex> lock(stateMutex);
    const QUrl known = cache.value(key);
    if (!known.isEmpty()) return known;  // another thread was first
    cache.insert(key, computed);
    return computed;
}

// An empty base has to stay empty: QDir takes an empty path as the current directory, and the
// component would land there.
QUrl appending(const QUrl& base, const QString& component) {
    if (base.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir(base.toLocalFile()).filePath(component));
}

QUrl created(const QUrl& url) { return url.isEmpty() ? QUrl() : createDirectoryAtURL(url); }

QUrl localPath(const QString& path) {
    if (path.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// someone else, so it counts as alive. The range check precedes the cast because an id such as
// 9999999999 does not fit pid_t, and kill() takes 0 and negative ids as process groups.
bool processIsAlive(qint64 pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

// Library, application support and caches stay the user's shared folders here; the accessors add
// the bundle identifier to the last two, while documents already carry the application's name.
KivDirectoryUtility::Locations KivDirectoryUtility::defaultLocations() {
    Locations result;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
    result.documents = documents + QLatin1Char('/') + appName();
    result.library = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    result.applicationSupport = result.library;
    result.caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    result.temporary = QDir::tempPath();
    return result;
}

void KivDirectoryUtility::setLocations(const Locations& newLocations) {
    std::lock_guard<std::mutex> lock(stateMutex);
    configured = newLocations;
    cache.clear();
}

void KivDirectoryUtility::reset() {
    std::lock_guard<std::mutex> lock(stateMutex);
    configured.reset();
    cache.clear();
}

QString KivDirectoryUtility::appName() { return QStringLiteral("Morvessan"); }

QString KivDirectoryUtility::bundleIdentifier() { return QStringLiteral("org.morvessan.Morvessan"); }

QUrl KivDirectoryUtility::localDocumentsDirectory() {
    return cached(QStringLiteral("documents"), [] { return localPath(locations().documents); });
}

QUrl KivDirectoryUtility::localDocumentsInboxDirectory() {
    return cached(QStringLiteral("documentsInbox"),
                  [] { return appending(localDocumentsDirectory(), QStringLiteral("Inbox")); });
}

QUrl KivDirectoryUtility::userResourcesDirectory() {
    return cached(QStringLiteral("userResources"), [] {
        return created(appending(localDocumentsDirectory(), QStringLiteral("User Resources")));
    });
}

QUrl KivDirectoryUtility::usersFontsDirectory() {
    return cached(QStringLiteral("fonts"), [] {
        return created(appending(appending(localDocumentsDirectory(), QStringLiteral("User Resources")),
                                 QStringLiteral("Fonts")));
    });
}

QUrl KivDirectoryUtility::libraryDirectory() {
    return cached(QStringLiteral("library"), [] { return localPath(locations().library); });
}

QUrl KivDirectoryUtility::applicationSupportDirectory() {
    return cached(QStringLiteral("applicationSupport"), [] {
        return created(appending(localPath(locations().applicationSupport), bundleIdentifier()));
    });
}

QUrl KivDirectoryUtility::cachesDirectory() {
    return cached(QStringLiteral("caches"),
                  [] { return created(appending(localPath(locations().caches), bundleIdentifier())); });
}

QString KivDirectoryUtility::userTemporaryPath() {
    const QString temporary = locations().temporary;
    if (temporary.isEmpty() || !QDir().mkpath(temporary)) return {};
    const QString path = QDir(temporary).filePath(bundleIdentifier() + QLatin1Char('-') +
                                                  QString::number(static_cast<qulonglong>(::getuid())));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        // The creation mask may have taken bits away; the owner needs all three.
        return ::chmod(native.constData(), 0700) == 0 ? path : QString();
    }
    if (errno != EEXIST) return {};
    // Someone made it before: use it only when it is this user's own directory.
    struct stat status {};
    // lstat() looks at the entry itself, so a symbolic link fails the directory test even when it
    // points to a directory. Ownership is settled before the mode is touched.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return {};
    // Any group or other bit triggers the reset: 0755 & 077 is 055, so the mode becomes 0700,
    // while 0700 & 077 is 0.
    if ((status.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
    return path;
}

QUrl KivDirectoryUtility::rootTemporaryDirectory() {
    return cached(QStringLiteral("rootTemporary"), []() -> QUrl {
        const QString user = userTemporaryPath();
        if (user.isEmpty()) return {};
        // Process 4321 and random number 48879 give the name 4321-beef.
        // removeAbandonedTemporaryDirectories() matches this form, a decimal id, a hyphen and
        // lowercase hexadecimal, so the two must change together.
        const QString prefix = QString::number(owningProcessId()) + QLatin1Char('-');
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString path =
                QDir(user).filePath(prefix + QString::number(QRandomGenerator::global()->generate(), 16));
            const QByteArray native = QFile::encodeName(path);
            if (::mkdir(native.constData(), 0700) == 0) {
                if (::chmod(native.constData(), 0700) != 0) return {};
                return QUrl::fromLocalFile(path);
            }
            if (errno != EEXIST) return {};
        }
        return {};
    });
}

QUrl KivDirectoryUtility::temporaryMorvessanDirectory() {
    return cached(QStringLiteral("temporary"),
                  [] { return created(appending(rootTemporaryDirectory(), appName())); });
}

QUrl KivDirectoryUtility::temporaryDirectory() { return temporaryMorvessanDirectory(); }

QUrl KivDirectoryUtility::outboxDirectory() {
    return cached(QStringLiteral("outbox"), [] {
        const QUrl outbox = appending(temporaryMorvessanDirectory(), QStringLiteral("Outbox"));
        created(outbox);  // kept even when it could not be created
        return outbox;
    });
}

QUrl KivDirectoryUtility::temporaryInboxDirectory() {
    return cached(QStringLiteral("temporaryInbox"), [] {
        return created(appending(rootTemporaryDirectory(), bundleIdentifier() + QStringLiteral("-Inbox")));
    });
}

QUrl KivDirectoryUtility::uniqueTemporarySubdirectory() {
    const QUrl root = rootTemporaryDirectory();
    if (root.isEmpty()) return {};
    // mkdtemp() overwrites the six X characters in this buffer with a unique suffix and creates
    // the directory with mode 0700, so the pattern must be writable and is read back afterwards.
    QByteArray pattern = QFile::encodeName(QDir(root.toLocalFile()).filePath(QStringLiteral("Item-XXXXXX")));
    if (!::mkdtemp(pattern.data())) return {};
    return QUrl::fromLocalFile(QFile::decodeName(pattern));
}

int KivDirectoryUtility::removeAbandonedTemporaryDirectories() {
    const QString user = userTemporaryPath();
    if (user.isEmpty()) return 0;
    static const QRegularExpression processDirectory(QStringLiteral("^([0-9]{1,10})-[0-9a-f]+$"));
    const qint64 own = owningProcessId();
    int removed = 0;
    const QDir dir(user);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // QDir::Dirs also lists links to directories, and deleting through one would empty a
        // folder somewhere else.
        if (entry.isSymLink()) continue;
        const QRegularExpressionMatch match = processDirectory.match(entry.fileName());
        if (!match.hasMatch()) continue;
        const qint64 pid = match.captured(1).toLongLong();
        // This instance's id is tested separately because a configured processId need not name a
        // live process. When an old id has been reused by another process, the directory stays
        // until a later call finds that id free.
        if (pid == own || processIsAlive(pid)) continue;
        if (QDir(entry.filePath()).removeRecursively()) ++removed;
    }
    return removed;
}
