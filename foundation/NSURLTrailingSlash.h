#pragma once

#include <QUrl>

// Whether the URL's text ends in "/".
bool hasTrailingSlash(const QUrl& url);
// The URL without its final "/", or the URL itself when it has none.
QUrl URLByDeletingTrailingSlash(const QUrl& url);
// The URL with "/" appended unless it already ends in one.
QUrl URLByAppendingTrailingSlash(const QUrl& url);
