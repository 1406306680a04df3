/*
 * Keeps the earlier states of a document and brings them back. Each state is stored zipped in a
 * version folder, whichever form the document itself has. keepReplacedState is the centre: it
 * carries existing states to the written item, thins them and adds the state about to be lost, so
 * it has to run before the new item takes the original's place. Restoring unpacks the version
 * beside the target, keeps the current state through that method and then exchanges the two; a new
 * document is only unpacked and put in place. The installed clock, guarded by a mutex, is the only
 * state in memory shared between calls.
 */
#include "app/documents/MVDocumentVersions.h"

#include "app/documents/MVDocumentPackage.h"
#include "app/documents/MVDocumentZipArchive.h"
#include "foundation/CocoaErrors.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSErrorMVError.h"
#include "platform/FileVersionThinning.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

Error versionsError(const QString& description, const QString& path) {
    return Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                 {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, path}});
}

// A temporary folder of its own, removed with the object.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(QDir(KivDirectoryUtility::temporaryDirectory().toLocalFile())
                    .filePath(QStringLiteral("versions-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))) {
        QDir().mkpath(path_);
    }
    // The zipped state and perhaps its thumbnail lie in here, so the folder must outlive the
    // addVersion call that takes them in.
    ~ScratchFolder() { QDir(path_).removeRecursively(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }

private:
    QString path_;
};

struct ItemFile {
    QString relativePath;
    struct stat status {};
};

// The item's files below it (itself for a plain file), the version folder left out.
QList<ItemFile> itemFiles(const QString& path) {
    QList<ItemFile> files;
    const QFileInfo info(path);
    const auto add = [&files](const QString& file, const QString& relative) {
        ItemFile entry{relative, {}};
        // lstat describes a symbolic link itself, not its target. A file that vanished since it
        // was listed is left out without an error.
        if (::lstat(QFile::encodeName(file).constData(), &entry.status) == 0) files.append(entry);
    };
    if (!info.isDir()) {
        if (info.exists()) add(path, info.fileName());
        return files;
    }
    const QDir root(path);
    QDirIterator entries(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString file = entries.next();
        const QString relative = root.relativeFilePath(file);
        if (relative.startsWith(FileVersion::VersionsFolderName + QLatin1Char('/'))) continue;
        add(file, relative);
    }
    // Directory order is not defined, and stampOfItemAtURL hashes the files in this order, so
    // without sorting the same item could give different stamps.
    std::sort(files.begin(), files.end(),
              [](const ItemFile& a, const ItemFile& b) { return a.relativePath < b.relativePath; });
    return files;
}

// When the item's state was saved: its newest file's time.
QDateTime savedAtOfItem(const QString& path) {
    QDateTime newest;
    for (const ItemFile& file : itemFiles(path)) {
        // Nanoseconds are cut to milliseconds: 5 s and 678901234 ns become 5678 ms.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(
            qint64(file.status.st_mtim.tv_sec) * 1000 + file.status.st_mtim.tv_nsec / 1000000, Qt::UTC);
        if (!newest.isValid() || newest < time) newest = time;
    }
    return newest.isValid() ? newest : QDateTime::currentDateTimeUtc();
}

// The zipped form of the item's state in the scratch folder, and its thumbnail when it has one.
bool zippedStateOfItem(const QString& path, const ScratchFolder& scratch, QString* zipped, QString* thumbnail,
                       Error* error) {
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isDir()) {
        // Already zipped: a second name for the file, which the save then replaces.
        *zipped = scratch.filePath(name);
        // A hard link needs no room for the contents and keeps the old ones when the save puts
        // another file under the original name. Where linking fails, as between file systems, the
        // file is copied.
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(*zipped).constData()) != 0 &&
            !QFile::copy(path, *zipped))
            return Error::fill(error, versionsError(QStringLiteral("The earlier version could not be kept."), path));
        Error unzipError;
        const QUrl unzipped = MVDocumentZipArchive::unzipMorvessanFileAtURL(
            QUrl::fromLocalFile(*zipped), MVDocumentPackage::ThumbnailFileName, &unzipError);
        const QString picture = QDir(unzipped.toLocalFile())
                                    .filePath(MVDocumentPackage::QuickLookDirectoryName + QLatin1Char('/') +
                                              MVDocumentPackage::ThumbnailFileName);
        // The thumbnail is optional: a failed unzip or a missing picture leaves it empty, and the
        // state still counts as made. It is copied out because the unzipped folder is removed
        // right after.
        if (!unzipped.isEmpty() && QFile::copy(picture, scratch.filePath(QStringLiteral("thumbnail.png"))))
            *thumbnail = scratch.filePath(QStringLiteral("thumbnail.png"));
        if (!unzipped.isEmpty()) QDir(QFileInfo(unzipped.toLocalFile()).path()).removeRecursively();
        return true;
    }
    // The package without its versions, then zipped.
    const QString staged = scratch.filePath(name);
    // With the version folder included, each state would hold the earlier ones again.
    if (!FileVersion::linkTree(path, staged, FileVersion::VersionsFolderName, error)) return false;
    const QUrl archive = MVDocumentZipArchive::zipMorvessanFileAtURL(QUrl::fromLocalFile(staged), error);
    if (archive.isEmpty()) return false;
    *zipped = scratch.filePath(QStringLiteral("state.") + QFileInfo(path).suffix());
    // Renaming can fail between file systems, so copying is the second try; the archive's folder
    // is removed in either case, before the result is judged.
    const bool moved = QFile::rename(archive.toLocalFile(), *zipped) || QFile::copy(archive.toLocalFile(), *zipped);
    QDir(QFileInfo(archive.toLocalFile()).path()).removeRecursively();
    if (!moved) return Error::fill(error, versionsError(QStringLiteral("The earlier version could not be kept."), path));
    const QString picture = QDir(path).filePath(MVDocumentPackage::QuickLookDirectoryName + QLatin1Char('/') +
                                                MVDocumentPackage::ThumbnailFileName);
    if (QFileInfo::exists(picture)) *thumbnail = picture;
    return true;
}

// The version's contents at `destination`, in the form of a package or of the zipped file.
bool unpackVersion(const FileVersion& version, const QString& destination, bool asPackage, Error* error) {
    const QString source = version.url.toLocalFile();
    if (!asPackage) {
        // QFile::copy does not overwrite, so `destination` must be a free name; the callers make
        // one with a fresh UUID.
        if (QFile::copy(source, destination)) return true;
        return Error::fill(error, versionsError(QStringLiteral("The version could not be read."), source));
    }
    const QUrl unzipped = MVDocumentZipArchive::unzipMorvessanFileAtURL(version.url, error);
    if (unzipped.isEmpty()) return false;
    const bool linked = FileVersion::linkTree(unzipped.toLocalFile(), destination, FileVersion::VersionsFolderName, error);
    QDir(QFileInfo(unzipped.toLocalFile()).path()).removeRecursively();
    return linked;
}

std::mutex& clockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<QDateTime()>& installedClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now() {
    std::function<QDateTime()> clock;
    {
        // Only the copy is made under the lock. The clock is called after it is released, so a
        // clock that itself calls setClock does not deadlock.
        const std::lock_guard<std::mutex> lock(clockMutex());
        clock = installedClock();
    }
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

// The bytes of the item's state, its version folder left out.
qint64 sizeOfItem(const QString& path) {
    qint64 size = 0;
    for (const ItemFile& file : itemFiles(path)) size += file.status.st_size;
    return size;
}

// Drops the earlier states (never conflicts) in the version folder that the
// schedule no longer keeps and, oldest first, those past the bound; the newest stays.
void thinVersions(const QString& folder, const QString& extension, qint64 maximumBytes) {
    // The folder is listed again for the second pass, as the first may have removed versions.
    // Thinning is best effort: a version that cannot be removed stays, and the caller is not told.
    Error ignored;
    for (const FileVersion& version :
         FileVersionThinning::versionsPastTheSchedule(FileVersion::versionsInFolder(folder, extension), now()))
        (void)FileVersion::removeVersion(version, &ignored);
    for (const FileVersion& version :
         FileVersionThinning::versionsPastTheBound(FileVersion::versionsInFolder(folder, extension), maximumBytes))
        (void)FileVersion::removeVersion(version, &ignored);
}

// The newest earlier state (never a conflict) in the folder, if any.
std::optional<FileVersion> newestVersion(const QString& folder, const QString& extension) {
    // Relies on versionsInFolder listing the newest first; oldestVersion walks the same list
    // backwards for that reason.
    for (const FileVersion& version : FileVersion::versionsInFolder(folder, extension))
        if (!version.conflict) return version;
    return std::nullopt;
}

// The oldest earlier state (never a conflict) in the folder, if any.
std::optional<FileVersion> oldestVersion(const QString& folder, const QString& extension) {
    const QList<FileVersion> versions = FileVersion::versionsInFolder(folder, extension);
    for (auto version = versions.rbegin(); version != versions.rend(); ++version)
        if (!version->conflict) return *version;
    return std::nullopt;
}

}  // namespace

void MVDocumentVersions::setClock(std::function<QDateTime()> clock) {
    // An empty function brings back the system time, since now() falls back to it.
    const std::lock_guard<std::mutex> lock(clockMutex());
    installedClock() = std::move(clock);
}

// A document of 10 MB may keep 40 MB of earlier states.
qint64 MVDocumentVersions::maximumBytesOfVersions(qint64 documentBytes) { return 4 * documentBytes; }

QByteArray MVDocumentVersions::stampOfItemAtURL(const QUrl& url) {
    // An empty stamp means that there is no local item; a real one is 32 bytes long.
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The stamp is made of names, sizes, modification times and inode numbers, so no contents are
    // read. A file swapped for another of equal size and time still changes it through the inode,
    // and a copied document gets a stamp of its own.
    for (const ItemFile& file : itemFiles(url.toLocalFile())) {
        hash.addData(file.relativePath.toUtf8());
        // Not the change time: linking a file (as keeping a version does) changes it, not the contents.
        const qint64 numbers[] = {qint64(file.status.st_size), qint64(file.status.st_mtim.tv_sec),
                                  qint64(file.status.st_mtim.tv_nsec), qint64(file.status.st_ino)};
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(numbers), sizeof(numbers)));
    }
    return hash.result();
}

bool MVDocumentVersions::keepReplacedState(const QUrl& original, const QUrl& written, bool writtenZipped,
                                           bool conflict, Error* error) {
    const QString originalPath = original.toLocalFile();
    if (!QFileInfo::exists(originalPath)) return true;
    const QString extension = QFileInfo(originalPath).suffix();
    const QString from = FileVersion::versionsFolderOfItem(original);
    // A package holds its versions inside, so they must be in the written package before it
    // replaces the original. For a zipped document the folder follows from the original's URL, not
    // from that of the written file.
    const QString to = writtenZipped ? FileVersion::versionsFolderOfItem(original, false)
                                     : FileVersion::versionsFolderOfItem(written, true);
    if (from != to && QFileInfo(from).isDir()) {
        Error carryError;
        if (!FileVersion::linkTree(from, to, QString(), &carryError)) {
            // What was carried so far is removed, so that a partial set is not taken for the
            // whole; if the save goes on, the history starts afresh in `to`.
            FileVersion::removeItem(to);
            // Our own earlier states may stay behind rather than fail the
            // save; someone else's (a conflict) may not.
            const QList<FileVersion> left = FileVersion::versionsInFolder(from, extension);
            const bool conflicts =
                std::any_of(left.cbegin(), left.cend(), [](const FileVersion& version) { return version.conflict; });
            if (conflict || conflicts) return Error::fill(error, carryError);
        }
    }
    // The document's size in the form its states are kept in: a small
    // document's zipped state is larger than its package.
    const qint64 documentBytes = sizeOfItem(writtenZipped ? originalPath : written.toLocalFile());
    // The newest state counts as well when it is larger than the document: a document of 2 MB with
    // a newest state of 3 MB may keep 12 MB. Worked out anew on each call, since adding a state
    // changes which one is newest.
    const auto bound = [&] {
        const std::optional<FileVersion> newest = newestVersion(to, extension);
        return maximumBytesOfVersions(
            std::max(documentBytes, newest ? FileVersionThinning::sizeOfVersion(*newest) : qint64(0)));
    };
    // Thinned before the state is added, so the room it needs is free when space is short.
    thinVersions(to, extension, bound());
    // Each failed round removes one state and tries again in a fresh scratch folder, so the loop
    // ends at the latest when none is left.
    for (;;) {
        Error attempt;
        const ScratchFolder scratch;
        QString zipped;
        QString thumbnail;
        if (zippedStateOfItem(originalPath, scratch, &zipped, &thumbnail, &attempt) &&
            FileVersion::addVersion(to, zipped, extension, savedAtOfItem(originalPath), thumbnail, conflict, &attempt)) {
            thinVersions(to, extension, bound());
            return true;
        }
        // A conflict state is not given up quietly: the caller gets the error, and no older states
        // are dropped for another try.
        if (conflict) return Error::fill(error, attempt);
        // Out of room (or any other trouble): the oldest states make way, and
        // without any left the save goes on without keeping this one.
        const std::optional<FileVersion> oldest = oldestVersion(to, extension);
        // True here means that the save may go on, not that the state was kept.
        if (!oldest || !FileVersion::removeVersion(*oldest, &attempt)) return true;
    }
}

bool MVDocumentVersions::replaceItemWithVersion(const FileVersion& version, const QUrl& url, Error* error) {
    const Error failure = MVCoordinatedFileManager::coordinateNow({url}, true, [&version, &url] {
        Error local;
        const QString target = url.toLocalFile();
        const QFileInfo item(target);
        if (!item.exists() || !QFileInfo::exists(version.url.toLocalFile()))
            return versionsError(QStringLiteral("The document or its version is missing."), target);
        const bool asPackage = item.isDir();
        // The replacement lies in the target's own folder, so that the exchange needs no move
        // between file systems; the leading dot hides it.
        const QString replacement = QDir(item.path()).filePath(
            QStringLiteral(".%1.restoring-%2").arg(item.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // Unpacking comes first because keeping the current state thins the version folder and may
        // remove the very version being restored. The target keeps its contents until the
        // exchange, so a failure here only has the replacement to remove.
        if (!unpackVersion(version, replacement, asPackage, &local) ||
            !keepReplacedState(url, QUrl::fromLocalFile(replacement), !asPackage, false, &local)) {
            FileVersion::removeItem(replacement);
            return local;
        }
        bool replaced = false;
        QString reason;
        if (!FileVersion::exchangeItem(replacement, target, &replaced, &reason)) {
            FileVersion::removeItem(replacement);
            return versionsError(QStringLiteral("The document could not be replaced: %1.").arg(reason), target);
        }
        // Where something was replaced, the old item now has the replacement's name and is removed
        // under it.
        if (replaced) FileVersion::removeItem(replacement);
        return Error();
    });
    if (failure) return Error::fill(error, failure);
    return true;
}

bool MVDocumentVersions::createDocumentFromVersion(const FileVersion& version, const QUrl& url, Error* error) {
    const Error failure = MVCoordinatedFileManager::coordinateNow({url}, true, [&version, &url] {
        Error local;
        const QString target = url.toLocalFile();
        // The new document takes the form of the one the version belongs to.
        const QString versions = QFileInfo(version.url.toLocalFile()).path();
        // A package keeps its versions in a subfolder of this fixed name, so a version lying in
        // any other folder belongs to a zipped document.
        const bool asPackage = QFileInfo(versions).fileName() == FileVersion::VersionsFolderName;
        const QString staged = QDir(QFileInfo(target).path()).filePath(
            QStringLiteral(".%1.creating-%2").arg(QFileInfo(target).fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
        if (!unpackVersion(version, staged, asPackage, &local)) {
            FileVersion::removeItem(staged);
            return local;
        }
        bool replaced = false;
        QString reason;
        if (!FileVersion::exchangeItem(staged, target, &replaced, &reason)) {
            FileVersion::removeItem(staged);
            return versionsError(QStringLiteral("The new document could not be made: %1.").arg(reason), target);
        }
        return Error();
    });
    if (failure) return Error::fill(error, failure);
    return true;
}
