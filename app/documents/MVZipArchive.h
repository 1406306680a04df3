#pragma once

#include "platform/Error.h"

#include <QString>

// Told about each entry while an archive is extracted.
class MVZipArchiveUnzipDelegate {
public:
    virtual ~MVZipArchiveUnzipDelegate() = default;
    // Asked before an entry is extracted; false skips it.
    virtual bool shouldUnzipFileAtIndex(qint64 index, qint64 totalFiles, const QString& archivePath,
                                        const QString& entryName) = 0;
    // Told after an entry was written to `unzippedFilePath`.
    virtual void didUnzipFileAtIndex(qint64 index, qint64 totalFiles, const QString& archivePath,
                                     const QString& unzippedFilePath) = 0;
};

// ZIP archives over minizip: an archive made from a directory, and an archive
// extracted into a directory.
//
// Extraction is safe against hostile archives: before anything is written,
// every entry is checked, and the whole archive is refused when one names an
// absolute path, climbs out with "..", is a symbolic link or is encrypted;
// nothing is ever written outside the destination.
class MVZipArchive {
public:
    static const QString ErrorDomain;  // "MVZipArchiveErrorDomain"
    enum ErrorCode : qint64 {
        ErrorCodeFailedOpenZipFile = -1,
        ErrorCodeFailedOpenFileInZip = -2,
        ErrorCodeFileInfoNotLoadable = -3,
        ErrorCodeFileContentNotReadable = -4,
        ErrorCodeFailedToWriteFile = -5,
        ErrorCodeInvalidArguments = -6,
        ErrorCodeUnsafeEntry = -7,
    };

    // Archives everything below `directoryPath` (directories as entries of
    // their own, so empty ones survive; symbolic links are left out) under
    // paths relative to it, or to its parent with `keepParentDirectory`.
    // Level 0 stores the entries uncompressed; -1 is zlib's default.
    [[nodiscard]] static bool createZipFileAtPath(const QString& path, const QString& directoryPath,
                                                  bool keepParentDirectory, int compressionLevel, Error* error = nullptr);

    // Extracts the archive into `destination` (created when missing),
    // overwriting files already there.
    [[nodiscard]] static bool unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                                              Error* error, MVZipArchiveUnzipDelegate* delegate = nullptr);

private:
    MVZipArchive() = delete;
};
