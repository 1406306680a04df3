/*
 * Assembles the data and preview directories of a document package in memory. Both methods first
 * take the old directory of that name out of the document wrapper, build a fresh one and hand it
 * back without adding it, so attaching the result is left to the caller. The layers directory is
 * the exception: it is added to the wrapper here when missing.
 */
#include "app/documents/MVDocumentWrapper.h"

#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentPackage.h"
#include "foundation/MVImageRepresentation.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::shared_ptr<FileWrapper> directoryNamed(const QString& name) {
    auto directory = FileWrapper::initDirectoryWithFileWrappers();
    directory->setPreferredFilename(name);
    return directory;
}

}  // namespace

std::shared_ptr<FileWrapper> MVDocumentWrapper::wrapKivImage(
    const MVDocumentImage& image, const std::shared_ptr<FileWrapper>& intoDocumentFileWrapper) const {
    using namespace MVDocumentPackage;
    intoDocumentFileWrapper->removeFileWrapper(DataDirectoryName);
    // An existing layers directory stays with whatever it holds; only a package without one gets
    // an empty one.
    if (!intoDocumentFileWrapper->fileWrappers().count(LayersDirectoryName)) {
        intoDocumentFileWrapper->addFileWrapper(directoryNamed(LayersDirectoryName));
    }
    auto data = directoryNamed(DataDirectoryName);
    const QJsonObject description = QJsonObject::fromVariantMap(image.dictionaryValue());
    // The old data directory is already out of the wrapper here, so this early return gives the
    // caller an empty replacement.
    if (description.isEmpty()) return data;
    data->addRegularFileWithContents(QJsonDocument(description).toJson(QJsonDocument::Indented), DataFileName);
    data->addRegularFileWithContents(image.identifier().toUtf8(), DocumentIdentifierFileName);
    return data;
}

std::shared_ptr<FileWrapper> MVDocumentWrapper::wrapPreview(
    const QImage& preview, const QImage& andThumbnail, const std::shared_ptr<FileWrapper>& intoDocumentFileWrapper) const {
    using namespace MVDocumentPackage;
    intoDocumentFileWrapper->removeFileWrapper(QuickLookDirectoryName);
    auto quickLook = directoryNamed(QuickLookDirectoryName);
    if (!preview.isNull()) quickLook->addRegularFileWithContents(MVImagePNGRepresentation(preview), PreviewFileName);
    if (!andThumbnail.isNull()) {
        quickLook->addRegularFileWithContents(MVImagePNGRepresentation(andThumbnail), ThumbnailFileName);
    }
    return quickLook;
}
