/*
 * Renders a document's composite into a picture of the exact pixel size asked for, and hands out
 * the same picture for that size until it is marked stale.
 */
#include "app/documents/MVDocumentThumbnailCache.h"

#include "app/documents/MVDocumentImage.h"
#include "platform/MainScreen.h"

#include <QPainter>

#include <cmath>

QImage MVDocumentThumbnailCache::thumbnail(MVDocumentImage* image, CGSize ofSize) {
    const double scale = MainScreen::scale();
    const int width = static_cast<int>(std::lround(ofSize.width * scale));
    const int height = static_cast<int>(std::lround(ofSize.height * scale));
    if (invalidateThumbnails_) cache_.clear();
    const std::pair<int, int> key{width, height};
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
    if (!image || width <= 0 || height <= 0) return {};
    // The composite fitted into the size, centred on a picture of exactly that size.
    const QImage fitted = image->getOSImageWithMaxSize(CGSizeMake(width, height), 999999.9);
    if (fitted.isNull()) return {};
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize size = fitted.size().scaled(width, height, Qt::KeepAspectRatio);
        painter.drawImage(QRect((width - size.width()) / 2, (height - size.height()) / 2, size.width(), size.height()),
                          fitted);
    }
    // Set after painting, because a painter on a picture with a ratio works in points: at scale 2
    // everything would come out twice as large.
    picture.setDevicePixelRatio(scale);
    cache_[key] = picture;
    // Reset only after a successful render: a request that fails leaves the cache marked stale,
    // and the next one starts over.
    invalidateThumbnails_ = false;
    return picture;
}
