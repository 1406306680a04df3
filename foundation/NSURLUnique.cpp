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
    return info.exists() || info.isSymLink();
}

QUrl nextFileURLWithPath(const QString& path, qint64 counter, const QString& pathExtension, bool) {
    return QUrl::fromLocalFile(withExtension(path + QLatin1Char(' ') + QString::number(counter), pathExtension));
}

QUrl uniqueFileURL(const QString& name, const QString& withExtensionText, const QUrl& parentDirectory,
                   bool isDirectory, bool isUbiquitous) {
    if (!parentDirectory.isLocalFile()) return {};
    const QString base = QDir(parentDirectory.toLocalFile()).filePath(safeFilename(name));
    const QUrl first = QUrl::fromLocalFile(withExtension(base, withExtensionText));
    if (!checkItemIsReachable(first, !isUbiquitous)) return first;
    for (qint64 counter = 2;; ++counter) {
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
    const QString named = isEmptyString(withSuffix) ? name : baseName(name, withSuffix);
    return uniqueFileURL(named, withExtensionText, parentDirectory, isDirectory, isUbiquitous);
}
