#pragma once

#include <QString>
#include <QUrl>

// Creates the directory with its missing intermediate directories. Returns
// the argument on success (also when the directory exists), empty on failure.
QUrl createDirectoryAtURL(const QUrl& url);
QString createDirectoryAtPath(const QString& path);
