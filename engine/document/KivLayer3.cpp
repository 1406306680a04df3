/*
 * Builds raster layers from a colour, a ready buffer, a picture, bitmap data or a PSD description.
 * Each way ends with a mipmap buffer becoming the layer's content; the picture, bitmap and PSD
 * paths first make a buffer covering both the source and the document, then load pixels into its
 * level 1. The rest adds the transparency lock, filters rename notices and describes the layer as
 * text.
 */
#include "engine/document/KivLayer3.h"

#include "engine/document/KivMergerImage.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/storage/KivUnimplementedMethodError.h"

#include "engine/storage/KivPixelFormat.h"
#include "platform/CGGeometryDictionary.h"
#include "platform/Error.h"

#include <algorithm>
#include <typeinfo>

std::shared_ptr<KivLayer3> KivLayer3::initWithImage(const std::shared_ptr<KivMergerImage>& image) {
    return initWithImage(image, image->size(), Color::clearColor());
}

std::shared_ptr<KivLayer3> KivLayer3::initWithImage(const std::shared_ptr<KivMergerImage>& image, CGSize size,
                                                    const Color& color) {
    return initWithImage(image, CGRectMake(0, 0, size.width, size.height), color, 5);
}

std::shared_ptr<KivLayer3> KivLayer3::initWithImage(const std::shared_ptr<KivMergerImage>& image, CGRect rect,
                                                    const Color& color, int64_t format) {
    auto layer = std::make_shared<KivLayer3>();
    // The layer object has to exist first, because it makes the buffer that it is then initialised
    // with.
    layer->initWithContentMipmapBuffer(image, layer->contentMipmapBufferWithRect(rect, color, format));
    return layer;
}

std::shared_ptr<KivLayer3> KivLayer3::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                    std::shared_ptr<KivMipmapBuffer> contentMipmapBuffer) {
    auto layer = std::make_shared<KivLayer3>();
    layer->initWithContentMipmapBuffer(image, std::move(contentMipmapBuffer));
    return layer;
}

namespace {
// The rectangle of a picture of the size at the origin united with the document's.
CGRect pictureRect(const std::shared_ptr<KivMergerImage>& image, CGPoint origin, CGSize size) {
    const CGSize document = image->size();
    // For a document of 100 by 80 and a picture of 50 by 50 at (-10, 60), the union starts at
    // (-10, 0) and measures 110 by 110, so no part of either is cut off.
    return CGRectUnion(CGRectMake(origin.x, origin.y, size.width, size.height),
                       CGRectMake(0, 0, document.width, document.height));
}
}  // namespace

std::shared_ptr<KivLayer3> KivLayer3::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                    const QImage& CGImage, CGPoint origin) {
    auto layer = std::make_shared<KivLayer3>();
    auto buffer = layer->createContentMipmapBufferWithRect(
        pictureRect(image, origin, CGSizeMake(CGImage.width(), CGImage.height())), origin, 5);
    const auto level = buffer->bufferInLevel(1);
    // The level's tiles are brought up to date before the picture is drawn into them.
    level->updateTileDataIfNecessary();
    // Colours are stored straight: what the drawing premultiplied is divided back.
    if (!CGImage.isNull()) level->loadCGImage(CGImage, 0, origin);
    layer->initWithContentMipmapBuffer(image, std::move(buffer));
    return layer;
}

std::shared_ptr<KivLayer3> KivLayer3::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                    const QByteArray& BMPData, CGPoint origin) {
    auto layer = std::make_shared<KivLayer3>();
    auto buffer = layer->createContentMipmapBufferWithRect(pictureRect(image, origin, sizeFromBMPData(BMPData)),
                                                           origin, 5);
    const auto level = buffer->bufferInLevel(1);
    level->updateTileDataIfNecessary();
    // The result is ignored on purpose of the contract in the header: unreadable data still yields
    // a layer.
    if (!BMPData.isEmpty()) (void)level->loadBMPData(BMPData, origin);
    layer->initWithContentMipmapBuffer(image, std::move(buffer));
    return layer;
}

void KivLayer3::initFromPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                      const std::shared_ptr<KivMergerImage>& image) {
    KivLoadContentMerger::initFromPSDDictionary(dictionary, srcFormat, image);
    CGRect bounds = CGRectZero;
    // Missing or malformed bounds are treated as empty ones at the origin.
    if (!CGRectMakeWithDictionaryRepresentation(dictionary.value(QStringLiteral("bounds")).toMap(), &bounds))
        bounds = CGRectZero;
    const CGSize document = image ? image->size() : CGSizeZero;
    // The document's size is used only when both sides are zero. Bounds at (20, 30) with no size
    // in a document of 100 by 80 give a 100 by 80 rectangle there, and the union below becomes 120
    // by 110 from (0, 0).
    const CGSize size = bounds.size.width == 0 && bounds.size.height == 0 ? document : bounds.size;
    const CGRect rect = CGRectUnion(CGRectMake(bounds.origin.x, bounds.origin.y, size.width, size.height),
                                    CGRectMake(0, 0, document.width, document.height));
    // The offset is the top-left corner of the union: bounds starting at (-10, 20) give (-10, 0).
    auto buffer = createContentMipmapBufferWithRect(
        rect, CGPointMake(std::min(bounds.origin.x, 0.0), std::min(bounds.origin.y, 0.0)), KivPixelFormat::RGBA8);
    const auto level = buffer->bufferInLevel(1);
    level->updateTileDataIfNecessary();
    Error error;
    // A failed load does not drop the layer. The error is added to the image as recoverable and
    // the content node is still created from the buffer.
    if (!level->loadPSDDictionary(dictionary, srcFormat, bounds, &error) && image)
        image->addRecoverableError(error);
    createContentNode(std::move(buffer));
}

void KivLayer3::buildProperties() {
    KivLoadContentMerger::buildProperties();
    properties()->addProperty(makeProperty(QStringLiteral("Lock transparency"), 0, 1, 0),
                              QStringLiteral("lockTransparency"));
}

void KivLayer3::propertyChanged(const std::optional<QString>& key) {
    // Just the exact key "name" is held back; a notice without a key still reaches the base class.
    if (key && *key == QStringLiteral("name")) return;
    KivLoadContentMerger::propertyChanged(key);
}

QString KivLayer3::description() const {
    QString text = name() + QStringLiteral(" Layer");
    NodePtr content;
    try {
        // The cast is needed because contentNode() is not const. If it throws, content stays null
        // and the parts below are skipped.
        content = const_cast<KivLayer3*>(this)->contentNode();
    } catch (const KivUnimplementedMethodError&) {
        // A layer whose content is not set up yet describes itself by name.
    }
    // A layer named Sky over a document of 100 by 80 reads "Sky Layer rect: {{0, 0}, {100, 80}}".
    if (content && content->mipmapBuffer()) {
        const CGRect rect = content->mipmapBuffer()->rectInDocumentSpace();
        text += QStringLiteral(" rect: {{%1, %2}, {%3, %4}}")
                    .arg(rect.origin.x)
                    .arg(rect.origin.y)
                    .arg(rect.size.width)
                    .arg(rect.size.height);
    }
    if (content && content->operation())
        text += QStringLiteral(" oper:%1").arg(classNameOf(typeid(*content->operation())));
    return text;
}
