#include "platform/FileVersion.h"

#include <QFileInfo>

std::optional<FileVersion> FileVersion::currentVersionOfItemAtURL(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) return std::nullopt;
    return FileVersion{url, info.lastModified(), true};
}

QList<FileVersion> FileVersion::otherVersionsOfItemAtURL(const QUrl&) { return {}; }

QList<FileVersion> FileVersion::nonlocalVersionsOfItemAtURL(const QUrl&) { return {}; }
