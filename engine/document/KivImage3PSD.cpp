#include "engine/document/KivImage3.h"

#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/MVDocumentError.h"
#include "platform/NotificationCenter.h"

// --- PSD import ------------------------------------------------------------------------------------

int64_t KivImage3::formatFromColorModel(uint64_t colorModel, int64_t numberOfChannels) {
    using namespace KivPixelFormat;
    if (colorModel == 1 && numberOfChannels == 1) return OneComponent8;
    if (colorModel == 1 && numberOfChannels == 2) return GrayAlpha8;
    if (colorModel == 3 && numberOfChannels == 3) return RGB8;
    if (colorModel == 4 && numberOfChannels == 4) return CMYK8;
    if (colorModel == 4 && numberOfChannels == 5) return CMYKA8;
    return RGBA8;
}

void KivImage3::installPSDFormatSource() { KivTiledBuffer::setPSDFormatSource(&KivImage3::formatFromColorModel); }

std::shared_ptr<KivImage3> KivImage3::initWithPSDDictionary(const QVariantMap& dictionary, Error* error) {
    const int64_t width = dictionary.value(QStringLiteral("width")).toLongLong();
    const int64_t height = dictionary.value(QStringLiteral("height")).toLongLong();
    const KivStorageManager& storage = KivStorageManager::sharedInstance();
    if (width < 1 || height < 1 || uint64_t(width) > storage.maxImageSize() ||
        uint64_t(height) > storage.maxImageSize() || uint64_t(width) * uint64_t(height) > storage.maxImagePixels()) {
        Error::fill(error, MVDocumentError(MVDocumentErrorImageSizeExceedsLimit));
        return nullptr;
    }
    auto image = std::make_shared<KivImage3>();
    image->size_ = CGSizeMake(double(width), double(height));
    image->center_ = std::make_shared<NotificationCenter>();
    const int64_t format = formatFromColorModel(dictionary.value(QStringLiteral("colorMode")).toULongLong(),
                                                dictionary.value(QStringLiteral("numberOfChannels")).toLongLong());
    image->commonInitBeforeRootLayers();
    const int resolution = dictionary.value(QStringLiteral("resolution")).toInt();
    if (resolution > 0) image->properties_->setInteger(resolution, QStringLiteral("resolution"));
    image->rootLayers_ = KivRootLayers::initWithPSDDictionary(dictionary, format, image);
    image->commonInitAfterRootLayers();
    return image;
}
