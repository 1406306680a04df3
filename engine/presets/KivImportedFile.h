#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QUrl>

// The contents of a file a library imports. A file that cannot be read or is
// empty gives no contents and an error naming it, which the import hands to its
// completion instead of touching the group.
class KivImportedFile {
public:
    static QByteArray readContents(const QUrl& url, Error* error);
    // The import's error for that file: "The file "<name>" <reason>."
    static Error unreadableFileError(const QUrl& url, const QString& reason);
};
