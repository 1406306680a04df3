#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One version of a file or package. Besides the current one, an item keeps
// its earlier states in its version folder: "Versions" inside a package, the
// hidden folder ".<name>.Versions" beside a plain file. Each earlier state is
// one file named by the time it was saved ("<yyyy-MM-dd HH-mm-ss-zzz>" in UTC,
// "<time> conflict" for an unresolved conflict, with the item's extension),
// and its thumbnail, when there is one, a PNG of the same name beside it.
// What a stored state holds is the caller's business (documents keep their
// zipped form). Nothing here locks: callers coordinate (platform/FileLock).
struct FileVersion {
    QUrl url;  // the item itself for the current version, else the stored state
    QDateTime modificationDate;
    bool current = true;
    bool conflict = false;  // an unresolved conflict: a state someone else saved
    QUrl thumbnailURL;      // empty without a thumbnail
    bool hasLocalContents = true;

    bool hasThumbnail() const { return !thumbnailURL.isEmpty(); }
    // The item's name, which every version shares.
    QString localizedName() const;
    // The computer that saved the version: this one.
    QString localizedNameOfSavingComputer() const;
    bool operator==(const FileVersion& other) const { return url == other.url && current == other.current; }

    static const QString VersionsFolderName;  // "Versions"

    // The version the item has now; none when the item does not exist.
    static std::optional<FileVersion> currentVersionOfItemAtURL(const QUrl& url);
    // The earlier states kept (conflicts left out), newest first.
    static QList<FileVersion> otherVersionsOfItemAtURL(const QUrl& url);
    // The unresolved conflict versions, newest first.
    static QList<FileVersion> unresolvedConflictVersionsOfItemAtURL(const QUrl& url);
    // The versions kept only in the cloud: none, the container being local.
    static QList<FileVersion> nonlocalVersionsOfItemAtURL(const QUrl& url);

    // The states, conflicts included, stored in a version folder for items
    // of that extension, newest first.
    static QList<FileVersion> versionsInFolder(const QString& versionsFolder, const QString& extension);

    // The version folder of the item: inside it when it is a folder, beside it otherwise.
    static QString versionsFolderOfItem(const QUrl& url);
    // The version folder a package at `packagePath` or a plain file at `url` would have.
    static QString versionsFolderOfItem(const QUrl& url, bool isFolder);

    // Moves the file at `contentsPath` into `versionsFolder` (created when
    // missing) as the state saved at `savedAt` with the item's `extension`,
    // and the picture at `thumbnailPath`, when given, beside it. The stored
    // version, or none and the error (nothing moved).
    static std::optional<FileVersion> addVersion(const QString& versionsFolder, const QString& contentsPath,
                                                 const QString& extension, const QDateTime& savedAt,
                                                 const QString& thumbnailPath, bool conflict, Error* error);
    // Removes every version but the current one, conflicts included.
    [[nodiscard]] static bool removeOtherVersionsOfItemAtURL(const QUrl& url, Error* error);
    // A resolved conflict stays as an earlier state; the version with its new URL.
    static std::optional<FileVersion> setResolved(const FileVersion& version, Error* error);
    [[nodiscard]] static bool removeVersion(const FileVersion& version, Error* error);

    // Makes `to` hold what `from` holds, file by file as hard links (copies
    // where linking is refused); `excluding` names a top-level entry left out.
    // `to` must not exist. For folders that are only ever replaced, never
    // written in place.
    [[nodiscard]] static bool linkTree(const QString& from, const QString& to, const QString& excluding, Error* error);
    // Puts `source` at `target` in one step (an atomic exchange when `target`
    // exists); what was at `target` is then at `source` and `*replaced` says
    // so. `target` is never left empty.
    [[nodiscard]] static bool exchangeItem(const QString& source, const QString& target, bool* replaced,
                                           QString* reason);
    static bool removeItem(const QString& path);
};
