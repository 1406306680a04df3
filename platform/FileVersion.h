#pragma once

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <optional>

// One version of a file. Only the current version exists: nothing here keeps
// older versions, locally or in the local cloud container.
struct FileVersion {
    QUrl url;
    QDateTime modificationDate;
    bool current = true;

    // The version the file has now; none when the item does not exist.
    static std::optional<FileVersion> currentVersionOfItemAtURL(const QUrl& url);
    // The other versions kept on this machine: none.
    static QList<FileVersion> otherVersionsOfItemAtURL(const QUrl& url);
    // The versions kept only in the cloud: none, the container being local.
    static QList<FileVersion> nonlocalVersionsOfItemAtURL(const QUrl& url);
};
