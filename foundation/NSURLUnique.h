#pragma once

#include <QString>
#include <QUrl>

// A URL in `parentDirectory` that names no existing item: `name` (made safe
// as one path component) with `extension` appended when it is not empty, else
// the first of "name 2", "name 3", ... that is free. The name is not split
// first: with "Sketch 2" taken the answer is "Sketch 2 2". With `isUbiquitous`
// an item counts as taken when the cloud container knows it, otherwise when
// it exists. A name too long for the names a save derives from it is cut at
// a character boundary so that it, its counter and the extension stay within
// maximumFilenameBytes (foundation/NSStringUnique.h). Nothing is created.
QUrl uniqueFileURL(const QString& name, const QString& withExtension, const QUrl& parentDirectory,
                   bool isDirectory, bool isUbiquitous);
QUrl uniqueLocalFileURL(const QString& name, const QString& withExtension, const QUrl& parentDirectory,
                        bool isDirectory);
QUrl uniqueCloudFileURL(const QString& name, const QString& withExtension, const QUrl& parentDirectory,
                        bool isDirectory);
// The same after passing a non-empty suffix through baseName().
QUrl uniqueFileURL(const QString& name, const QString& withSuffix, const QString& withExtension,
                   const QUrl& parentDirectory, bool isDirectory, bool isUbiquitous);

// With `local`, whether the item exists; otherwise whether the cloud container knows it.
bool checkItemIsReachable(const QUrl& url, bool local);
// `path` followed by " <counter>", then "." and the extension when it is not empty.
QUrl nextFileURLWithPath(const QString& path, qint64 counter, const QString& pathExtension, bool isDirectory);
