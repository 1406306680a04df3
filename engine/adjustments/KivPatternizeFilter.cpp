/*
 * Repeats a rectangle of the layer as a pattern. The constructor works out a default source
 * rectangle, which becomes both the properties' defaults and, in propertiesBuilt(), their starting
 * values. Each updateOperationsParameters() then sends the current rectangle, spacing, line offset
 * and alignment to the operation, together with a plain copy of the layer's pixels under that
 * rectangle. The filter keeps that copy in plainSource_ and cleans it up when it is destroyed.
 */
#include "engine/adjustments/KivPatternizeFilter.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivPatternizeOperation.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>

namespace {
// Property keys. Only the alignment and the line offset reach the operation under the same names;
// the other values are paired first and sent as "spacing", "sourceOrigin" and "sourceSize".
const QString kTopLeftAlign = QStringLiteral("topLeftAlign");
const QString kSpacingX = QStringLiteral("spacingX");
const QString kSpacingY = QStringLiteral("spacingY");
const QString kLineOffset = QStringLiteral("lineOffset");
const QString kOriginX = QStringLiteral("sourceOriginX");
const QString kOriginY = QStringLiteral("sourceOriginY");
const QString kWidth = QStringLiteral("sourceSizeWidth");
const QString kHeight = QStringLiteral("sourceSizeHeight");
}  // namespace

KivPatternizeFilter::KivPatternizeFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(image, layer), image_(image), operation_(KivPatternizeOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
    if (!image) return;
    const CGRect whole = CGRectMake(0, 0, image->size().width, image->size().height);
    // The last pixel column, 799 for a width of 800. Raising it to at least 0 keeps the clamps
    // below valid, since std::clamp needs its lower bound not to exceed its upper one.
    maxOriginX_ = std::max(whole.size.width - 1, 0.0);
    maxOriginY_ = std::max(whole.size.height - 1, 0.0);
    // The layer's content; a square at the centre when it fills the image.
    CGRect content = layer ? layer->contentBoundsInDocumentSpace() : CGRectNull;
    // No layer, or a layer without content, falls back to a 100 × 100 square at the document's
    // origin.
    if (CGRectIsNull(content)) content = CGRectMake(0, 0, 100, 100);
    CGRect source = CGRectIntersection(content, whole);
    // Content wholly outside the image gives a null intersection, whose origin is infinite; the
    // zero rectangle keeps that out of the rounding and the properties.
    if (CGRectIsNull(source)) source = CGRectZero;
    // In an 800 × 600 image this is the square at (350, 250). In one of 60 × 40 the origin comes
    // out as (−20, −30) and is clamped to (0, 0) below, while the size stays 100 × 100.
    if (CGRectEqualToRect(source, whole))
        source = CGRectMake(whole.size.width / 2 - 50, whole.size.height / 2 - 50, 100, 100);
    defaultSource_ = CGRectMake(std::clamp(std::round(source.origin.x), 0.0, maxOriginX_),
                                std::clamp(std::round(source.origin.y), 0.0, maxOriginY_),
                                std::clamp(std::round(source.size.width), 0.0, kMaxSourceSize),
                                std::clamp(std::round(source.size.height), 0.0, kMaxSourceSize));
}

// The operation is shared through filterOperation() and may outlive the filter, so it must let go
// of the copy before the copy is cleaned up. A storage that someone else has set in the meantime
// is left in place.
KivPatternizeFilter::~KivPatternizeFilter() {
    if (operation_ && operation_->plainStorage() == plainSource_) operation_->setPlainStorage(nullptr);
    if (plainSource_) plainSource_->cleanup();
}

std::shared_ptr<KivOperation2> KivPatternizeFilter::filterOperation() const { return operation_; }

void KivPatternizeFilter::updateOperationsParameters() {
    // Stays at the document's origin unless there is a selection with bounds. It is sent whether
    // or not alignment is switched on.
    CGPoint alignOrigin = CGPointZero;
    if (const auto image = image_.lock(); image && image->hasSelection())
        if (const auto selection = image->selectable()) {
            const CGRect bounds = selection->contentBoundsInDocumentSpace();
            // A null rectangle has an infinite origin, which must not reach the operation.
            if (!CGRectIsNull(bounds)) alignOrigin = bounds.origin;
        }
    operation_->setParameter(topLeftAlign(), kTopLeftAlign);
    operation_->setParameter(alignOrigin, QStringLiteral("alignOrigin"));
    // Read once, so that the origin, the size and the pixel copy below all describe the same
    // rectangle.
    const CGRect source = sourceRect();
    operation_->setParameter(source.origin, QStringLiteral("sourceOrigin"));
    operation_->setParameter(source.size, QStringLiteral("sourceSize"));
    operation_->setParameter(CGPointMake(spacingX(), spacingY()), QStringLiteral("spacing"));
    operation_->setParameter(lineOffset(), kLineOffset);

    // The layer's pixels under the source rectangle, read again only when it moves.
    const CGRect rect = layer() ? CGRectIntersection(source, layer()->rectInDocumentSpace()) : CGRectNull;
    // The operation gets the full source rectangle but only the pixels that lie inside the layer;
    // without a layer the rectangle asked for is null.
    operation_->setPlainStorage(plainCopyOfRect(plainSource_, rect));
}

// The ranges and defaults of the source rectangle come from the constructor, so they do not follow
// later changes to the image or layer.
void KivPatternizeFilter::buildProperties() {
    KivFilterable::buildProperties();
    addNumberProperty(kOriginX, QStringLiteral("Origin X"), 0, maxOriginX_, defaultSource_.origin.x, 1, KivUnitPixel);
    addNumberProperty(kOriginY, QStringLiteral("Origin Y"), 0, maxOriginY_, defaultSource_.origin.y, 1, KivUnitPixel);
    addNumberProperty(kWidth, QStringLiteral("Size Width"), 0, kMaxSourceSize, defaultSource_.size.width, 1, KivUnitPixel);
    addNumberProperty(kHeight, QStringLiteral("Size Height"), 0, kMaxSourceSize, defaultSource_.size.height, 1, KivUnitPixel);
    addPercentProperty(kSpacingX, QStringLiteral("Spacing X"), kMinSpacing, kMaxSpacing, 0);
    addPercentProperty(kSpacingY, QStringLiteral("Spacing Y"), kMinSpacing, kMaxSpacing, 0);
    addPercentProperty(kLineOffset, QStringLiteral("Line Offset"), -kMaxLineOffset, kMaxLineOffset, 0);
    addSwitchProperty(kTopLeftAlign, QStringLiteral("Align"), true);
}

bool KivPatternizeFilter::topLeftAlign() const { return boolValue(kTopLeftAlign); }

void KivPatternizeFilter::setTopLeftAlign(bool value) { setPropertyValue(value, kTopLeftAlign); }

double KivPatternizeFilter::spacingX() const { return floatValue(kSpacingX); }

void KivPatternizeFilter::setSpacingX(double value) { setPropertyValue(value, kSpacingX); }

double KivPatternizeFilter::spacingY() const { return floatValue(kSpacingY); }

void KivPatternizeFilter::setSpacingY(double value) { setPropertyValue(value, kSpacingY); }

double KivPatternizeFilter::lineOffset() const { return floatValue(kLineOffset); }

void KivPatternizeFilter::setLineOffset(double value) { setPropertyValue(value, kLineOffset); }

void KivPatternizeFilter::propertiesBuilt() {
    // The source rectangle starts afresh from the layer at every opening.
    setPropertyValueQuietly(defaultSource_.origin.x, kOriginX);
    // Only the origin and size are overwritten here; spacing, line offset and alignment keep the
    // values they have.
    setPropertyValueQuietly(defaultSource_.origin.y, kOriginY);
    setPropertyValueQuietly(defaultSource_.size.width, kWidth);
    setPropertyValueQuietly(defaultSource_.size.height, kHeight);
}

double KivPatternizeFilter::sourceOriginX() const { return floatValue(kOriginX); }

void KivPatternizeFilter::setSourceOriginX(double value) { setPropertyValue(value, kOriginX); }

double KivPatternizeFilter::sourceOriginY() const { return floatValue(kOriginY); }

void KivPatternizeFilter::setSourceOriginY(double value) { setPropertyValue(value, kOriginY); }

double KivPatternizeFilter::sourceSizeWidth() const { return floatValue(kWidth); }

void KivPatternizeFilter::setSourceSizeWidth(double value) { setPropertyValue(value, kWidth); }

double KivPatternizeFilter::sourceSizeHeight() const { return floatValue(kHeight); }

void KivPatternizeFilter::setSourceSizeHeight(double value) { setPropertyValue(value, kHeight); }

// Not cut to the image: origin 750 and width 100 in an 800-pixel-wide image reach to 850. An
// origin at its limit is likewise allowed with any size.
CGRect KivPatternizeFilter::sourceRect() const {
    return CGRectMake(sourceOriginX(), sourceOriginY(), sourceSizeWidth(), sourceSizeHeight());
}
