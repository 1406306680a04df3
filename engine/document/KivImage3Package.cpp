#include "engine/document/KivImage3.h"

#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/storage/KivStorage2BMP.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "platform/FileWrapper.h"

#include <QDir>

namespace {
const QString kLayersFolder = QStringLiteral("Layers");
const QString kSelectionFolder = QStringLiteral("Selection");

// The folder inside the package, made with the folders above it; empty with the error on failure.
QUrl createPackageFolder(const QUrl& package, const QString& name, Error* error) {
    const QString path = QDir(package.toLocalFile()).filePath(name);
    if (package.isEmpty() || !QDir().mkpath(path)) {
        MVChainError(error, Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                  {{Error::FilePathKey, path},
                                   {Error::LocalizedFailureReasonKey, QStringLiteral("The folder could not be made.")}}));
        return {};
    }
    return QUrl::fromLocalFile(path);
}

QUrl fileInFolder(const QUrl& folder, const QString& name) {
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

// The child directory wrapper of that name, added empty when missing.
std::shared_ptr<FileWrapper> directoryWrapperIfNecessary(const std::shared_ptr<FileWrapper>& package,
                                                         const QString& name) {
    const auto& children = package->fileWrappers();
    const auto found = children.find(name);
    if (found != children.end() && found->second && found->second->isDirectory()) return found->second;
    auto folder = FileWrapper::initDirectoryWithFileWrappers();
    folder->setPreferredFilename(name);
    package->addFileWrapper(folder);
    return folder;
}

}  // namespace

// --- Package ------------------------------------------------------------------------------------

QUrl KivImage3::createLayersSubdirectory(const QUrl& url, Error* error) {
    return createPackageFolder(url, kLayersFolder, error);
}

bool KivImage3::writeToURL(const QUrl& url, const QUrl& originalContentsURL, Error* error) {
    bool written = true;
    layerFilesChangedOnDisk_ = false;
    const QUrl* original = originalContentsURL.isEmpty() ? nullptr : &originalContentsURL;
    const QUrl layers = createLayersSubdirectory(url, error);
    if (layers.isEmpty()) written = false;
    if (rootLayers_ && !layers.isEmpty()) {
        // A failed layer does not stop the others.
        for (const auto& merger : rootLayers_->allDescendants())
            if (!merger->writeToURL(fileInFolder(layers, layerFileNameForIdentifier(merger->identifier())), original,
                                    error))
                written = false;
    }
    if (hasSelection()) {
        const QUrl folder = createPackageFolder(url, kSelectionFolder, error);
        if (folder.isEmpty() ||
            !selectable_->writeToURL(fileInFolder(folder, layerFileNameForIdentifier(selectable_->identifier())),
                                     original, error))
            written = false;
    }
    return written;
}

void KivImage3::writtenLayerFilesDidBecomeSaved(bool saved) {
    if (rootLayers_)
        for (const auto& merger : rootLayers_->allDescendants()) merger->writtenFileDidBecomeSaved(saved);
    if (selectable_) selectable_->writtenFileDidBecomeSaved(saved);
}

std::shared_ptr<FileWrapper> KivImage3::createLayersFileWrapperIfNecessary(
    const std::shared_ptr<FileWrapper>& packageWrapper) {
    return directoryWrapperIfNecessary(packageWrapper, kLayersFolder);
}

void KivImage3::writeToFileWrapper(const std::shared_ptr<FileWrapper>& packageWrapper) {
    if (!packageWrapper || !packageWrapper->isDirectory()) return;
    const auto layers = createLayersFileWrapperIfNecessary(packageWrapper);
    if (rootLayers_)
        for (const auto& merger : rootLayers_->allDescendants()) merger->writeToFileWrapper(layers);
    if (hasSelection()) selectable_->writeToFileWrapper(directoryWrapperIfNecessary(packageWrapper, kSelectionFolder));
}
