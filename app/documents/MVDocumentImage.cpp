#include "app/documents/MVDocumentImage.h"

#include "foundation/MVDocumentError.h"

namespace {

MVDocumentImage::Reader& installedReader() {
    static MVDocumentImage::Reader reader;
    return reader;
}

}  // namespace

std::shared_ptr<MVDocumentImage> MVDocumentImage::initWithDictionary(const QVariantMap& dictionary, const QUrl& url,
                                                                     Error* error) {
    if (!installedReader()) {
        MVChainError(error, MVDocumentError(MVDocumentErrorCorruptedDocument));
        return nullptr;
    }
    return installedReader()(dictionary, url, error);
}

void MVDocumentImage::setReader(Reader reader) { installedReader() = std::move(reader); }
