/*
 * Decides containment by comparing path text after cleaning both paths and resolving their
 * symbolic links. The folder must exist, but the other item need not: its nearest existing
 * ancestor is resolved and the remaining names are appended.
 */
#include "foundation/NSURLRelationship.h"

#include "foundation/CocoaErrors.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The path with symbolic links resolved as far as the item exists.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    // canonicalFilePath is empty for a missing item. If "/link" points to "/real", the missing
    // "/link/new.txt" becomes "/real/new.txt".
    const QString parent = info.absolutePath();
    // The root is its own parent, so this test ends the recursion.
    if (parent == path) return QDir::cleanPath(info.absoluteFilePath());
    return QDir(resolved(parent)).filePath(info.fileName());
}

}  // namespace

bool contains(const QUrl& directory, const QUrl& other, Error* error) {
    if (!directory.isLocalFile() || !other.isLocalFile() || !QFileInfo(directory.toLocalFile()).isDir()) {
        return Error::fill(error, Error(NSCocoaErrorDomain, NSFileReadNoSuchFileError,
                                        {{Error::LocalizedDescriptionKey, QStringLiteral("The folder does not exist.")},
                                         {Error::FilePathKey, directory.toLocalFile()}}));
    }
    const QString parent = resolved(QDir::cleanPath(directory.toLocalFile()));
    const QString item = resolved(QDir::cleanPath(other.toLocalFile()));
    // The added slash keeps "/a/bc" out of "/a/b". The root already ends in one, and the
    // inequality keeps it from containing itself.
    return item.startsWith(parent == QLatin1String("/") ? parent : parent + QLatin1Char('/')) && item != parent;
}

bool contains(const QUrl& directory, const QUrl& other) { return contains(directory, other, nullptr); }
