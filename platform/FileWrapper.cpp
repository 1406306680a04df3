/*
 * Builds a tree of files and folders in memory and writes it to disk by recursion. Children sit in
 * a map keyed by file name and are held by shared pointers. writeToURL() creates the node's own
 * item, then calls itself for the children with the map key as file name; the first failure ends
 * the walk and passes its error up.
 */
#include "platform/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool writeFailure(Error* error, const QString& path, const QString& reason) {
    return Error::fill(error, Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                                    {{Error::FilePathKey, path}, {Error::LocalizedFailureReasonKey, reason}}));
}

}  // namespace

std::shared_ptr<FileWrapper> FileWrapper::initDirectoryWithFileWrappers() {
    auto wrapper = std::make_shared<FileWrapper>();
    wrapper->directory_ = true;
    return wrapper;
}

std::shared_ptr<FileWrapper> FileWrapper::initRegularFileWithContents(QByteArray contents) {
    auto wrapper = std::make_shared<FileWrapper>();
    wrapper->contents_ = std::move(contents);
    return wrapper;
}

QString FileWrapper::addFileWrapper(const std::shared_ptr<FileWrapper>& child) {
    if (!child) return {};
    // The key is the name at this moment: renaming the child later does not move it, and writing
    // uses the key.
    children_[child->preferredFilename()] = child;
    return child->preferredFilename();
}

QString FileWrapper::addRegularFileWithContents(QByteArray contents, const QString& preferredFilename) {
    auto child = initRegularFileWithContents(std::move(contents));
    child->setPreferredFilename(preferredFilename);
    return addFileWrapper(child);
}

void FileWrapper::removeFileWrapper(const QString& name) { children_.erase(name); }

bool FileWrapper::writeToURL(const QUrl& url, Error* error) const {
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return writeFailure(error, url.toString(), QStringLiteral("Not a local file."));
    // exists() follows links, so a dangling link counts as absent there and needs the second test.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        return writeFailure(error, path, QStringLiteral("The item already exists."));
    }
    if (!directory_) {
        QFile file(path);
        // NewOnly refuses a file that appeared since the check above, and flush() brings out write
        // errors still held back by buffering.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(contents_) != contents_.size() || !file.flush()) {
            return writeFailure(error, path, file.errorString());
        }
        return true;
    }
    if (!QDir().mkdir(path)) return writeFailure(error, path, QStringLiteral("The folder cannot be created."));
    for (const auto& [name, child] : children_) {
        // A name such as "a/b" or ".." would land outside this folder's own level.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))) {
            return writeFailure(error, path, QStringLiteral("An entry has no valid file name."));
        }
        if (!child->writeToURL(QUrl::fromLocalFile(QDir(path).filePath(name)), error)) return false;
    }
    return true;
}
