#pragma once

#include <QUrl>

// Kinds of file-system items; false when the item cannot be read (for
// example when it does not exist). A package is also a directory.
bool isFile(const QUrl& url);
bool isPackage(const QUrl& url);
bool isDirectory(const QUrl& url);
