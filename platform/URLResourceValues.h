#pragma once

#include "platform/Error.h"

#include <QStringList>
#include <QUrl>
#include <QVariant>

// Resource values of local file URLs, read from the file system without
// following a final symbolic link. Cloud keys follow the local cloud
// container (platform/UbiquityContainer): its items are current, other items
// have no downloading status. Safe to use from any thread.
class URLResourceValues {
public:
    static const QString IsRegularFileKey;                   // bool
    static const QString IsDirectoryKey;                     // bool
    static const QString IsPackageKey;                       // bool: a directory with a package extension
    static const QString FileSizeKey;                        // quint64, regular files only
    static const QString ContentModificationDateKey;         // QDateTime
    static const QString NameKey;                            // QString
    static const QString IsUbiquitousItemKey;                // bool
    static const QString UbiquitousItemDownloadingStatusKey; // QString, cloud items only
    static const QString UbiquitousItemDownloadingErrorKey;  // Error, when there is one
    static const QString UbiquitousItemUploadingErrorKey;    // Error, when there is one

    static const QString DownloadingStatusNotDownloaded;  // "NSURLUbiquitousItemDownloadingStatusNotDownloaded"
    static const QString DownloadingStatusDownloaded;     // "NSURLUbiquitousItemDownloadingStatusDownloaded"
    static const QString DownloadingStatusCurrent;        // "NSURLUbiquitousItemDownloadingStatusCurrent"

    // Reads the value of `key`. True with an invalid `value` when the item has
    // no value for the key (or the key is unknown); false with an error when the
    // URL is not a local file or the item does not exist.
    static bool getResourceValue(const QUrl& url, const QString& key, QVariant* value, Error* error);

    // Extensions (compared without case) of the directories that the
    // application declares as packages; "morvessan" by default.
    static QStringList packageExtensions();
    static void setPackageExtensions(const QStringList& extensions);
};
