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
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/GLES.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
CGRect wholeRect(const KivStorage2& storage) { return CGRectMake(0, 0, storage.size().width, storage.size().height); }

bool sameSize(const std::shared_ptr<KivStorage2>& storage, CGSize size) {
    return storage && storage->size().width == size.width && storage->size().height == size.height;
}

// The canvas under the area into `into` (of the area's size), its edge pixels
// repeated beyond the document, as the CPU pick-up reads it. The tiles' clamped
// read repeats the edges of the part of the area inside the document; an area
// wholly beyond an edge (a stroke begun off the canvas) has no such part, so
// along that axis the document's nearest line of pixels is read and stretched
// over it.
void readCanvasUnder(KivTiledBuffer& canvas, CGRect document, CGRect area, const std::shared_ptr<KivStorage2>& into) {
    CGRect read = area;
    if (!CGRectIsNull(document) && !CGRectIsEmpty(document)) {
        if (CGRectGetMinX(area) >= CGRectGetMaxX(document))
            read = CGRectMake(CGRectGetMaxX(document) - 1, read.origin.y, 1, read.size.height);
        else if (CGRectGetMaxX(area) <= CGRectGetMinX(document))
            read = CGRectMake(CGRectGetMinX(document), read.origin.y, 1, read.size.height);
        if (CGRectGetMinY(area) >= CGRectGetMaxY(document))
            read = CGRectMake(read.origin.x, CGRectGetMaxY(document) - 1, read.size.width, 1);
        else if (CGRectGetMaxY(area) <= CGRectGetMinY(document))
            read = CGRectMake(read.origin.x, CGRectGetMinY(document), read.size.width, 1);
    }
    if (CGRectEqualToRect(read, area)) {
        (void)getVRAMStorageWithRect(canvas, area, into, KivEdgeModeClamp);
        return;
    }
    // Nearest: a line of one pixel repeats, an axis of the same size maps pixel on pixel.
    const auto line = getVRAMStorageWithRect(canvas, read, nullptr, KivEdgeModeClamp);
    resizeToSize(*line, into->size(), *into, false, false, CGPointMake(0, 0));
    line->cleanup();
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
        // The brush picks up what the dabs already queued leave: the pick-up lays them first, or
        // band by band ahead of it, or is queued after them; where it cannot run, they are laid here.
        const bool pickedUp = pickUpOnTheCPU(area, *wet, initialise);
        // A pick-up that ran leaves no dab queued before it; one left queued runs with the dabs.
        if (!pickedUp) dabBatch().lay();
        if (pickedUp) {
            if (initialise) layerBelowStampStoragePrepared_ = true;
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
            readCanvasUnder(*canvas, buffer->rectInDocumentSpace(), area, layerBelowStampStorage_);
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
    readCanvasUnder(*canvas, buffer->rectInDocumentSpace(), area, layerBelowStampStorage_);
    mixing.setInputStorage2(layerBelowStampStorage_);
    mixing.setOutputStorage(wet);
    mixing.setInputRect(wholeRect(*wet));
    mixing.setOutputRect(wholeRect(*wet));
    mixing.process();
    mixing.setInputStorage1(nullptr);
    mixing.setInputStorage2(nullptr);
    mixing.setOutputStorage(nullptr);
}

bool KivWetPaintDrawable::keepsContentCopyInRAM() const {
    return wetOnTheCPU() && KivGPUContext::rendersOnTheCPU();
}

bool KivWetPaintDrawable::wetOnTheCPU() const {
    const auto buffer = contentBuffer();
    return dabsOnTheCPU() && buffer && KivWetMixing::mixesIn(buffer->format()) &&
           KivDabRasterizer::laysInto(buffer->format());
}

namespace {

// A tile the canvas is read from: its place in the document and its RAM pixels.
struct CanvasTile {
    int x, y, width, height;
    const uint8_t* pixels;
    int bytesPerRow;
};

}  // namespace

// The canvas under an area of the document, its edge pixels repeated beyond
// the document and a missing tile clear, handed over a run of pixels at a time.
struct KivWetPaintDrawable::CanvasUnder {
    int originX = 0, originY = 0, width = 0, bytes = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<CanvasTile> tiles;
    // The tiles of the read area, looked up.
    std::vector<std::shared_ptr<KivStorage2>> storages;

    // The tile holding every pixel of the area's rows [0, height) where they
    // all lie inside the document and within that one tile (most dabs' areas):
    // then a row is read whole from it. Null otherwise.
    const CanvasTile* soleTile(int height) const {
        if (tiles.size() != 1) return nullptr;
        const CanvasTile& tile = tiles.front();
        const int x0 = std::max({left, tile.x}), y0 = std::max({top, tile.y});
        const int x1 = std::min(right, tile.x + tile.width), y1 = std::min(bottom, tile.y + tile.height);
        const bool holds = originX >= x0 && originY >= y0 && originX + width <= x1 && originY + height <= y1;
        return holds ? &tile : nullptr;
    }

    // Calls take(x, from, run, next) for runs covering row y of the area from
    // its left: `from` the canvas pixels of the columns [x, x + run), in a tile
    // where they lie in one, else in `scratch` (width pixels, reused); `next`
    // the same columns of row y + 1 where they lie in the same tile, else null.
    template <typename Take>
    void forEachRun(int y, std::vector<uint8_t>& scratch, const Take& take) const {
        const int sy = std::clamp(originY + y, top, bottom - 1);
        const int nextSy = std::clamp(originY + y + 1, top, bottom - 1);
        const auto pixelAt = [&](int sx) -> const uint8_t* {
            for (const CanvasTile& tile : tiles) {
                const int tx = sx - tile.x, ty = sy - tile.y;
                if (tx >= 0 && ty >= 0 && tx < tile.width && ty < tile.height)
                    return tile.pixels + std::ptrdiff_t(ty) * tile.bytesPerRow + std::ptrdiff_t(tx) * bytes;
            }
            return nullptr;
        };
        const auto scratchRun = [&](int x, int run, const uint8_t* repeated) {
            if (scratch.empty()) scratch.resize(std::size_t(width) * std::size_t(bytes));
            uint8_t* to = scratch.data() + std::ptrdiff_t(x) * bytes;
            for (int i = 0; i < run; ++i)
                if (repeated)
                    std::memcpy(to + std::ptrdiff_t(i) * bytes, repeated, std::size_t(bytes));
                else
                    std::memset(to + std::ptrdiff_t(i) * bytes, 0, std::size_t(bytes));
            take(x, to, run, nullptr);
        };
        for (int x = 0; x < width;) {
            const int documentX = originX + x;
            if (documentX < left || documentX >= right) {
                // Beyond the document: its edge pixel of the row, as far as the area goes that side.
                const int run = documentX < left ? std::min(left - documentX, width - x) : width - x;
                scratchRun(x, run, pixelAt(documentX < left ? left : right - 1));
                x += run;
                continue;
            }
            // Inside: as far along the tile's row as the area and the document reach.
            const CanvasTile* in = nullptr;
            for (const CanvasTile& tile : tiles)
                if (documentX >= tile.x && documentX < tile.x + tile.width && sy >= tile.y && sy < tile.y + tile.height) {
                    in = &tile;
                    break;
                }
            int run = std::min(right - documentX, width - x);
            if (in) {
                run = std::min(run, in->x + in->width - documentX);
                const uint8_t* const from = in->pixels + std::ptrdiff_t(sy - in->y) * in->bytesPerRow +
                                            std::ptrdiff_t(documentX - in->x) * bytes;
                const bool nextIn = nextSy < in->y + in->height;
                take(x, from, run, nextIn ? from + std::ptrdiff_t(nextSy - sy) * in->bytesPerRow : nullptr);
            } else {
                // A missing tile is clear, up to the next tile along the row.
                for (const CanvasTile& tile : tiles)
                    if (sy >= tile.y && sy < tile.y + tile.height && tile.x > documentX)
                        run = std::min(run, tile.x - documentX);
                scratchRun(x, run, nullptr);
            }
            x += run;
        }
    }
};

void KivWetPaintDrawable::DeleteCanvasUnder::operator()(CanvasUnder* under) const { delete under; }

namespace {

// Pixels of wet content below which the pick-up runs on the calling thread
// alone; above, the dab batch's band runner takes it in bands of rows, a helper
// for every so many pixels.
constexpr int kPickUpPixelsForHelpers = 64 * 1024;
constexpr int kPickUpPixelsPerHelper = 32 * 1024;
constexpr int kPickUpRowsPerBand = 8;
// Rows of the document a band lays the dabs over and picks up, where the two go together.
constexpr int kLaidAndPickedUpRowsPerBand = 16;

}  // namespace

bool KivWetPaintDrawable::layDabsFollowedByPickUp(int originY, int height, int firstRead, int lastRead,
                                                  double pixels, const std::function<void(int, int)>& takeIn) {
    // Band b takes in the wet rows that read the document rows firstRead + b · kLaidAndPickedUpRowsPerBand
    // onwards: the first band also those above the document, the last those below it, which
    // repeat its edge rows.
    const int count = (lastRead - firstRead) / kLaidAndPickedUpRowsPerBand + 1;
    const auto rowsOf = [=](int b) {
        const int first = b == 0 ? 0 : firstRead + b * kLaidAndPickedUpRowsPerBand - originY;
        const int end = b == count - 1 ? height : firstRead + (b + 1) * kLaidAndPickedUpRowsPerBand - originY;
        return std::pair{std::clamp(first, 0, height), std::clamp(end, 0, height)};
    };
    return dabBatch().layFollowedBy(firstRead, kLaidAndPickedUpRowsPerBand, count, pixels, rowsOf, [&](int b) {
        const auto [first, end] = rowsOf(b);
        takeIn(first, end);
    });
}

bool KivWetPaintDrawable::pickUpOnTheCPU(CGRect area, KivStorage2& wet, bool initialise) {
    const auto buffer = contentBuffer();
    const auto canvas = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!canvas || wet.halfPacked() || wet.format() != buffer->format()) return false;
    const CGRect document = buffer->rectInDocumentSpace();
    if (!canvasUnder_) canvasUnder_.reset(new CanvasUnder);
    CanvasUnder& under = *canvasUnder_;
    // The tiles are held only while they are read.
    struct Release {
        CanvasUnder& under;
        ~Release() {
            under.storages.clear();
            under.tiles.clear();
        }
    } release{under};
    under.left = int(CGRectGetMinX(document));
    under.top = int(CGRectGetMinY(document));
    under.right = int(CGRectGetMaxX(document));
    under.bottom = int(CGRectGetMaxY(document));
    if (under.right <= under.left || under.bottom <= under.top) return false;
    const int width = wet.width(), height = wet.height();
    under.originX = int(area.origin.x);
    under.originY = int(area.origin.y);
    under.width = width;
    under.bytes = int(wet.bytesPerPixel());
    // The part of the document the area reads, its edges repeated beyond, and the tiles that hold it.
    const int x0 = std::clamp(under.originX, under.left, under.right - 1);
    const int x1 = std::clamp(under.originX + width - 1, under.left, under.right - 1);
    const int y0 = std::clamp(under.originY, under.top, under.bottom - 1);
    const int y1 = std::clamp(under.originY + height - 1, under.top, under.bottom - 1);
    // Laying may drop a tile's copy (when its rows cannot go up): the tiles are read after it.
    const auto readTiles = [&] {
        under.tiles.clear();
        canvas->storagesInRect(CGRectMake(x0, y0, x1 - x0 + 1, y1 - y0 + 1), under.storages);
        for (const auto& tile : under.storages) {
            const auto pixels = dabBatch().readablePixelsOf(tile);
            if (!pixels.pixels || tile->format() != wet.format()) return false;
            const CGRect rect = tile->untrimmedRectInDocumentSpace();
            under.tiles.push_back({int(rect.origin.x), int(rect.origin.y), tile->width(), tile->height(),
                                   pixels.pixels, pixels.bytesPerRow});
        }
        return true;
    };
    // A large pick-up follows the dabs queued band by band where it can. They
    // read the wet content where it is: it may move only once they are laid.
    const bool inRAM = wet.data8() && wet.framebuffer() == KivStorage2::kNoGLName && !wet.isSwapped();
    const int bands = (height + kPickUpRowsPerBand - 1) / kPickUpRowsPerBand;
    const int64_t pixelCount = int64_t(width) * height;
    const bool team = !initialise && pixelCount >= kPickUpPixelsForHelpers && bands >= 2;
    const bool follows = team && inRAM && !dabBatch().empty();
    // Where its wetness does not hang on the dab, a large one is rather left
    // queued in the batch, to run with the call's dabs in one piece.
    const bool defers = team && inRAM && !velocityBasedWetness();
    if (!follows && !defers) dabBatch().lay();
    if (!readTiles()) return false;
    if (!(initialise ? wet.keepInRAMForOverwrite() : wet.keepInRAM()) || !wet.data8()) return false;
    uint8_t* const pixels = wet.data8();
    const int bytesPerRow = wet.bytesPerRow(), bytes = under.bytes;
    const int64_t format = wet.format();
    const float alpha = 1.0f - wetness_;
    // Rows [first, end) of the wet content take in the canvas, read as `reading` holds it.
    const auto takeInFrom = [=](const CanvasUnder& reading, int first, int end) {
        std::vector<uint8_t> scratch;
        const CanvasTile* const sole = reading.soleTile(height);
        for (int y = first; y < end; ++y) {
            uint8_t* row = pixels + std::ptrdiff_t(y) * bytesPerRow;
            // The row after it in the call, fetched ahead as this one is mixed.
            const bool last = y + 1 == end;
            const auto take = [&](int x, const uint8_t* from, int run, const uint8_t* next) {
                uint8_t* const to = row + std::ptrdiff_t(x) * bytes;
                if (initialise)
                    std::memcpy(to, from, std::size_t(run) * std::size_t(bytes));
                else
                    KivWetMixing::mixRun(to, from, run, format, alpha, last ? nullptr : to + bytesPerRow,
                                         last ? nullptr : next);
            };
            if (sole) {
                const uint8_t* const from = sole->pixels +
                                            std::ptrdiff_t(reading.originY + y - sole->y) * sole->bytesPerRow +
                                            std::ptrdiff_t(reading.originX - sole->x) * bytes;
                take(0, from, width, last ? nullptr : from + sole->bytesPerRow);
            } else
                reading.forEachRun(y, scratch, take);
        }
    };
    if (defers) {
        // The tiles it reads and where, kept until it has run.
        const auto kept = std::make_shared<const CanvasUnder>(under);
        KivDabBatch::PickUp pickUp{under.originY, height, under.top, under.bottom, double(pixelCount),
                                   [takeInFrom, kept](int first, int end) { takeInFrom(*kept, first, end); }};
        if (dabBatch().deferPickUp(std::move(pickUp))) {
            wet.setPlainColor(std::nullopt);
            wet.touch();
            return true;
        }
    }
    const auto takeIn = [&](int first, int end) { takeInFrom(under, first, end); };
    if (!team) {
        takeIn(0, height);
    } else if (!follows || !layDabsFollowedByPickUp(under.originY, height, y0, y1, double(pixelCount), takeIn)) {
        // Band by band across the worker pool, once the dabs are laid.
        if (follows) {
            dabBatch().lay();
            if (!readTiles()) return false;
        }
        dabBatch().bandTeam().runPiece(std::size_t(bands), std::size_t(pixelCount / kPickUpPixelsPerHelper),
                                       [&](std::size_t index) {
                                           const int first = int(index) * kPickUpRowsPerBand;
                                           takeIn(first, std::min(height, first + kPickUpRowsPerBand));
                                       });
    }
    wet.setPlainColor(std::nullopt);
    wet.touch();
    return true;
}

// --- Dabs ------------------------------------------------------------------------------------------

void KivWetPaintDrawable::prepareStroke(KivPaintStroke& stroke) {
    const bool first = firstStroke();
    if (first) {
        updateLayerBelowStampStorageWithStroke(stroke);
        // The CPU pick-up reads the canvas from the tiles, not from this sample: nothing to clear.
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
    // Parameters are written only where they change, so that what the dabs
    // read of them once a call holds from call to call (and dab to dab).
    // A pattern switched on without pixels to read is no pattern at all.
    if (paintPatternEnabled_ && patternStorage_) {
        const KivStorage2& pattern = *patternStorage_;
        const float mipmapScale = pattern.mipmapScale();
        draw.setAuxStorage(patternStorage_);
        draw.setAuxFiltering(GL_LINEAR);
        draw.setParameterIfChanged(KivParameterValue(static_cast<double>(pattern.width())),
                                   KivParameterKey::patternWidth);
        draw.setParameterIfChanged(KivParameterValue(static_cast<double>(pattern.height())),
                                   KivParameterKey::patternHeight);
        draw.setParameterIfChanged(KivParameterValue(mipmapScale > 0 ? patternScale_ / mipmapScale : patternScale_),
                                   KivParameterKey::patternScale);
        draw.setParameterIfChanged(KivParameterValue(patternBrightness_), KivParameterKey::patternBrightness);
        draw.setParameterIfChanged(KivParameterValue(patternContrast_), KivParameterKey::patternContrast);
        draw.setParameterIfChanged(KivParameterValue(patternOpacity_), KivParameterKey::patternOpacity);
        draw.setParameterIfChanged(KivParameterValue(patternInvert_ ? 1 : 0), KivParameterKey::patternInvert);
        draw.setParameterIfChanged(KivParameterValue(static_cast<int>(patternBlending_)),
                                   KivParameterKey::patternBlending);
    } else {
        draw.setAuxStorage(nullptr);
        draw.setAuxFiltering(GL_NEAREST);
        draw.setParameterIfChanged(KivParameterValue(0), KivParameterKey::patternWidth);
    }
    KivProcessingDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
    // The smudge reads the canvas under every dab with CPU loops; where the
    // renderer runs on the CPU as well, the tiles stay in RAM and the dabs are
    // laid there, instead of their rows going up to a texture after each dab.
    if (wetOnTheCPU() && KivGPUContext::rendersOnTheCPU()) dabBatch().setKeepsTilesInRAM(true);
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
    // Dab after dab these rarely change: they are written only when they differ
    // from what this drawable last wrote into the operation's parameters and
    // something else wrote there since (its revision moved on).
    const std::array<float, 3> turn{float(angle), float(scaleX), float(scaleY)};
    const auto& operation = drawOperation();
    const bool unchanged = writtenTurn_.operation.lock() == operation &&
                           writtenTurn_.revision == draw.parametersRevision() &&
                           std::memcmp(writtenTurn_.values.data(), turn.data(), sizeof turn) == 0;
    if (unchanged) return;
    draw.setParameter(KivParameterValue(turn[0]), KivParameterKey::wetAngle);
    draw.setParameter(KivParameterValue(turn[1]), KivParameterKey::wetScaleX);
    draw.setParameter(KivParameterValue(turn[2]), KivParameterKey::wetScaleY);
    writtenTurn_ = {operation, draw.parametersRevision(), turn};
}
