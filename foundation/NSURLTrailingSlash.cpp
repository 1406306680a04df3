/*
 * Tests and edits the final slash on the fully encoded text, which is then parsed back strictly.
 * The query counts too: "/a/?q=1" has no trailing slash.
 */
#include "foundation/NSURLTrailingSlash.h"

bool hasTrailingSlash(const QUrl& url) { return url.toString(QUrl::FullyEncoded).endsWith(QLatin1Char('/')); }

QUrl URLByDeletingTrailingSlash(const QUrl& url) {
    if (!hasTrailingSlash(url)) return url;
    // One slash goes per call.
    return QUrl(url.toString(QUrl::FullyEncoded).chopped(1), QUrl::StrictMode);
}

QUrl URLByAppendingTrailingSlash(const QUrl& url) {
    if (hasTrailingSlash(url)) return url;
    return QUrl(url.toString(QUrl::FullyEncoded) + QLatin1Char('/'), QUrl::StrictMode);
}
