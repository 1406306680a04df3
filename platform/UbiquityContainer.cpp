/*
 * Treats one local folder as the cloud container and tells cloud items from others by path. URLs
 * become clean absolute paths, which are compared with the configured folder. setUbiquitous()
 * applies that test to source and destination before ItemMove moves anything, and failures become
 * Cocoa-domain errors. The configured path and the identity generator are shared under one mutex,
 * while the account identity is kept in a file inside the folder.
 */
#include "platform/UbiquityContainer.h"

#include "platform/ItemMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <mutex>

namespace {

// Guards configuredPath and identityGenerator; it is not recursive, so code holding it must not
// call containerPath().
std::mutex pathMutex;
QString configuredPath;
std::function<QByteArray()> identityGenerator;

const QString cocoaDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 fileNoSuchFileError = 4;
constexpr qint64 fileWriteUnknownError = 512;
constexpr qint64 fileWriteInvalidFileNameError = 514;
constexpr qint64 fileWriteFileExistsError = 516;

bool fail(Error* error, qint64 code, const QString& description, const QString& path) {
    return Error::fill(error, Error(cocoaDomain, code,
                                    {{Error::LocalizedDescriptionKey, description}, {Error::FilePathKey, path}}));
}

// Empty for a URL that is not a local file. Only the text is cleaned: /a/b/../c becomes /a/c, and
// symbolic links are not resolved.
QString cleanPath(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    return QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

// The added slash keeps out siblings with the same prefix: /data/Cloud2/x is not inside
// /data/Cloud. The directory itself is not inside either.
bool isInside(const QString& path, const QString& directory) {
    return !path.isEmpty() && path.startsWith(directory + QLatin1Char('/'));
}

}  // namespace

QString UbiquityContainer::defaultContainerPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Morvessan Cloud");
}

QString UbiquityContainer::containerPath() {
    std::lock_guard<std::mutex> lock(pathMutex);
    return QDir::cleanPath(configuredPath.isEmpty() ? defaultContainerPath() : configuredPath);
}

void UbiquityContainer::setContainerPath(const QString& path) {
    std::lock_guard<std::mutex> lock(pathMutex);
    configuredPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QUrl UbiquityContainer::containerURL() {
    const QString path = containerPath();
    if (!QDir().mkpath(path)) return {};
    return QUrl::fromLocalFile(path);
}

bool UbiquityContainer::isUbiquitousItem(const QUrl& url) {
    const QString path = cleanPath(url);
    return isInside(path, containerPath()) && QFileInfo::exists(path);
}

bool UbiquityContainer::setUbiquitous(bool ubiquitous, const QUrl& item, const QUrl& destination, Error* error) {
    const QString container = containerPath();
    const QString from = cleanPath(item);
    const QString to = cleanPath(destination);
    const QFileInfo source(from);
    // exists() follows links, so the isSymLink() test is what lets a link with a missing target be
    // moved.
    if (from.isEmpty() || (!source.exists() && !source.isSymLink()))
        return fail(error, fileNoSuchFileError, QStringLiteral("The item does not exist."), from);
    if (isInside(from, container) == ubiquitous)
        return fail(error, fileWriteInvalidFileNameError,
                    ubiquitous ? QStringLiteral("The item is already in the cloud.")
                               : QStringLiteral("The item is not in the cloud."),
                    from);
    // isInside(to, from) refuses to move a folder into itself, such as /c/a to /c/a/b.
    if (to.isEmpty() || isInside(to, container) != ubiquitous || isInside(to, from) || to == from)
        return fail(error, fileWriteInvalidFileNameError, QStringLiteral("The destination is not allowed."), to);
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return fail(error, fileWriteFileExistsError, QStringLiteral("An item with that name already exists."), to);
    // Comes after the checks on both paths, so a request refused by them leaves no new folders
    // behind.
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return fail(error, fileWriteUnknownError, QStringLiteral("The destination folder cannot be created."), to);
    // Onto another file system the item arrives whole or not at all, and the original goes only then.
    QString reason;
    int code = 0;
    if (ItemMove::moveItem(from, to, &reason, &code)) return true;
    // The destination may appear after the check above; EEXIST then gives the same error as that
    // check.
    if (code == EEXIST)
        return fail(error, fileWriteFileExistsError, QStringLiteral("An item with that name already exists."), to);
    return fail(error, fileWriteUnknownError, QStringLiteral("The item could not be moved: %1.").arg(reason), from);
}

bool UbiquityContainer::evictUbiquitousItem(const QUrl& url, Error* error) {
    if (!isUbiquitousItem(url))
        return fail(error, fileNoSuchFileError, QStringLiteral("The item is not in the cloud."), cleanPath(url));
    return true;
}

const QString UbiquityContainer::IdentityFileName = QStringLiteral(".morvessan-account");

void UbiquityContainer::setIdentityGenerator(std::function<QByteArray()> generator) {
    std::lock_guard<std::mutex> lock(pathMutex);
    identityGenerator = std::move(generator);
}

QByteArray UbiquityContainer::ubiquityIdentityToken() {
    const QString path = containerPath();
    const QFileInfo folder(path);
    if (!folder.isDir() || !folder.isWritable()) return {};
    const QString identityPath = QDir(path).filePath(IdentityFileName);
    QFile existing(identityPath);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray identity = existing.readAll().trimmed();
        // A file that is empty or holds only white space counts as no identity and is replaced
        // below.
        if (!identity.isEmpty()) return identity;
    }
    QByteArray identity;
    {
        // The generator runs with the mutex held, so it must not call containerPath() or the
        // setters, which lock it again.
        std::lock_guard<std::mutex> lock(pathMutex);
        identity = identityGenerator ? identityGenerator() : QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    }
    if (identity.isEmpty()) return {};
    // QSaveFile puts the file in place only at commit(), so a failed write leaves no partial
    // identity, and an identity that was not stored is not returned.
    QSaveFile file(identityPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(identity) != identity.size() || !file.commit()) return {};
    return identity;
}
