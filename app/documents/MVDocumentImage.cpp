#include "app/documents/MVDocumentImage.h"

#include "app/documents/MVDocumentKivImage.h"

namespace {

MVDocumentImage::Reader& installedReader() {
    static MVDocumentImage::Reader reader;
    return reader;
}

MVDocumentImage::Maker& installedMaker() {
    static MVDocumentImage::Maker maker;
    return maker;
}

}  // namespace

std::shared_ptr<MVDocumentImage> MVDocumentImage::initWithDictionary(const QVariantMap& dictionary, const QUrl& url,
                                                                     Error* error) {
    if (!installedReader()) return MVDocumentKivImage::read(dictionary, url, error);
    return installedReader()(dictionary, url, error);
}

void MVDocumentImage::setReader(Reader reader) { installedReader() = std::move(reader); }

std::shared_ptr<MVDocumentImage> MVDocumentImage::initWithKivImage(std::shared_ptr<KivImage3> image) {
    if (!image) return nullptr;
    if (!installedMaker()) return MVDocumentKivImage::initWithKivImage(std::move(image));
    return installedMaker()(std::move(image));
}

void MVDocumentImage::setMaker(Maker maker) { installedMaker() = std::move(maker); }
