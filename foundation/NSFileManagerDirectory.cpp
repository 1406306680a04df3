/*
 * Creates directories by path; the URL form refuses non-local URLs, then goes through the path
 * form.
 */
#include "foundation/NSFileManagerDirectory.h"

#include <QDir>

QString createDirectoryAtPath(const QString& path) {
    if (path.isEmpty() || !QDir().mkpath(path)) return {};
    return path;
}

QUrl createDirectoryAtURL(const QUrl& url) {
    if (!url.isLocalFile() || createDirectoryAtPath(url.toLocalFile()).isEmpty()) return {};
    return url;
}
