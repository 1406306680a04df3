#include "app/documents/MVDocumentImage.h"

#include "app/documents/MVDocumentKivImage.h"

namespace {

MVDocumentImage::Reader& installedReader() {
    static MVDocumentImage::Reader reader;
    return reader;
}

}  // namespace

std::shared_ptr<MVDocumentImage> MVDocumentImage::initWithDictionary(const QVariantMap& dictionary, const QUrl& url,
                                                                     Error* error) {
    if (!installedReader()) return MVDocumentKivImage::read(dictionary, url, error);
    return installedReader()(dictionary, url, error);
}

void MVDocumentImage::setReader(Reader reader) { installedReader() = std::move(reader); }
