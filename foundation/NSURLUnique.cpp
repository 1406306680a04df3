/*
 * Finds a free URL for a new item in a folder: the name is made usable as one component, cut to
 * length, given its extension and tested, first bare and then with counters from 2 up. The local,
 * cloud and suffix variants all end in the same search, where isUbiquitous chooses what is tested.
 * Nothing is created or reserved, so the URL is free only as of the check.
 */
#include "foundation/NSURLUnique.h"

#include "foundation/NSStringAdditions.h"
#include "foundation/NSStringUnique.h"
#include "platform/UbiquityContainer.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString withExtension(const QString& path, const QString& extension) {
    return isEmptyString(extension) ? path : path + QLatin1Char('.') + extension;
}

}  // namespace

bool checkItemIsReachable(const QUrl& url, bool local) {
    if (!local) return UbiquityContainer::isUbiquitousItem(url);
    if (!url.isLocalFile()) return false;
    const QFileInfo info(url.toLocalFile());
    // exists follows links and is false for a broken one, yet the link still occupies the name.
    return info.exists() || info.isSymLink();
}

QUrl nextFileURLWithPath(const QString& path, qint64 counter, const QString& pathExtension, bool) {
    return QUrl::fromLocalFile(withExtension(path + QLatin1Char(' ') + QString::number(counter), pathExtension));
}

QUrl uniqueFileURL(const QString& name, const QString& withExtensionText, const QUrl& parentDirectory,
                   bool isDirectory, bool isUbiquitous) {
    // Callers get an empty URL for a parent that is not a local folder URL.
    if (!parentDirectory.isLocalFile()) return {};
    const QString safe = safeFilename(name);
    // The name with its counter and extension leaves room for every name derived from it.
    const qsizetype room = maximumFilenameBytes - withExtension(QString(), withExtensionText).toUtf8().size();
    const QDir folder(parentDirectory.toLocalFile());
    // Cutting can leave an empty name, so safeFilename runs again on the result.
    const QUrl first = QUrl::fromLocalFile(withExtension(folder.filePath(safeFilename(truncatedToBytes(safe, room))), withExtensionText));
    if (!checkItemIsReachable(first, !isUbiquitous)) return first;
    for (qint64 counter = 2;; ++counter) {
        // The blank and digits take their share of the room: with ".png" the room is 191 - 4 = 187
        // bytes, so counter 12 leaves 184 for the base. The base is cut anew each pass because
        // counters grow longer.
        const qsizetype counterBytes = QString::number(counter).size() + 1;
        // A counter already in the name stays, unlike in uniqueFilename: a taken "Sketch 2" leads
        // to "Sketch 2 2".
        const QString base = folder.filePath(safeFilename(truncatedToBytes(safe, room - counterBytes)));
        const QUrl candidate = nextFileURLWithPath(base, counter, withExtensionText, isDirectory);
        if (!checkItemIsReachable(candidate, !isUbiquitous)) return candidate;
    }
}

QUrl uniqueLocalFileURL(const QString& name, const QString& withExtensionText, const QUrl& parentDirectory,
                        bool isDirectory) {
    return uniqueFileURL(name, withExtensionText, parentDirectory, isDirectory, false);
}

QUrl uniqueCloudFileURL(const QString& name, const QString& withExtensionText, const QUrl& parentDirectory,
                        bool isDirectory) {
    return uniqueFileURL(name, withExtensionText, parentDirectory, isDirectory, true);
}

QUrl uniqueFileURL(const QString& name, const QString& withSuffix, const QString& withExtensionText,
                   const QUrl& parentDirectory, bool isDirectory, bool isUbiquitous) {
    // With suffix "copy", "Sketch copy 3" becomes "Sketch copy", so the search starts again from
    // the name without a counter.
    const QString named = isEmptyString(withSuffix) ? name : baseName(name, withSuffix);
    return uniqueFileURL(named, withExtensionText, parentDirectory, isDirectory, isUbiquitous);
}
