/*
 * Holds what the colour-laying filters share: two colours, an anchor point and the operation
 * handed in by the subclass. The anchor is set once in the constructor, while basis() reads the
 * selection afresh at each call.
 */
#include "engine/adjustments/KivRenderFilter.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivOperation2.h"

// image is copied into the base and into image_, not moved, because the body still reads it.
KivRenderFilter::KivRenderFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                                 std::shared_ptr<KivOperation2> operation)
    : KivFilterable(image, std::move(layer)), image_(image), operation_(std::move(operation)) {
    operation_->setName(QStringLiteral("Filter Node"));
    if (image && image->hasSelection())
        if (const auto selection = image->selectable()) {
            const CGRect bounds = selection->contentBoundsInDocumentSpace();
            // A null rectangle has no usable corner, so origin_ then keeps CGPointZero.
            if (!CGRectIsNull(bounds)) origin_ = bounds.origin;
        }
}

void KivRenderFilter::setColor(const Color& color) {
    color_ = color;
    refresh();
}

void KivRenderFilter::setColor2(const Color& color) {
    color2_ = color;
    refresh();
}

CGRect KivRenderFilter::basis() const {
    const auto image = image_.lock();
    // The weak pointer does not keep the image alive; once it is gone the area is empty.
    if (!image) return CGRectZero;
    if (image->hasSelection())
        if (const auto selection = image->selectable()) return selection->contentBoundsInDocumentSpace();
    return CGRectMake(0, 0, image->size().width, image->size().height);
}
