#pragma once

#include "app/documents/MVZipArchive.h"
#include "platform/Error.h"

#include <QString>
#include <QUrl>

// The zipped form of a document: one ZIP file of the package's contents,
// stored uncompressed and without a top folder, with the extension
// "morvessan". Reading also accepts an archive whose top level is one folder
// named exactly like the zipped file. Zipping and unzipping go through new
// temporary directories; the caller removes what it no longer needs.
class MVDocumentZipArchive {
public:
    static const QString temporaryZippedSuffix;    // "Temporary-Zipped.morvessan"
    static const QString temporaryUnzippedSuffix;  // "Temporary-Unzipped.morvessan"

    // Zips the package directory into "<name>-Temporary-Zipped.morvessan" in
    // a new temporary directory; its URL, or empty with error 100 in front.
    static QUrl zipMorvessanFileAtURL(const QUrl& url, Error* outError);

    // Unzips into a directory "<name>-Temporary-Unzipped.morvessan" in a new
    // temporary directory and returns the package in it (the inner folder
    // when the archive kept one), or empty with the unzip error in front and
    // the destination removed. With `untilFile`, extraction stops after the
    // first entry of that file name and counts as a success.
    static QUrl unzipMorvessanFileAtURL(const QUrl& url, Error* outError);
    static QUrl unzipMorvessanFileAtURL(const QUrl& url, const QString& untilFile, Error* outError);

    // A regular file of the zipped document type; never a package directory.
    static bool isDocumentInZipFormat(const QUrl& url);
    // Whether the unzipped directory holds the package in an inner folder
    // named like the zipped file.
    static bool doesDocument(const QUrl& document, const QUrl& preserveParentDirectory);
    // That inner folder, or the directory itself.
    static QUrl extractDocument(const QUrl& document, const QUrl& fromParentDirectory);

private:
    MVDocumentZipArchive() = delete;
};

// Stops an extraction after the entry of a given file name was written.
class MVDocumentZipArchiveDelegate : public MVZipArchiveUnzipDelegate {
public:
    explicit MVDocumentZipArchiveDelegate(QString filename) : filenameToFind_(std::move(filename)) {}

    const QString& filenameToFind() const { return filenameToFind_; }
    bool found() const { return found_; }

    bool shouldUnzipFileAtIndex(qint64 index, qint64 totalFiles, const QString& archivePath,
                                const QString& entryName) override;
    void didUnzipFileAtIndex(qint64 index, qint64 totalFiles, const QString& archivePath,
                             const QString& unzippedFilePath) override;

private:
    QString filenameToFind_;
    bool found_ = false;
};
