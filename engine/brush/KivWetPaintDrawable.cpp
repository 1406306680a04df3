#include "engine/brush/KivWetPaintDrawable.h"

#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/graph/KivDrawWetColorFetchOperation.h"
#include "engine/graph/KivDrawWetColorOperation.h"
#include "engine/graph/KivDrawWetMonoFetchOperation.h"
#include "engine/graph/KivDrawWetMonoOperation.h"
#include "engine/graph/KivOperationClassRef.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/graph/KivWetFetchOperation.h"
#include "engine/graph/KivWetMixing.h"
#include "engine/graph/KivWetOperation.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/GLES.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
CGRect wholeRect(const KivStorage2& storage) { return CGRectMake(0, 0, storage.size().width, storage.size().height); }

bool sameSize(const std::shared_ptr<KivStorage2>& storage, CGSize size) {
    return storage && storage->size().width == size.width && storage->size().height == size.height;
}

// A square of one and a half times the larger side, rounded up in single precision.
CGSize rotationProofSquare(double width, double height) {
    const float side = std::ceil(1.5f * std::max(float(width), float(height)));
    return CGSizeMake(side, side);
}
}  // namespace

void KivWetPaintDrawable::registerClass() {
    KivDrawableClass::registerMaker(QStringLiteral("KivWetPaintDrawable"), drawableClass<KivWetPaintDrawable>());
}

void KivWetPaintDrawable::initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                        const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format) {
    KivProcessingDrawable::initWithImage(image, merger, format);
    loadPaint();
}

KivWetPaintDrawable::~KivWetPaintDrawable() {
    if (!cleanedUp_) KivWetPaintDrawable::cleanup();
}

void KivWetPaintDrawable::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // Only what the drawable made is cleaned up; the tool's sample and the
    // brush's pattern live on with their owners.
    for (auto* made : {&wetContentStorage_, &layerBelowStampStorage_, &wetContentStorageCopy_}) replace(*made, nullptr);
    sourceStorage_.reset();
    patternStorage_.reset();
    for (const auto& operation : {wetOperation_, sourceCopyOperation_})
        if (operation) {
            operation->setInputStorage1(nullptr);
            operation->setInputStorage2(nullptr);
            operation->setOutputStorage(nullptr);
        }
    if (const auto& draw = drawOperation()) {
        draw->setAuxStorage(nullptr);
        draw->setAuxStorage2(nullptr);
    }
    KivProcessingDrawable::cleanup();
}

void KivWetPaintDrawable::replace(std::shared_ptr<KivStorage2>& slot, std::shared_ptr<KivStorage2> storage) {
    if (slot) slot->cleanup();
    slot = std::move(storage);
}

// --- Wet content ------------------------------------------------------------------------------------

bool KivWetPaintDrawable::squareWetContent(const KivPaintStroke& stroke) const {
    return stroke.rotationPossible() || smudgeOnly_ || !brushAutoclean_;
}

CGSize KivWetPaintDrawable::needeWetContentSizeForStroke(const KivPaintStroke& stroke) const {
    const auto& tip = stroke.outputStorage();
    const CGSize size = tip ? tip->size() : CGSizeMake(0, 0);
    if (!squareWetContent(stroke)) return size;
    // The side shares the parity of the tip's larger side, one more pixel where
    // it would not: the wet content is then centred on the dab to the pixel and
    // its texels lie on the document's pixels (else every read falls on a
    // texel's edge, which the loops and the renderer take differently).
    CGSize square = rotationProofSquare(size.width, size.height);
    const auto larger = int64_t(std::max(size.width, size.height));
    if ((int64_t(square.width) - larger) % 2 != 0) square = CGSizeMake(square.width + 1, square.height + 1);
    return square;
}

CGSize KivWetPaintDrawable::needeWetContentSizeForBrush(const KivBrushInterface& brush) {
    const auto stamp = brush.stamp();
    const CGPoint scatter = stamp ? stamp->scatterSize() : CGPointMake(0, 0);
    return rotationProofSquare(scatter.x, scatter.y);
}

std::shared_ptr<KivStorage2> KivWetPaintDrawable::newWorkingStorage(CGSize size, const QString& name,
                                                                    bool packed) const {
    const auto buffer = contentBuffer();
    const int64_t format = buffer ? buffer->format() : KivPixelFormat::RGBAHalf;
    auto storage = KivStorage2::initWithSize(size, Color::clearColor(), format);
    storage->setName(name);
    storage->setLevel(1);
    storage->setTextureCoords(CGRectMake(0, 0, 1, 1));
    if (packed && format == KivPixelFormat::RGBAHalf) {
        storage->setHalfPacked(true);
        ::clear(*storage);
    }
    return storage;
}

std::shared_ptr<KivStorage2> KivWetPaintDrawable::wetContentStorageForStroke(const KivPaintStroke& stroke) {
    const CGSize size = needeWetContentSizeForStroke(stroke);
    if (sameSize(wetContentStorage_, size)) return wetContentStorage_;
    // Dabs queued for the CPU loops read the old wet content's pixels: they are laid before it goes.
    dabBatch().lay();
    replace(wetContentStorage_, newWorkingStorage(size, QStringLiteral("Layer Copy"), packContentCopy()));
    layerBelowStampStoragePrepared_ = false;
    return wetContentStorage_;
}

std::shared_ptr<KivStorage2> KivWetPaintDrawable::wetContentStorageCopyForStroke(const KivPaintStroke& stroke) {
    const CGSize size = needeWetContentSizeForStroke(stroke);
    if (!sameSize(wetContentStorageCopy_, size))
        replace(wetContentStorageCopy_, newWorkingStorage(size, QStringLiteral("Layer Below Copy"), false));
    wetContentStorageCopy_->setTextureCoords(CGRectMake(0, 0, 1, 1));
    return wetContentStorageCopy_;
}

void KivWetPaintDrawable::updateLayerBelowStampStorageWithStroke(const KivPaintStroke& stroke) {
    const CGSize size = needeWetContentSizeForStroke(stroke);
    if (!sameSize(layerBelowStampStorage_, size))
        replace(layerBelowStampStorage_, newWorkingStorage(size, QStringLiteral("Layer Below"), packContentCopy()));
    layerBelowStampStorage_->setTextureCoords(CGRectMake(0, 0, 1, 1));
}

void KivWetPaintDrawable::updateWetOperation() {
    // The brush may have turned smudging on or off since: the program follows where the dabs are drawn.
    const KivOperationClassRef wanted = drawsInPlace() ? KivOperationClassRef::of<KivWetFetchOperation>()
                                                       : KivOperationClassRef::of<KivWetOperation>();
    if (wanted.isClassOf(wetOperation_)) return;
    wetOperation_ = wanted.createOperation();
    wetOperation_->setFiltering(GL_NEAREST);
}

void KivWetPaintDrawable::wetStampStorageWithStroke(const KivPaintStroke& stroke) {
    const auto buffer = contentBuffer();
    const auto canvas = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!canvas) return;
    const auto wet = wetContentStorageForStroke(stroke);
    // The layer-below sample is made on first use and again whenever the wet
    // content is re-made at another size.
    if (!sameSize(layerBelowStampStorage_, wet->size())) updateLayerBelowStampStorageWithStroke(stroke);
    const CGRect dab = stroke.rect();
    const CGRect area = CGRectMake(std::round(CGRectGetMidX(dab) - wet->size().width / 2),
                                   std::round(CGRectGetMidY(dab) - wet->size().height / 2), wet->size().width,
                                   wet->size().height);

    const bool initialise = !layerBelowStampStoragePrepared_ || (firstStroke() && brushAutoclean_);
    if (wetOnTheCPU() && !(initialise && sourceStorage_ && !sourceStorage_->isCleanedUp())) {
        // The dabs already queued are laid first: the brush picks up what they left.
        dabBatch().lay();
        KivStorage2& below = *layerBelowStampStorage_;
        if (readCanvasOnTheCPU(area, below) && (initialise ? wet->keepInRAMForOverwrite() : wet->keepInRAM()) &&
            wet->data8()) {
            const KivDabRasterizer::Target canvasUnder{below.data8(), below.width(), below.height(), below.bytesPerRow(),
                                                       below.format()};
            const KivDabRasterizer::Target paint{wet->data8(), wet->width(), wet->height(), wet->bytesPerRow(),
                                                 wet->format()};
            if (initialise) {
                const std::size_t rowBytes = std::size_t(std::min(below.bytesPerRow(), wet->bytesPerRow()));
                for (int y = 0; y < wet->height(); ++y)
                    std::memcpy(wet->data8() + std::ptrdiff_t(y) * wet->bytesPerRow(),
                                below.data8() + std::ptrdiff_t(y) * below.bytesPerRow(), rowBytes);
                layerBelowStampStoragePrepared_ = true;
            } else {
                KivWetMixing::mix(paint, canvasUnder, 1.0f - wetness_);
            }
            wet->setPlainColor(std::nullopt);
            wet->touch();
            return;
        }
    }

    if (initialise) {
        if (sourceStorage_ && !sourceStorage_->isCleanedUp()) {
            // The tool's sample, stretched to the wet content, stands for the canvas.
            auto stretched = newWorkingStorage(layerBelowStampStorage_->size(), QStringLiteral("Layer Below Source"), false);
            resizeToSize(*sourceStorage_, stretched->size(), *stretched, false, false, CGPointMake(0, 0));
            (void)copyTo(*stretched, *layerBelowStampStorage_);
            stretched->cleanup();
        } else {
            (void)getVRAMStorageWithRect(*canvas, area, layerBelowStampStorage_, KivEdgeModeClamp);
        }
        (void)copyTo(*layerBelowStampStorage_, *wet);
        layerBelowStampStoragePrepared_ = true;
        return;
    }

    // The pick-up: the paint on the brush mixes with the canvas under the dab.
    updateWetOperation();
    KivOperation2& mixing = *wetOperation_;
    mixing.setParameter(KivParameterValue(1.0f - wetness_), KivParameterKey::inputAlpha);
    if (drawsInPlace()) {
        mixing.setInputStorage1(wet);
    } else {
        const auto copy = wetContentStorageCopyForStroke(stroke);
        (void)copyTo(*wet, *copy);
        mixing.setInputStorage1(copy);
    }
    (void)getVRAMStorageWithRect(*canvas, area, layerBelowStampStorage_, KivEdgeModeClamp);
    mixing.setInputStorage2(layerBelowStampStorage_);
    mixing.setOutputStorage(wet);
    mixing.setInputRect(wholeRect(*wet));
    mixing.setOutputRect(wholeRect(*wet));
    mixing.process();
    mixing.setInputStorage1(nullptr);
    mixing.setInputStorage2(nullptr);
    mixing.setOutputStorage(nullptr);
}

bool KivWetPaintDrawable::wetOnTheCPU() const {
    const auto buffer = contentBuffer();
    return dabsOnTheCPU() && buffer && KivWetMixing::mixesIn(buffer->format()) &&
           KivDabRasterizer::laysInto(buffer->format());
}

bool KivWetPaintDrawable::readCanvasOnTheCPU(CGRect area, KivStorage2& into) {
    const auto buffer = contentBuffer();
    const auto canvas = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!canvas || into.halfPacked() || into.format() != buffer->format()) return false;
    const CGRect document = buffer->rectInDocumentSpace();
    const int left = int(CGRectGetMinX(document)), top = int(CGRectGetMinY(document));
    const int right = int(CGRectGetMaxX(document)), bottom = int(CGRectGetMaxY(document));
    if (right <= left || bottom <= top) return false;
    const int width = into.width(), height = into.height();
    const int bytes = int(into.bytesPerPixel());
    // The part of the document the area reads, its edges repeated beyond, and the tiles that hold it.
    const int originX = int(area.origin.x), originY = int(area.origin.y);
    const int x0 = std::clamp(originX, left, right - 1), x1 = std::clamp(originX + width - 1, left, right - 1);
    const int y0 = std::clamp(originY, top, bottom - 1), y1 = std::clamp(originY + height - 1, top, bottom - 1);
    struct Source {
        CGRect rect;
        int width, height;
        KivDabBatch::Readable pixels;
    };
    std::vector<Source> sources;
    for (const auto& tile : canvas->storagesInRect(CGRectMake(x0, y0, x1 - x0 + 1, y1 - y0 + 1))) {
        const auto pixels = dabBatch().readablePixelsOf(tile);
        if (!pixels.pixels || tile->format() != into.format()) return false;
        sources.push_back({tile->untrimmedRectInDocumentSpace(), tile->width(), tile->height(), pixels});
    }
    if (!into.keepInRAMForOverwrite() || !into.data8()) return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = into.data8() + std::ptrdiff_t(y) * into.bytesPerRow();
        const int sy = std::clamp(originY + y, top, bottom - 1);
        for (int x = 0; x < width;) {
            const int sx = std::clamp(originX + x, left, right - 1);
            // Beyond the document one pixel at a time; inside, as far along the tile's row as the area reaches.
            const bool inside = originX + x == sx;
            const uint8_t* from = nullptr;
            int run = 1;
            for (const Source& source : sources) {
                const int tx = sx - int(source.rect.origin.x), ty = sy - int(source.rect.origin.y);
                if (tx < 0 || ty < 0 || tx >= source.width || ty >= source.height) continue;
                from = source.pixels.pixels + std::ptrdiff_t(ty) * source.pixels.bytesPerRow + std::ptrdiff_t(tx) * bytes;
                if (inside) run = std::min({source.width - tx, right - sx, width - x});
                break;
            }
            // A missing tile is clear.
            if (from)
                std::memcpy(row + std::ptrdiff_t(x) * bytes, from, std::size_t(run) * std::size_t(bytes));
            else
                std::memset(row + std::ptrdiff_t(x) * bytes, 0, std::size_t(run) * std::size_t(bytes));
            x += run;
        }
    }
    into.setPlainColor(std::nullopt);
    into.touch();
    return true;
}

// --- Dabs ------------------------------------------------------------------------------------------

void KivWetPaintDrawable::prepareStroke(KivPaintStroke& stroke) {
    const bool first = firstStroke();
    if (first) {
        updateLayerBelowStampStorageWithStroke(stroke);
        // The CPU pick-up writes every pixel of it before reading any.
        if (!wetOnTheCPU()) ::clear(*layerBelowStampStorage_);
    }
    if (stroke.processWetness()) wetStampStorageWithStroke(stroke);
    if (first) {
        if (paintAutoload_ || forcePaintLoad_) {
            stroke.setPaintLoadAmount(paintLoadAmount_);
            currentPaintLoadAmount_ = paintLoadAmount_;
            forcePaintLoad_ = false;
        }
    } else {
        stroke.setPaintLoadAmount(std::max(currentPaintLoadAmount_, paintAmount_));
        const float drying = 1.0f - paintDuration_;
        currentPaintLoadAmount_ *= 1.0f - drying * drying * drying * drying;
    }
    KivProcessingDrawable::prepareStroke(stroke);
}

void KivWetPaintDrawable::updateDrawOperationWithSecondBrush(bool) {
    const bool mono = monoFamily();
    KivOperationClassRef wanted = KivOperationClassRef::of<KivDrawWetMonoOperation>();
    if (mono)
        wanted = drawsInPlace() ? KivOperationClassRef::of<KivDrawWetMonoFetchOperation>()
                                : KivOperationClassRef::of<KivDrawWetMonoOperation>();
    else
        wanted = drawsInPlace() ? KivOperationClassRef::of<KivDrawWetColorFetchOperation>()
                                : KivOperationClassRef::of<KivDrawWetColorOperation>();
    if (!wanted.isClassOf(drawOperation())) {
        auto operation = wanted.createOperation();
        operation->setFiltering(GL_LINEAR);
        operation->setFiltering1(GL_NEAREST);
        setDrawOperation(std::move(operation));
    }
    // The wet content is read pixel for pixel.
    if (mono)
        drawOperation()->setAuxFiltering2(GL_NEAREST);
    else
        drawOperation()->setFiltering2(GL_NEAREST);
}

void KivWetPaintDrawable::updateFromToolPropertiesWithSecondBrush(bool secondBrush) {
    KivOperation2& draw = *drawOperation();
    // A pattern switched on without pixels to read is no pattern at all.
    if (paintPatternEnabled_ && patternStorage_) {
        const KivStorage2& pattern = *patternStorage_;
        const float mipmapScale = pattern.mipmapScale();
        draw.setAuxStorage(patternStorage_);
        draw.setAuxFiltering(GL_LINEAR);
        draw.setParameter(KivParameterValue(static_cast<double>(pattern.width())), KivParameterKey::patternWidth);
        draw.setParameter(KivParameterValue(static_cast<double>(pattern.height())), KivParameterKey::patternHeight);
        draw.setParameter(KivParameterValue(mipmapScale > 0 ? patternScale_ / mipmapScale : patternScale_),
                          KivParameterKey::patternScale);
        draw.setParameter(KivParameterValue(patternBrightness_), KivParameterKey::patternBrightness);
        draw.setParameter(KivParameterValue(patternContrast_), KivParameterKey::patternContrast);
        draw.setParameter(KivParameterValue(patternOpacity_), KivParameterKey::patternOpacity);
        draw.setParameter(KivParameterValue(patternInvert_ ? 1 : 0), KivParameterKey::patternInvert);
        draw.setParameter(KivParameterValue(static_cast<int>(patternBlending_)), KivParameterKey::patternBlending);
    } else {
        draw.setAuxStorage(nullptr);
        draw.setAuxFiltering(GL_NEAREST);
        draw.setParameter(KivParameterValue(0), KivParameterKey::patternWidth);
    }
    KivProcessingDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
}

void KivWetPaintDrawable::updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalizeNode) {
    KivProcessingDrawable::updateFromStrokeProperties(stroke, finalizeNode);
    KivOperation2& draw = *drawOperation();
    draw.setInputAlpha2(smudgeOnly_ ? -1.0f : stroke.paintLoadAmount());
    const auto wet = wetContentStorageForStroke(stroke);
    if (monoFamily()) {
        draw.setAuxStorage2(wet);
    } else {
        draw.setInputStorage2(wet);
        draw.setAuxStorage2(stroke.outputStorage());
    }
    // The scale is the dab over the wet content, which covers the document
    // around the dab's centre; a rotated dab turns it back upright.
    const CGSize dab = stroke.rect().size;
    const auto& tip = stroke.outputStorage();
    const CGSize tipSize = tip ? tip->size() : dab;
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    double angle = 0, scaleX = ratio(dab.width, tipSize.width), scaleY = ratio(dab.height, tipSize.height);
    if (squareWetContent(stroke)) {
        angle = stroke.rectAngle();
        scaleX *= ratio(tipSize.width, wet->size().width);
        scaleY *= ratio(tipSize.height, wet->size().height);
    }
    draw.setParameter(KivParameterValue(float(angle)), KivParameterKey::wetAngle);
    draw.setParameter(KivParameterValue(float(scaleX)), KivParameterKey::wetScaleX);
    draw.setParameter(KivParameterValue(float(scaleY)), KivParameterKey::wetScaleY);
}
