/*
 * Measures a folder by walking its tree and any other item by its file-size resource value. Inside
 * a folder, an item that lstat cannot read adds nothing and the walk goes on, so the total may be
 * partial.
 */
#include "foundation/NSURLFileSize.h"

#include "foundation/NSURLFileSystemResource.h"
#include "foundation/NSURLResourceValues.h"
#include "platform/URLResourceValues.h"

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

std::optional<quint64> calculateFileSize(const QUrl& url) {
    if (isDirectory(url)) {
        // An empty folder therefore gives 0, not an empty optional.
        quint64 total = 0;
        // Symbolic links count with their own size and are not followed.
        QDirIterator items(url.toLocalFile(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (items.hasNext()) {
            struct stat status {};
            if (::lstat(QFile::encodeName(items.next()).constData(), &status) == 0)
                total += static_cast<quint64>(status.st_size);
        }
        return total;
    }
    QVariant size;
    // A read that succeeds but leaves no value counts as unknown, not as size 0.
    if (!getResourceValue(url, &size, URLResourceValues::FileSizeKey) || !size.isValid()) return std::nullopt;
    return size.toULongLong();
}
