/*
 * Keeps the earlier states of an item as files whose names carry the save time, an optional
 * counter, the conflict mark and the extension. addVersion writes such a name, versionsInFolder
 * parses it back and setResolved renames a state to drop the mark, so the three must agree on the
 * format. No index is kept: a listing reads the folder afresh. linkTree and exchangeItem serve the
 * replacing of whole items, one by building a tree out of hard links, the other by swapping an
 * item into place.
 */
#include "platform/FileVersion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

const QString FileVersion::VersionsFolderName = QStringLiteral("Versions");

namespace {

// A time written with this pattern is as long as the pattern itself, 23 characters for a
// four-digit year, which lets versionsInFolder cut it off a name by length. With another pattern,
// names already stored would no longer be read as times.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss-zzz");
const QString ConflictSuffix = QStringLiteral(" conflict");

Error versionError(qint64 code, const QString& description, const QString& path) {
    return Error(QStringLiteral("NSCocoaErrorDomain"), code,
                 {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, path}});
}

// Only the last suffix is replaced, so the conflict mark stays in the name: "T conflict.txt" has
// its picture at "T conflict.png". Renaming a state therefore means renaming its picture too.
QString thumbnailPathOf(const QString& versionPath) {
    const QFileInfo info(versionPath);
    return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".png"));
}

// The versions in the item's folder: conflicts or earlier states, newest first.
QList<FileVersion> storedVersions(const QUrl& url, bool conflicts) {
    QList<FileVersion> versions;
    // An item that is gone has no versions, even when a hidden version folder still lies beside
    // where it was.
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) return versions;
    for (const FileVersion& version : FileVersion::versionsInFolder(FileVersion::versionsFolderOfItem(url),
                                                                    QFileInfo(url.toLocalFile()).suffix()))
        if (version.conflict == conflicts) versions.append(version);
    return versions;
}

bool linkOrCopyFile(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A hard link needs no copying of contents but works only within one file system. Whatever
    // makes it fail, a copy is tried, and QFile::copy refuses an existing target.
    if (::link(source.constData(), target.constData()) == 0) return true;
    return QFile::copy(from, to);
}

}  // namespace

QList<FileVersion> FileVersion::versionsInFolder(const QString& versionsFolder, const QString& extension) {
    QList<FileVersion> versions;
    const QDir folder(versionsFolder);
    const QStringList filter{extension.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + extension};
    for (const QFileInfo& entry : folder.entryInfoList(filter, QDir::Files | QDir::Hidden)) {
        QString name = entry.completeBaseName();
        const bool conflict = name.endsWith(ConflictSuffix);
        // The mark is cut before the time is read, and the cut to the pattern's length then drops
        // a counter: "2024-05-01 09-30-00-125 2 conflict" is read as "2024-05-01 09-30-00-125".
        if (conflict) name.chop(ConflictSuffix.size());
        // A second state of the same millisecond carries a counter: "<time> 2".
        QDateTime saved = QDateTime::fromString(name.left(TimeFormat.size()), TimeFormat);
        // The digits were written in UTC but parsed as local time; this relabels them without
        // converting.
        saved.setTimeSpec(Qt::UTC);
        // A file whose name holds no time is still listed, dated by its last modification.
        if (!saved.isValid()) saved = entry.lastModified();
        FileVersion version;
        version.url = QUrl::fromLocalFile(entry.filePath());
        version.modificationDate = saved;
        version.current = false;
        version.conflict = conflict;
        const QString thumbnail = thumbnailPathOf(entry.filePath());
        if (QFileInfo::exists(thumbnail)) version.thumbnailURL = QUrl::fromLocalFile(thumbnail);
        versions.append(version);
    }
    std::stable_sort(versions.begin(), versions.end(), [](const FileVersion& a, const FileVersion& b) {
        return b.modificationDate < a.modificationDate ||
               (b.modificationDate == a.modificationDate && b.url.toLocalFile() < a.url.toLocalFile());
    });
    return versions;
}

QString FileVersion::localizedName() const {
    if (current) return QFileInfo(url.toLocalFile()).fileName();
    // A stored state sits in the item's folder ("<item>/Versions") or beside it (".<item>.Versions").
    const QFileInfo folder(QFileInfo(url.toLocalFile()).path());
    if (folder.fileName() == VersionsFolderName) return QFileInfo(folder.path()).fileName();
    QString name = folder.fileName();
    if (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    // ".Report.txt.Versions" has lost its dot by now and here loses the 9 characters of
    // ".Versions", which leaves "Report.txt".
    if (name.endsWith(QLatin1Char('.') + VersionsFolderName)) name.chop(VersionsFolderName.size() + 1);
    return name;
}

QString FileVersion::localizedNameOfSavingComputer() const { return QSysInfo::machineHostName(); }

std::optional<FileVersion> FileVersion::currentVersionOfItemAtURL(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) return std::nullopt;
    return FileVersion{url, info.lastModified(), true, false, {}, true};
}

QList<FileVersion> FileVersion::otherVersionsOfItemAtURL(const QUrl& url) { return storedVersions(url, false); }

QList<FileVersion> FileVersion::unresolvedConflictVersionsOfItemAtURL(const QUrl& url) {
    return storedVersions(url, true);
}

QList<FileVersion> FileVersion::nonlocalVersionsOfItemAtURL(const QUrl&) { return {}; }

QString FileVersion::versionsFolderOfItem(const QUrl& url) {
    return versionsFolderOfItem(url, QFileInfo(url.toLocalFile()).isDir());
}

// The kind is passed in, not read from the disk, so the answer can be had for an item that does
// not exist yet. "/a/Doc" gives "/a/Doc/Versions" as a folder and "/a/.Doc.Versions" as a file.
QString FileVersion::versionsFolderOfItem(const QUrl& url, bool isFolder) {
    const QFileInfo info(url.toLocalFile());
    if (isFolder) return QDir(info.filePath()).filePath(VersionsFolderName);
    return QDir(info.path()).filePath(QStringLiteral(".%1.%2").arg(info.fileName(), VersionsFolderName));
}

std::optional<FileVersion> FileVersion::addVersion(const QString& versionsFolder, const QString& contentsPath,
                                                   const QString& extension, const QDateTime& savedAt,
                                                   const QString& thumbnailPath, bool conflict, Error* error) {
    if (!QDir().mkpath(versionsFolder)) {
        Error::fill(error, versionError(512, QStringLiteral("The version folder could not be made."), versionsFolder));
        return std::nullopt;
    }
    // Written in UTC whatever zone savedAt is in, because versionsInFolder reads the digits as
    // UTC.
    const QString time = savedAt.toUTC().toString(TimeFormat);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    const QDir folder(versionsFolder);
    QString path;
    for (int counter = 1;; ++counter) {
        const QString base = counter == 1 ? time : QStringLiteral("%1 %2").arg(time).arg(counter);
        path = folder.filePath(base + (conflict ? ConflictSuffix : QString()) + suffix);
        // A base name counts as taken when either its plain or its conflict spelling exists, so
        // that setResolved can normally drop the mark without a clash. With "T.txt" stored, a
        // conflict saved at T becomes "T 2 conflict.txt".
        if (!QFileInfo::exists(path) && !QFileInfo::exists(folder.filePath(base + suffix)) &&
            !QFileInfo::exists(folder.filePath(base + ConflictSuffix + suffix)))
            break;
    }
    const QByteArray from = QFile::encodeName(contentsPath);
    const QByteArray to = QFile::encodeName(path);
    // RENAME_NOREPLACE covers the gap between the check above and the move: a name taken meanwhile
    // makes the move fail instead of overwriting a stored state.
    bool stored = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    // From another file system: copied, then the original removed.
    if (!stored && errno == EXDEV && QFile::copy(contentsPath, path)) {
        // Reached only once the copy has succeeded, so a failed copy leaves the original where it
        // was.
        QFile::remove(contentsPath);
        stored = true;
    }
    if (!stored) {
        Error::fill(error, versionError(512,
                                        QStringLiteral("The earlier version could not be kept: %1.")
                                            .arg(QString::fromLocal8Bit(std::strerror(errno))),
                                        path));
        return std::nullopt;
    }
    FileVersion version{QUrl::fromLocalFile(path), savedAt, false, conflict, {}, true};
    // The picture is copied, so its source stays. It is optional: when the copy fails, the version
    // is still returned, without a thumbnail.
    if (!thumbnailPath.isEmpty() && QFile::copy(thumbnailPath, thumbnailPathOf(path)))
        version.thumbnailURL = QUrl::fromLocalFile(thumbnailPathOf(path));
    return version;
}

bool FileVersion::removeOtherVersionsOfItemAtURL(const QUrl& url, Error* error) {
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
        return Error::fill(error, versionError(4, QStringLiteral("The item does not exist."), url.toLocalFile()));
    const QString folder = versionsFolderOfItem(url);
    // Without a version folder there is nothing to remove, which counts as success.
    if (!QFileInfo::exists(folder)) return true;
    if (!QDir(folder).removeRecursively())
        return Error::fill(error, versionError(512, QStringLiteral("The earlier versions could not be removed."), folder));
    return true;
}

std::optional<FileVersion> FileVersion::setResolved(const FileVersion& version, Error* error) {
    if (!version.conflict) return version;
    const QFileInfo info(version.url.toLocalFile());
    QString base = info.completeBaseName();
    // Cut by length without looking at the text, which relies on the conflict flag going with a
    // name that ends in the mark, as versionsInFolder and addVersion set it.
    base.chop(ConflictSuffix.size());
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString target = QDir(info.path()).filePath(base + suffix);
    // Counts from 2 as addVersion does: with "T.txt" taken, "T conflict.txt" becomes "T 2.txt",
    // whose time is still read as T.
    for (int counter = 2; QFileInfo::exists(target); ++counter)
        target = QDir(info.path()).filePath(QStringLiteral("%1 %2").arg(base).arg(counter) + suffix);
    if (!QFile::rename(info.filePath(), target)) {
        Error::fill(error, versionError(512, QStringLiteral("The conflict could not be marked resolved."), info.filePath()));
        return std::nullopt;
    }
    FileVersion resolved = version;
    resolved.url = QUrl::fromLocalFile(target);
    resolved.conflict = false;
    // The copied URL names the picture by the state's old name. It is set again only when the
    // picture could be renamed too, and a failure there does not undo the resolving.
    resolved.thumbnailURL = QUrl();
    if (version.hasThumbnail() && QFile::rename(version.thumbnailURL.toLocalFile(), thumbnailPathOf(target)))
        resolved.thumbnailURL = QUrl::fromLocalFile(thumbnailPathOf(target));
    return resolved;
}

bool FileVersion::removeVersion(const FileVersion& version, Error* error) {
    if (version.current)
        return Error::fill(error, versionError(512, QStringLiteral("The current version cannot be removed."),
                                               version.url.toLocalFile()));
    // The result of removing the picture is not looked at; the state's own removal decides
    // success.
    if (version.hasThumbnail()) QFile::remove(version.thumbnailURL.toLocalFile());
    if (!removeItem(version.url.toLocalFile()))
        return Error::fill(error, versionError(512, QStringLiteral("The version could not be removed."),
                                               version.url.toLocalFile()));
    return true;
}

bool FileVersion::linkTree(const QString& from, const QString& to, const QString& excluding, Error* error) {
    const auto failed = [&](const QString& path) {
        return Error::fill(error, versionError(512, QStringLiteral("\"%1\" could not be carried over.").arg(path), path));
    };
    // An existing `to` is refused so that older contents cannot mix with the new. A failure
    // further on leaves in `to` what was carried over so far.
    if (QFileInfo::exists(to) || !QDir().mkpath(to)) return failed(to);
    const QDir source(from);
    QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString relative = source.relativeFilePath(entry.filePath());
        // The slash keeps the match to whole names: excluding "Versions" drops "Versions" and
        // "Versions/a.txt" but keeps "Versions2".
        if (!excluding.isEmpty() && (relative == excluding || relative.startsWith(excluding + QLatin1Char('/'))))
            continue;
        const QString target = QDir(to).filePath(relative);
        if (entry.isSymLink()) continue;
        if (entry.isDir()) {
            if (!QDir().mkpath(target)) return failed(target);
        } else if (!QDir().mkpath(QFileInfo(target).path()) || !linkOrCopyFile(entry.filePath(), target)) {
            return failed(target);
        }
    }
    return true;
}

bool FileVersion::exchangeItem(const QString& source, const QString& target, bool* replaced, QString* reason) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    *replaced = QFileInfo(target).exists() || QFileInfo(target).isSymLink();
    // exists() follows links, so the separate link test makes a dangling link count as something
    // to replace.
    if (!*replaced) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
        // EINVAL and ENOSYS are what a file system or kernel without the flag answers, so only
        // these two go on to the plain rename; another error is reported as it is.
        if (errno != EINVAL && errno != ENOSYS) return (*reason = QString::fromLocal8Bit(std::strerror(errno)), false);
        if (::rename(from.constData(), to.constData()) == 0) return true;
        return (*reason = QString::fromLocal8Bit(std::strerror(errno)), false);
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return (*reason = QString::fromLocal8Bit(std::strerror(errno)), false);
    // A file system without exchange: move the old version aside, the new one in, and back on failure.
    const QByteArray aside = QFile::encodeName(source + QStringLiteral(".previous"));
    // When this first move fails nothing has changed place yet, so there is nothing to put back.
    if (::rename(to.constData(), aside.constData()) != 0) {
        return (*reason = QString::fromLocal8Bit(std::strerror(errno)), false);
    }
    // On failure the reason is taken from errno before the old version is moved back, since that
    // rename could overwrite it.
    if (::rename(from.constData(), to.constData()) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        ::rename(aside.constData(), to.constData());
        return false;
    }
    // The old version ends where the new one was, as an exchange leaves it.
    if (::rename(aside.constData(), from.constData()) != 0) removeItem(QFile::decodeName(aside));
    return true;
}

bool FileVersion::removeItem(const QString& path) {
    const QFileInfo info(path);
    // isDir() follows links, so without the link test a link to a folder would be handled as the
    // folder itself; this way only the link is removed and what it points to stays.
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}
