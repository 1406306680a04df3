/*
 * Stores data as a file below the temporary directory and returns its path, or removes a whole
 * sub-directory again. Both functions build the folder path in the same way, so the name given
 * when saving also finds the folder for deletion.
 */
#include "foundation/NSDataTemporarySave.h"

#include "foundation/CocoaErrors.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/NSStringUnique.h"

#include <QDir>
#include <QSaveFile>

namespace {

bool failed(Error* error, const QString& description, const QString& path) {
    return Error::fill(error, Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                    {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, path}}));
}

}  // namespace

QString saveInTemporaryDirectoryWithName(const QByteArray& data, const QString& name, const QString& directory,
                                         Error* error) {
    const QUrl temporary = KivDirectoryUtility::temporaryDirectory();
    if (temporary.isEmpty()) {
        failed(error, QStringLiteral("The temporary folder is not available."), QString());
        return {};
    }
    QString folder = temporary.toLocalFile();
    if (!directory.isEmpty()) {
        folder = QDir(folder).filePath(safeFilename(directory));
        // The existence test comes first because mkdir reports failure for a directory that is
        // already there. It creates a single level, so the temporary directory itself must exist.
        if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
            failed(error, QStringLiteral("The temporary folder could not be created."), folder);
            return {};
        }
    }
    const QString path = QDir(folder).filePath(safeFilename(name));
    QSaveFile file(path);
    // The order matters: the target path gets the new content only at commit. After a short write,
    // commit is skipped and QSaveFile discards what was written.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        failed(error, QStringLiteral("The temporary file could not be written."), path);
        return {};
    }
    return path;
}

void deleteTemporaryDirectory(const QString& directory) {
    if (directory.isEmpty()) return;
    const QUrl temporary = KivDirectoryUtility::temporaryDirectory();
    if (temporary.isEmpty()) return;
    QDir folder(QDir(temporary.toLocalFile()).filePath(safeFilename(directory)));
    if (folder.exists()) folder.removeRecursively();
}
