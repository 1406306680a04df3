/*
 * Compares URLs by their normalised text; symbolic links are not resolved, so a link and its
 * target differ.
 */
#include "foundation/NSURLFileURL.h"

#include <QDir>

namespace {

QUrl standardized(const QUrl& url) {
    // cleanPath also drops a trailing slash.
    if (url.isLocalFile()) return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
    return url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash);
}

}  // namespace

bool isEqualToFileURL(const QUrl& url, const QUrl& other) { return standardized(url) == standardized(other); }
