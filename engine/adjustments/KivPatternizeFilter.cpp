#include "engine/adjustments/KivPatternizeFilter.h"

#include "engine/adjustments/KivFilterValues.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivPatternizeOperation.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>

namespace {
const QString kTopLeftAlign = QStringLiteral("topLeftAlign");
const QString kSpacingX = QStringLiteral("spacingX");
const QString kSpacingY = QStringLiteral("spacingY");
const QString kLineOffset = QStringLiteral("lineOffset");
}  // namespace

KivPatternizeFilter::KivPatternizeFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivFilterable(image, layer), image_(image), operation_(KivPatternizeOperation::createOperation()) {
    operation_->setName(QStringLiteral("Filter Node"));
    if (!image) return;
    const CGRect whole = CGRectMake(0, 0, image->size().width, image->size().height);
    maxOriginX_ = std::max(whole.size.width - 1, 0.0);
    maxOriginY_ = std::max(whole.size.height - 1, 0.0);
    // The layer's content; a square at the centre when it fills the image.
    CGRect content = layer ? layer->contentBoundsInDocumentSpace() : CGRectNull;
    if (CGRectIsNull(content)) content = CGRectMake(0, 0, 100, 100);
    CGRect source = CGRectIntersection(content, whole);
    if (CGRectIsNull(source)) source = CGRectZero;
    if (CGRectEqualToRect(source, whole))
        source = CGRectMake(whole.size.width / 2 - 50, whole.size.height / 2 - 50, 100, 100);
    source_ = CGRectMake(KivFilterValues::clamped(source.origin.x, 0, maxOriginX_, 0, 0),
                         KivFilterValues::clamped(source.origin.y, 0, maxOriginY_, 0, 0),
                         KivFilterValues::clamped(source.size.width, 0, kMaxSourceSize, 0, 0),
                         KivFilterValues::clamped(source.size.height, 0, kMaxSourceSize, 0, 0));
    defaultSource_ = source_;
    updateOperationsParameters();
}

KivPatternizeFilter::~KivPatternizeFilter() {
    if (operation_ && operation_->plainStorage() == plainSource_) operation_->setPlainStorage(nullptr);
    if (plainSource_) plainSource_->cleanup();
}

std::shared_ptr<KivOperation2> KivPatternizeFilter::filterOperation() const { return operation_; }

void KivPatternizeFilter::setTopLeftAlign(bool align) {
    topLeftAlign_ = align;
    refresh();
}

void KivPatternizeFilter::setSourceOriginX(double x) {
    source_.origin.x = KivFilterValues::clamped(x, 0, maxOriginX_, 0, 0);
    refresh();
}

void KivPatternizeFilter::setSourceOriginY(double y) {
    source_.origin.y = KivFilterValues::clamped(y, 0, maxOriginY_, 0, 0);
    refresh();
}

void KivPatternizeFilter::setSourceSizeWidth(double width) {
    source_.size.width = KivFilterValues::clamped(width, 0, kMaxSourceSize, 0, 0);
    refresh();
}

void KivPatternizeFilter::setSourceSizeHeight(double height) {
    source_.size.height = KivFilterValues::clamped(height, 0, kMaxSourceSize, 0, 0);
    refresh();
}

void KivPatternizeFilter::setSpacingX(double spacing) {
    spacingX_ = KivFilterValues::clamped(spacing, kMinSpacing, kMaxSpacing, 0);
    refresh();
}

void KivPatternizeFilter::setSpacingY(double spacing) {
    spacingY_ = KivFilterValues::clamped(spacing, kMinSpacing, kMaxSpacing, 0);
    refresh();
}

void KivPatternizeFilter::setLineOffset(double offset) {
    lineOffset_ = KivFilterValues::clamped(offset, -kMaxLineOffset, kMaxLineOffset, 0);
    refresh();
}

void KivPatternizeFilter::updateOperationsParameters() {
    CGPoint alignOrigin = CGPointZero;
    if (const auto image = image_.lock(); image && image->hasSelection())
        if (const auto selection = image->selectable()) {
            const CGRect bounds = selection->contentBoundsInDocumentSpace();
            if (!CGRectIsNull(bounds)) alignOrigin = bounds.origin;
        }
    operation_->setParameter(topLeftAlign_, kTopLeftAlign);
    operation_->setParameter(alignOrigin, QStringLiteral("alignOrigin"));
    operation_->setParameter(source_.origin, QStringLiteral("sourceOrigin"));
    operation_->setParameter(source_.size, QStringLiteral("sourceSize"));
    operation_->setParameter(CGPointMake(spacingX_, spacingY_), QStringLiteral("spacing"));
    operation_->setParameter(lineOffset_, kLineOffset);

    // The layer's pixels under the source rectangle, read again only when it moves.
    const CGRect rect = layer() ? CGRectIntersection(source_, layer()->rectInDocumentSpace()) : CGRectNull;
    operation_->setPlainStorage(plainCopyOfRect(plainSource_, rect));
}

QVariantMap KivPatternizeFilter::settings() const {
    return {{kTopLeftAlign, topLeftAlign_}, {kSpacingX, spacingX_}, {kSpacingY, spacingY_}, {kLineOffset, lineOffset_}};
}

void KivPatternizeFilter::restoreSettings(const QVariantMap& settings) {
    KivFilterValues::restore(settings, kTopLeftAlign, [this](double v) { setTopLeftAlign(v != 0); });
    KivFilterValues::restore(settings, kSpacingX, [this](double v) { setSpacingX(v); });
    KivFilterValues::restore(settings, kSpacingY, [this](double v) { setSpacingY(v); });
    KivFilterValues::restore(settings, kLineOffset, [this](double v) { setLineOffset(v); });
}
