#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Bookmarks of local files. A bookmark holds the text of the item's absolute
// path; it resolves while the item exists. Its string form is Base64 in lines
// of 64 characters.

qint64 bookmarkCreationOptions();    // 1024
qint64 bookmarkResolutionOptions();  // 256

// The URL a bookmark names; empty for empty or unreadable data or when the item
// no longer exists. `isStale` (when given) is set to false: a path stays valid.
QUrl MVURLFromBookmarkData(const QByteArray& data, bool* isStale = nullptr);
// The bookmark of an existing local item; empty otherwise.
QByteArray MVBookmarkDataFromURL(const QUrl& url);
// The URL of a bookmark string; characters outside the Base64 alphabet (line
// breaks included) are skipped. Empty when the string names nothing.
QUrl MVURLFromBookmarkString(const QString& string);
// The bookmark string of an existing local item; empty otherwise.
QString MVBookmarkStringFromURL(const QUrl& url);
