/*
 * Names an item from its URL, dropping a trailing slash first because fileName is empty for a path
 * ending in one.
 */
#include "foundation/NSURLFilename.h"

QString filename(const QUrl& url) {
    const QString name = url.adjusted(QUrl::StripTrailingSlash).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".profile" stays whole.
    return dot > 0 ? name.left(dot) : name;
}
