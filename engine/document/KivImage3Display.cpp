#include "engine/document/KivImage3.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivDisplay.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivTiledBufferResampling.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {
// The scale that fits (w, h) into (W, H).
double fittingScale(CGSize size, CGSize into) {
    return size.width / size.height > into.width / into.height ? into.width / size.width : into.height / size.height;
}

// Rounded to whole pixels, never below 1.
CGSize roundedTarget(double width, double height) {
    return CGSizeMake(std::max(1.0, std::round(width)), std::max(1.0, std::round(height)));
}

// A one-level buffer of the size at the document's top-left corner in the format, clear where nothing is drawn.
std::shared_ptr<KivMipmapBuffer> temporaryBuffer(const QString& name, CGSize size, int64_t format) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setName(name);
    buffer->setRectInDocumentSpace(CGRectMake(0, 0, size.width, size.height));
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(0, 0));
    buffer->setFormat(format);
    buffer->setColorForCreatedStorages(Color::clearColor());
    buffer->prepareMipmapsFromLevel(1, 1);
    buffer->bufferInLevel(1)->updateTileDataIfNecessary();
    return buffer;
}
}  // namespace

// --- Display buffer ---------------------------------------------------------------------------

std::shared_ptr<KivTiledBuffer> KivImage3::getGLBufferForLevel(int32_t level) const {
    if (!rootLayers_ || !rootLayers_->display() || !rootLayers_->display()->mipmapBuffer()) return nullptr;
    return rootLayers_->display()->mipmapBuffer()->bufferInLevel(level);
}

void KivImage3::updateTilesVisibility() {
    if (!rootLayers_ || !rootLayers_->display() || !rootLayers_->display()->mipmapBuffer()) return;
    const auto shownBy = canvas();
    rootLayers_->display()->mipmapBuffer()->updateTilesVisibility(shownBy ? shownBy->canvasRectInDocumentSpace()
                                                                          : CGRectZero);
}

void KivImage3::scaleToFit() {
    if (const auto shown = canvas()) shown->scaleToFit();
}

void KivImage3::cleanDisplayBufferInLevel(int32_t level) {
    updateGraphIfNecessary();
    const auto buffer = getGLBufferForLevel(level);
    const auto node = displayNode();
    if (!buffer || !node) return;
    KivGraphProcessor& processor = KivProcessingManager::sharedInstance().graphProcessor();
    for (const auto& tile : buffer->dirtyStorages())
        if (const auto clean = processor.getCleanStorageWithNode(node, tile->location(), level))
            KivGraphProcessor::auxUnlockOperationStorage(clean);
}

void KivImage3::cleanDisplayBufferAtLocation(CGPoint location) {
    updateGraphIfNecessary();
    const auto node = displayNode();
    if (!node) return;
    if (const auto clean = KivProcessingManager::sharedInstance().graphProcessor().getCleanStorageWithNode(node, location, 1))
        KivGraphProcessor::auxUnlockOperationStorage(clean);
}

void KivImage3::cleanDisplayBufferInArea(CGRect area) {
    const auto buffer = getGLBufferForLevel(1);
    if (!buffer || CGRectIsNull(area)) return;
    std::set<std::pair<double, double>> cleaned;
    for (const CGPoint corner : {CGPointMake(CGRectGetMinX(area), CGRectGetMinY(area)),
                                 CGPointMake(CGRectGetMaxX(area), CGRectGetMinY(area)),
                                 CGPointMake(CGRectGetMinX(area), CGRectGetMaxY(area)),
                                 CGPointMake(CGRectGetMaxX(area), CGRectGetMaxY(area))}) {
        const auto tile = buffer->storageAtPoint(corner);
        if (!tile || !cleaned.insert({tile->location().x, tile->location().y}).second) continue;
        cleanDisplayBufferAtLocation(tile->location());
    }
}

// --- Composite images -------------------------------------------------------------------------------

std::shared_ptr<KivStorage2> KivImage3::exportStorageWithAttachedCGImage(bool attached) {
    cleanDisplayBuffer();
    const auto level = getGLBufferForLevel(1);
    if (!level) return nullptr;
    return attached ? level->exportWithAttachedCGImage() : level->exportToRAMStorage();
}

QImage KivImage3::exportOSImage() {
    const auto storage = exportStorageWithAttachedCGImage(false);
    if (!storage) return {};
    QImage image = storage->getOSImage();
    storage->cleanup();
    return image;
}

QImage KivImage3::exportOSImageWithScreenScale() {
    const auto storage = exportStorageWithAttachedCGImage(false);
    if (!storage) return {};
    QImage image = storage->getOSImageWithScreenScale();
    storage->cleanup();
    return image;
}

int32_t KivImage3::levelForTargetSize(CGSize target) const {
    const auto display = rootLayers_ && rootLayers_->display() ? rootLayers_->display()->mipmapBuffer() : nullptr;
    if (!display || display->levels() < 1) return 1;
    for (int32_t m = 1;; ++m) {
        const double divisor = std::ldexp(1.0, m);
        if (size_.width / divisor < target.width || size_.height / divisor < target.height || m >= display->levels())
            return m;
    }
}

std::shared_ptr<KivMipmapBuffer> KivImage3::scaledImageSourceForLevel(int32_t level, bool* temporary) {
    cleanDisplayBufferInLevel(level);
    *temporary = level != 1;
    if (level == 1) return rootLayers_->display()->mipmapBuffer();
    const auto levelBuffer = getGLBufferForLevel(level);
    const QImage copy = levelBuffer->getOSImage();
    auto buffer = temporaryBuffer(QStringLiteral("Image Temp Buffer"), CGSizeMake(copy.width(), copy.height()),
                                  levelBuffer->format());
    buffer->bufferInLevel(1)->loadCGImage(copy, 2, CGPointMake(0, 0));
    return buffer;
}

std::shared_ptr<KivMipmapBuffer> KivImage3::getMipmapBufferWithMaxSize(CGSize maxSize, double maxScale) {
    if (!rootLayers_ || !rootLayers_->display() || maxSize.width <= 0 || maxSize.height <= 0) return nullptr;
    const double scale = std::min(fittingScale(size_, maxSize), maxScale);
    const CGSize target = roundedTarget(size_.width * scale, size_.height * scale);
    bool temporary = false;
    const auto source = scaledImageSourceForLevel(levelForTargetSize(target), &temporary);
    if (CGSizeEqualToSize(target, size_) && !temporary) return source;
    auto resized = temporaryBuffer(QStringLiteral("Resized Image Buffer"), target, source->format());
    if (!resizeToRect(*source->bufferInLevel(1), CGRectMake(0, 0, target.width, target.height),
                      *resized->bufferInLevel(1), 2, false)) {
        resized->cleanup();
        resized.reset();
    }
    if (temporary) source->cleanup();
    return resized;
}

QImage KivImage3::getOSImageWithMaxSize(CGSize maxSize, double maxScale) {
    const auto buffer = getMipmapBufferWithMaxSize(maxSize, maxScale);
    if (!buffer) return {};
    QImage image = buffer->bufferInLevel(1)->getOSImage();
    if (buffer != rootLayers_->display()->mipmapBuffer()) buffer->cleanup();
    return image;
}

QImage KivImage3::getUnscaledOSImageWithMinSize(CGSize minSize) {
    if (!rootLayers_ || minSize.width <= 0 || minSize.height <= 0) return {};
    const double scale = std::min(fittingScale(size_, minSize), 1.0);
    const int32_t level = levelForTargetSize(roundedTarget(size_.width * scale, size_.height * scale));
    cleanDisplayBufferInLevel(level);
    const auto buffer = getGLBufferForLevel(level);
    return buffer ? buffer->getOSImage() : QImage();
}

QImage KivImage3::getOSImageWithExactSize(CGSize size, double maxScale, bool fill) {
    if (!rootLayers_ || !(size.width > 0) || !(size.height > 0)) return {};
    const double w = size_.width;
    const double h = size_.height;
    const double W = size.width;
    const double H = size.height;
    double e = 0;
    double f = 0;
    double pw = 0;
    double ph = 0;
    bool crop = false;
    if (!fill) {
        const double s = std::min(fittingScale(size_, size), maxScale);
        e = w * s;
        f = h * s;
        pw = W - e;
        ph = H - f;
    } else if (W > w || H > h) {
        // Larger than the image: the band of the image with the shape of the size, enlarged.
        const double m = std::min(W / H > w / h ? w / W : h / H, 999999.9);
        e = W * m;
        f = H * m;
        pw = w - e;
        ph = h - f;
        crop = true;
    } else {
        const double s = std::min(w / h < W / H ? W / w : H / h, maxScale);
        e = w * s;
        f = h * s;
        pw = W - e;
        ph = H - f;
    }
    const CGSize scaled = roundedTarget(e, f);
    const CGPoint offset = CGPointMake(std::round(pw / 2), std::round(ph / 2));

    if (crop) {
        cleanDisplayBuffer();
        const auto whole = getGLBufferForLevel(1)->exportToRAMStorage();
        whole->cropToRect(CGRectMake(offset.x, offset.y, scaled.width, scaled.height));
        const auto exact = KivStorage2::initWithSize(size, Color::clearColor(), whole->format());
        resizeToSize(*whole, size, *exact, false, true, CGPointMake(0, 0));
        QImage image = exact->getOSImage();
        whole->cleanup();
        exact->cleanup();
        return image;
    }

    bool temporary = false;
    const auto source = scaledImageSourceForLevel(levelForTargetSize(scaled), &temporary);
    const auto resized = temporaryBuffer(QStringLiteral("Resized Image Buffer"), scaled, source->format());
    const bool resizedWell = resizeToRect(*source->bufferInLevel(1), CGRectMake(0, 0, scaled.width, scaled.height),
                                          *resized->bufferInLevel(1), 1, false);
    if (temporary) source->cleanup();
    const auto exact = temporaryBuffer(QStringLiteral("Exact Size Image Buffer"), size, resized->format());
    QImage image;
    if (resizedWell && offsetByVector(*resized->bufferInLevel(1), offset, *exact->bufferInLevel(1)))
        image = exact->bufferInLevel(1)->getOSImage();
    resized->cleanup();
    exact->cleanup();
    return image;
}
