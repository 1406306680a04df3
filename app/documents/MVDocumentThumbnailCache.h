#pragma once

#include "platform/CGSize.h"

#include <QImage>
#include <QSize>

#include <map>
#include <memory>
#include <utility>

class MVDocumentImage;

// The small pictures of one open document, rendered on request and kept per
// size until the image changes: a change only marks the cache stale, and the
// next request drops the old pictures and renders again. Main thread only.
class MVDocumentThumbnailCache {
public:
    // The composite of `image` in `size` points (times the screen scale in
    // pixels); null without an image or for an empty size.
    QImage thumbnail(MVDocumentImage* image, CGSize ofSize);
    void invalidateThumbnails() { invalidateThumbnails_ = true; }
    bool shouldInvalidateThumbnails() const { return invalidateThumbnails_; }
    std::size_t count() const { return cache_.size(); }

private:
    std::map<std::pair<int, int>, QImage> cache_;
    bool invalidateThumbnails_ = false;
};
