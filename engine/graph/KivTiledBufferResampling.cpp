/*
 * Resamples, shifts or filters one tile grid into another, mostly by pulling: for each destination
 * tile the code works out which source rectangle it needs, has that rectangle assembled from the
 * source's tiles with an edge mode, and runs a pixel operation from it into the tile. The fast
 * resize works the other way, pushing each source tile into a single texture. Destination loops
 * visit just the tiles the destination already holds, so these must be created beforehand. Source
 * and destination have to be different grids, because later tiles still read the source after
 * earlier ones are written. Argument checks come before the first write, so a refused call leaves
 * the destination as it was.
 */
#include "engine/graph/KivTiledBufferResampling.h"

#include "engine/graph/KivDistortOperation.h"
#include "engine/graph/KivOperationRun.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivPointList.h"

#include <cmath>

const QString KivResamplingErrorDomain = QStringLiteral("KivResamplingErrorDomain");

namespace {

// Callers return this result as their own, so it has to be false even when no error object is
// given.
bool fail(Error* error, KivResamplingError code, const QString& description) {
    return Error::fill(error, Error::errorWithDomain(KivResamplingErrorDomain, code, description));
}

bool isFinite(CGRect rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

// A target rectangle of at least one pixel each way, within the image limits.
bool checkTargetRect(CGRect rect, Error* error) {
    const double maxSide = double(KivStorageManager::sharedInstance().maxImageSize());
    // Negative sizes are turned round for the test only; the caller's rectangle is unchanged, so
    // callers standardize it again before using it.
    const CGRect r = CGRectStandardize(rect);
    // The finite test is needed because comparisons with NaN are false, and a NaN width would slip
    // past the size limits. A side of exactly 1 or exactly the maximum is accepted, while 0.5 is
    // refused.
    if (!isFinite(r) || r.size.width < 1 || r.size.height < 1 || r.size.width > maxSide || r.size.height > maxSide)
        return fail(error, KivResamplingErrorBadSize,
                    QStringLiteral("The size %1 × %2 is empty or beyond the largest image side of %3 pixels.")
                        .arg(rect.size.width)
                        .arg(rect.size.height)
                        .arg(maxSide));
    return true;
}

// The source's document rectangle; false when there is nothing to resample.
bool sourceDocumentRect(KivTiledBuffer& buffer, CGRect* rect, Error* error) {
    const auto mip = buffer.mipmapBuffer();
    // A buffer without a mipmap buffer has no document rectangle; the null rectangle sends it to
    // the same error as an empty document. The output rectangle is written on success only.
    const CGRect document = mip ? CGRectStandardize(mip->rectInDocumentSpace()) : CGRectNull;
    if (CGRectIsNull(document) || !isFinite(document) || document.size.width <= 0 || document.size.height <= 0)
        return fail(error, KivResamplingErrorNoSource, QStringLiteral("The buffer has no pixels to resample."));
    *rect = document;
    return true;
}

// Corners go row by row, not round the outline: top left, top right, bottom left, bottom right.
// For a target at (10, 20) of 200 × 50 they are (10, 20), (210, 20), (10, 70), (210, 70). Swapping
// the last two would cross the quad.
KivPerspectiveTransform rectToRect(CGRect from, CGRect to) {
    return KivPerspectiveTransformMakeRectToQuad(from, CGPointMake(CGRectGetMinX(to), CGRectGetMinY(to)),
                                                 CGPointMake(CGRectGetMaxX(to), CGRectGetMinY(to)),
                                                 CGPointMake(CGRectGetMinX(to), CGRectGetMaxY(to)),
                                                 CGPointMake(CGRectGetMaxX(to), CGRectGetMaxY(to)));
}

// The transform is given in the forward direction, from source document to destination; the
// operation's sourceRectFromRect goes back from a destination tile to the source area it reads.
std::shared_ptr<KivDistortOperation> distortOperation(int64_t interpolation, CGRect contentBounds,
                                                      const KivPerspectiveTransform& transform) {
    auto op = KivDistortOperation::createOperation();
    op->setParameter(static_cast<long long>(interpolation), QStringLiteral("interpolation"));
    op->setParameter(true, QStringLiteral("highestQuality"));
    op->setParameter(contentBounds, QStringLiteral("contentBounds"));
    op->setParameter(transform, QStringLiteral("perspectiveTransform"));
    return op;
}

// The storage's own pixel rectangle, starting at 0, as opposed to its place in the document.
CGRect wholeOf(const KivStorage2& storage) { return CGRectMake(0, 0, storage.size().width, storage.size().height); }

// Algorithm shared by the resize and the transform: each destination tile is
// distorted on the CPU from the source rectangle it reads, assembled in RAM with
// the edge mode.
void distortIntoTiles(KivTiledBuffer& buffer, KivDistortOperation& op, KivTiledBuffer& destBuffer, int edgeMode) {
    for (const auto& tile : destBuffer.allStorages()) {
        op.setOutputStorage(tile);
        const CGRect source = op.sourceRectFromRect(tile->rectInDocumentSpace(), buffer.level());
        const auto assembled = getRAMStorageWithRect(buffer, source, edgeMode);
        tile->lockInRAMToWrite();
        // The assembled buffer arrives with a document rectangle trimmed to the document, although
        // its pixels cover all of the source rectangle. With a document starting at 0, a source
        // from -2 to 8 is 10 pixels wide but marked as 0 to 8; restoring the full rectangle keeps
        // pixels and positions in step, edge pixels included.
        assembled->setRectInDocumentSpace(source);
        op.setInputStorage1(assembled);
        op.setInputRect(wholeOf(*assembled));
        op.setOutputRect(wholeOf(*tile));
        op.process();
        tile->unlock();
        // The assembled buffer belongs to this loop and is released per tile, so one source
        // rectangle at a time is held.
        assembled->cleanup();
    }
    op.setInputStorage1(nullptr);
    op.setOutputStorage(nullptr);
}

// Round half away from zero.
double roundedEdge(double value) { return std::round(value); }

// A scratch output of the whole-buffer operation, shaped like the source rectangle.
std::shared_ptr<KivStorage2> filterableOutput(KivOperation2& op, CGRect source, int32_t level, int32_t inputLevel,
                                              int64_t format, const QString& name) {
    // The size in pixels follows the destination's level, while the level recorded on the storage
    // is that of the input.
    const CGRect pixels = KivMipmapBuffer::rectInPixelsForRect(source, level);
    // An operation that needs RGBA output overrides the requested format, so the caller must
    // convert the result back before it goes into a tile.
    auto output = KivStorage2::initWithSize(pixels.size, Color::clearColor(), op.needsRGBAOutput() ? KivPixelFormat::RGBA8 : format);
    output->setName(name);
    output->setLevel(inputLevel);
    output->setRectInDocumentSpace(source);
    output->setUntrimmedRectInDocumentSpace(source);
    output->setTextureCoords(CGRectMake(0, 0, 1, 1));
    output->allocVRAM();
    return output;
}

}  // namespace

// Stretches the whole source document onto the rectangle. Going from 100 to 200 wide, a
// destination tile at 100 to 200 reads roughly 50 to 100 of the source, plus whatever the
// interpolation reaches for. Clamping repeats the border pixels there, so the picture's rim
// doesn't mix with transparency.
bool resizeToRect(KivTiledBuffer& buffer, CGRect rect, KivTiledBuffer& destBuffer, int64_t interpolation,
                  bool checkOpaque, Error* error) {
    CGRect document;
    if (!checkTargetRect(rect, error) || !sourceDocumentRect(buffer, &document, error)) return false;
    const auto op = distortOperation(interpolation, document, rectToRect(document, CGRectStandardize(rect)));
    // The parameter is left unset unless asked for; when set, it carries whether the source is
    // opaque.
    if (checkOpaque) op->setParameter(buffer.isOpaque(), QStringLiteral("makeOpaque"));
    distortIntoTiles(buffer, *op, destBuffer, KivEdgeModeClamp);
    return true;
}

bool transform(KivTiledBuffer& buffer, const KivPerspectiveTransform& perspectiveTransform,
               KivTiledBuffer& destBuffer, int64_t interpolation, Error* error) {
    CGRect document;
    if (!sourceDocumentRect(buffer, &document, error)) return false;
    const KivPerspectiveTransform& m = perspectiveTransform;
    // Expansion along the first row. Zero means the matrix has no inverse, and without one a
    // destination tile can't be traced back to its source area.
    const double determinant = m.m00 * (m.m11 * m.m22 - m.m12 * m.m21) - m.m01 * (m.m10 * m.m22 - m.m12 * m.m20) +
                               m.m02 * (m.m10 * m.m21 - m.m11 * m.m20);
    const CGRect target =
        KivPointsBoundingRect(KivPointsApplyPerspectiveTransform(KivPointsFromRect(document), m));
    // Every corner must stay on the same side of the horizon, or the picture would
    // be torn across infinity.
    int positive = 0, negative = 0;
    for (const CGPoint& p : KivPointsFromRect(document)) {
        // The divisor of the perspective projection. With m20 = -0.01, m21 = 0 and m22 = 1, a
        // document from x = 0 to 200 gives 1 at the left and -1 at the right, so two corners count
        // on each side and the transform is refused. A corner at exactly 0 counts for neither side
        // and is refused too.
        const double w = m.m20 * p.x + m.m21 * p.y + m.m22;
        positive += w > 0;
        negative += w < 0;
    }
    const bool sameSide = positive == 4 || negative == 4;
    if (!std::isfinite(determinant) || determinant == 0)
        return fail(error, KivResamplingErrorBadTransform, QStringLiteral("The transform cannot be undone."));
    if (!sameSide || !isFinite(target) || target.size.width * target.size.height <= 0)
        return fail(error, KivResamplingErrorBadTransform,
                    QStringLiteral("The transform sends the picture to an empty or endless area."));
    const auto op = distortOperation(interpolation, document, m);
    // Outside the picture there is nothing to show, so the destination around the transformed quad
    // becomes transparent instead of repeating the border pixels.
    distortIntoTiles(buffer, *op, destBuffer, KivEdgeModeTransparent);
    return true;
}

bool resizeToRectVRAM(KivTiledBuffer& buffer, CGRect rect, KivTiledBuffer& destBuffer, int64_t interpolation,
                      Error* error) {
    CGRect document;
    if (!checkTargetRect(rect, error) || !sourceDocumentRect(buffer, &document, error)) return false;
    const CGRect r = CGRectStandardize(rect);
    const auto op = distortOperation(interpolation, document, rectToRect(document, r));
    // The same mapping as the matrix, spelled out as numbers: the source document, then the
    // target's corners in the row-by-row order of rectToRect.
    const std::pair<const char*, double> values[] = {
        {"originX", document.origin.x},  {"originY", document.origin.y},    {"sizeWidth", document.size.width},
        {"sizeHeight", document.size.height}, {"p1x", CGRectGetMinX(r)},    {"p1y", CGRectGetMinY(r)},
        {"p2x", CGRectGetMaxX(r)},       {"p2y", CGRectGetMinY(r)},         {"p3x", CGRectGetMinX(r)},
        {"p3y", CGRectGetMaxY(r)},       {"p4x", CGRectGetMaxX(r)},         {"p4y", CGRectGetMaxY(r)},
    };
    for (const auto& [name, value] : values) op->setParameter(value, QString::fromLatin1(name));
    for (const auto& tile : destBuffer.allStorages()) {
        op->setOutputStorage(tile);
        const CGRect source = op->sourceRectFromRect(tile->rectInDocumentSpace(), buffer.level());
        const auto assembled = getVRAMStorageWithRect(buffer, source, nullptr, KivEdgeModeTransparent);
        assembled->setName(QStringLiteral("Resize Src Storage"));
        // The source is assembled as a texture, but the operation runs while both storages are
        // locked in RAM. Each lock is paired with an unlock after processing, and the source is
        // unlocked before its cleanup.
        assembled->lockInRAMToRead();
        tile->lockInRAMToWrite();
        op->setInputStorage1(assembled);
        op->setInputRect(wholeOf(*assembled));
        op->setOutputRect(wholeOf(*tile));
        op->process();
        tile->unlock();
        assembled->unlock();
        assembled->cleanup();
    }
    op->setInputStorage1(nullptr);
    op->setOutputStorage(nullptr);
    return true;
}

// Draws the source tiles, scaled by the buffer's copy operation, into one new texture that the
// caller then owns. There is no interpolation choice; null is returned on failure.
std::shared_ptr<KivStorage2> fastResizeToRect(KivTiledBuffer& buffer, CGRect rect, Error* error) {
    CGRect document;
    if (!checkTargetRect(rect, error) || !sourceDocumentRect(buffer, &document, error)) return nullptr;
    const CGRect r = CGRectStandardize(rect);
    auto result = KivStorage2::initWithSize(r.size, Color::clearColor(), buffer.format());
    result->setLevel(1);
    result->setRectInDocumentSpace(r);
    result->setUntrimmedRectInDocumentSpace(r);
    result->setTextureCoords(CGRectMake(0, 0, 1, 1));
    result->setName(QStringLiteral("Fast Resize"));
    result->allocVRAM();

    const double sx = r.size.width / document.size.width;
    const double sy = r.size.height / document.size.height;
    KivOperation2& op = *copyOperation(buffer);
    for (const auto& tile : buffer.allStorages()) {
        // The untrimmed rectangle is used since the tile's whole texture is drawn, including any
        // part beyond the document.
        const CGRect t = tile->untrimmedRectInDocumentSpace();
        // Edges are rounded, not widths, so neighbouring tiles meet without gap or overlap.
        // Scaling 1000 to 333 with tiles of 256, the edges fall at 85.248, 170.496 and 255.744,
        // giving 85, 170 and 256: the widths are 85, 85 and 86, and each tile starts where the
        // last one ended.
        const double left = roundedEdge(sx * (t.origin.x - document.origin.x));
        const double top = roundedEdge(sy * (t.origin.y - document.origin.y));
        const double right = roundedEdge(sx * (t.origin.x - document.origin.x + t.size.width));
        const double bottom = roundedEdge(sy * (t.origin.y - document.origin.y + t.size.height));
        runOperation(op, *tile, *result, CGRectMake(left, top, right - left, bottom - top), wholeOf(*result));
    }
    // The copy operation is cached with the buffer and outlives this call, so it must not keep the
    // last tile and the result as its storages.
    op.setInputStorage1(nullptr);
    op.setOutputStorage(nullptr);
    return result;
}

bool offsetByVector(KivTiledBuffer& buffer, CGPoint vector, KivTiledBuffer& destBuffer, Error* error) {
    if (!std::isfinite(vector.x) || !std::isfinite(vector.y))
        return fail(error, KivResamplingErrorBadVector, QStringLiteral("The offset is not a finite vector."));
    KivOperation2& op = *copyOperation(buffer);
    for (const auto& tile : destBuffer.allStorages()) {
        // Moving the picture forward means reading from behind: with a vector of (10, 0), a tile
        // at 256 to 512 reads 246 to 502. Places the source doesn't reach come out transparent.
        const CGRect from = CGRectOffset(tile->untrimmedRectInDocumentSpace(), -vector.x, -vector.y);
        const auto source = getVRAMStorageWithRect(buffer, from, nullptr, KivEdgeModeTransparent);
        source->setName(QStringLiteral("Offset Src Storage"));
        runOperation(op, *source, *tile, wholeOf(*tile), wholeOf(*tile));
        source->cleanup();
    }
    op.setInputStorage1(nullptr);
    op.setOutputStorage(nullptr);
    return true;
}

// Runs a one- or two-phase operation for each output tile, with an optional second input read over
// the same rectangle. The output is returned for chaining.
KivTiledBuffer& applyOperation(KivOperation2& operation, KivTiledBuffer& input1, KivTiledBuffer* input2,
                               KivTiledBuffer& output, int edgeMode) {
    const int64_t format = output.format();
    for (const auto& tile : output.allStorages()) {
        // Whole pixels, as the graph reads them: an operation that grows by a
        // fraction of a pixel (a blur of radius 3.5) reads the pixel the fraction
        // reaches into, and its output lines up with the tile's pixels.
        const CGRect source =
            CGRectIntegral(operation.sourceRectFromRect(tile->rectInDocumentSpace(), tile->level()));
        const auto first = getVRAMStorageWithRect(input1, source, nullptr, edgeMode);
        const auto second = input2 ? getVRAMStorageWithRect(*input2, source, nullptr, edgeMode) : nullptr;
        if (operation.needsRGBAInput1() && first->format() != KivPixelFormat::RGBA8)
            convertToFormat(*first, KivPixelFormat::RGBA8, Color::blackColor(), false);

        // The scratch output covers the grown source rectangle, not just the tile. If a blur
        // reaches 3.5 pixels each way from a tile at 0 to 256, the rectangle is -4 to 260, so 264
        // pixels wide at level 1.
        auto result = filterableOutput(operation, source, tile->level(), first->level(), format,
                                       QStringLiteral("Filterable operation output"));
        operation.setInputStorage1(first);
        operation.setInputStorage2(second);
        operation.setOutputStorage(result);
        operation.setInputRect(wholeOf(*first));
        operation.setOutputRect(wholeOf(*result));
        // Set again for every tile, because a two-phase operation leaves the parameter at 2 after
        // the previous one.
        operation.setParameter(1, QStringLiteral("phase"));
        operation.process();
        // Unsharp Mask and High Pass mix their blur with the original in their last phase.
        const bool keepOriginal = operation.processingPhases() == 2 && operation.needsOriginalStorageInAllPhases();
        // Inputs are released as soon as no later phase reads them, which limits the textures
        // alive at once.
        if (!keepOriginal) first->cleanup();
        if (second) second->cleanup();

        if (operation.processingPhases() == 2) {
            operation.setParameter(2, QStringLiteral("phase"));
            auto phase2 = filterableOutput(operation, source, tile->level(), input1.level(), format,
                                           QStringLiteral("Filterable operation output phase 2"));
            // The first phase's output becomes the input of the second. The second slot now
            // carries the original picture or nothing, so input2 is available to the first phase
            // only.
            operation.setInputStorage1(result);
            operation.setInputStorage2(keepOriginal ? first : nullptr);
            operation.setOutputStorage(phase2);
            operation.setInputRect(wholeOf(*result));
            operation.setOutputRect(wholeOf(*result));
            operation.process();
            result->cleanup();
            if (keepOriginal) first->cleanup();
            result = phase2;
        }
        // Needed when the operation demanded RGBA output for a grid of another format; the tile
        // must receive its own format.
        if (result->format() != format) convertToFormat(*result, format, Color::blackColor(), true);
        applyStorage(*tile, *result);
        result->cleanup();
        // Cleared inside the loop, since the storages just cleaned up must not stay attached to
        // the caller's operation.
        operation.setInputStorage1(nullptr);
        operation.setInputStorage2(nullptr);
        operation.setOutputStorage(nullptr);
    }
    return output;
}
