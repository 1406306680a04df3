/*
 * Turns a package directory into a zipped document file and back, each time working in a new
 * temporary directory. Unzipping runs with a delegate that can stop early, then looks whether the
 * archive kept its top folder and returns either that folder or the destination itself. The
 * delegate's found flag lets the unzip method tell a wanted stop from a failure.
 */
#include "app/documents/MVDocumentZipArchive.h"

#include "app/documents/MVFileFormat.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSURLFilename.h"

#include <QDir>
#include <QFileInfo>

const QString MVDocumentZipArchive::temporaryZippedSuffix = QStringLiteral("Temporary-Zipped.morvessan");
const QString MVDocumentZipArchive::temporaryUnzippedSuffix = QStringLiteral("Temporary-Unzipped.morvessan");

namespace {

// "<name>-<suffix>" in a new unique temporary directory; empty when none could be made.
QString temporaryPath(const QUrl& url, const QString& suffix) {
    const QUrl directory = KivDirectoryUtility::uniqueTemporarySubdirectory();
    if (directory.isEmpty()) return {};
    return QDir(directory.toLocalFile()).filePath(QStringLiteral("%1-%2").arg(filename(url), suffix));
}

}  // namespace

QUrl MVDocumentZipArchive::zipMorvessanFileAtURL(const QUrl& url, Error* outError) {
    const QString target = temporaryPath(url, temporaryZippedSuffix);
    Error error;
    if (!target.isEmpty() && MVZipArchive::createZipFileAtPath(target, url.toLocalFile(), false, 0, &error)) {
        return QUrl::fromLocalFile(target);
    }
    // Also reached when no temporary path could be made; the underlying error is then still a
    // blank one.
    if (outError) *outError = MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotWriteFile), error);
    return {};
}

QUrl MVDocumentZipArchive::unzipMorvessanFileAtURL(const QUrl& url, Error* outError) {
    return unzipMorvessanFileAtURL(url, QString(), outError);
}

QUrl MVDocumentZipArchive::unzipMorvessanFileAtURL(const QUrl& url, const QString& untilFile, Error* outError) {
    const QString destination = temporaryPath(url, temporaryUnzippedSuffix);
    if (destination.isEmpty()) {
        MVChainError(outError, MVFileReadError(NSFileWriteUnknownError));
        return {};
    }
    MVDocumentZipArchiveDelegate delegate(untilFile);
    Error error;
    const bool unzipped = MVZipArchive::unzipFileAtPath(url.toLocalFile(), destination, true, &error, &delegate);
    // A false result without an error, once the wanted file was found, is taken as the requested
    // stop and not as a failure.
    if (unzipped || (!error && delegate.found())) {
        const QUrl destinationURL = QUrl::fromLocalFile(destination);
        return doesDocument(url, destinationURL) ? extractDocument(url, destinationURL) : destinationURL;
    }
    MVChainError(outError, error);
    QDir(destination).removeRecursively();
    return {};
}

bool MVDocumentZipArchive::isDocumentInZipFormat(const QUrl& url) {
    Error error;
    const QString type = MVFileFormat::typeIdentifierForURL(url, &error);
    return !type.isEmpty() && QFileInfo(url.toLocalFile()).isFile() && type == MVFileFormat::nativeZippedUTI;
}

bool MVDocumentZipArchive::doesDocument(const QUrl& document, const QUrl& preserveParentDirectory) {
    // The search hands the parent back unchanged when nothing matches, so a different URL means an
    // inner folder was found.
    return extractDocument(document, preserveParentDirectory) != preserveParentDirectory;
}

// Compares whole names exactly: for "Sketch.morvessan" an entry "Sketch.morvessan" is returned,
// while "sketch.morvessan" or "Sketch" leaves the parent as the result.
QUrl MVDocumentZipArchive::extractDocument(const QUrl& document, const QUrl& fromParentDirectory) {
    const QString name = QFileInfo(document.toLocalFile()).fileName();
    const QDir directory(fromParentDirectory.toLocalFile());
    for (const QFileInfo& entry : directory.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.fileName() == name) return QUrl::fromLocalFile(entry.filePath());
    }
    return fromParentDirectory;
}

bool MVDocumentZipArchiveDelegate::shouldUnzipFileAtIndex(qint64, qint64, const QString&, const QString&) {
    // The flag is set only after the wanted entry was written, so that entry itself is never
    // refused, just those after it.
    return !found_;
}

void MVDocumentZipArchiveDelegate::didUnzipFileAtIndex(qint64, qint64, const QString&,
                                                       const QString& unzippedFilePath) {
    // Only the last path component counts, so the file matches at any depth. An empty name never
    // matches, and the whole archive is extracted.
    if (!filenameToFind_.isEmpty() && QFileInfo(unzippedFilePath).fileName() == filenameToFind_) found_ = true;
}
