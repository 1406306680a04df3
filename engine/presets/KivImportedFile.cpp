/*
 * Reads a whole file for an import and turns a failure to open it, or empty contents, into an
 * error carrying the file's name and path.
 */
#include "engine/presets/KivImportedFile.h"

#include "engine/properties/KivPresetImporter.h"

#include <QFile>

namespace {

constexpr qint64 kUnreadableFile = 2;

}  // namespace

Error KivImportedFile::unreadableFileError(const QUrl& url, const QString& reason) {
    return Error(KivPresetImporter::ErrorDomain, kUnreadableFile,
                 {{Error::LocalizedDescriptionKey, QStringLiteral("The file \"%1\" %2.").arg(url.fileName(), reason)},
                  {Error::FilePathKey, url.toLocalFile()}});
}

QByteArray KivImportedFile::readContents(const QUrl& url, Error* error) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = unreadableFileError(url, QStringLiteral("could not be read"));
        return {};
    }
    QByteArray contents = file.readAll();
    // Empty contents are returned either way; a caller passing a null error pointer can detect
    // failure only by them.
    if (contents.isEmpty() && error) *error = unreadableFileError(url, QStringLiteral("is empty"));
    return contents;
}
