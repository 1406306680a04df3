#pragma once

#include "engine/adjustments/KivFilterable.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

// A blur around a centre in document pixels ("Center X", "Center Y"), which
// starts at the document's middle and stays within a range fixed from the
// document's size when the filter is made. The centre is not remembered: every
// new filter starts at its document's middle.
class KivCenteredBlurFilter : public KivFilterable {
public:
    CGPoint center() const;
    // Kept within the range, to a tenth of a pixel.
    void moveCenterToLocation(CGPoint location);
    CGRect centerRange() const { return centerRange_; }

protected:
    // centerRange in units of the document's width and height (a rectangle of
    // (0, 0, 1, 1) keeps the centre on the document).
    KivCenteredBlurFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                          CGRect centerRange);

    CGSize documentSize() const { return documentSize_; }
    CGPoint middle() const { return CGPointMake(documentSize_.width / 2, documentSize_.height / 2); }
    // "Center X" and "Center Y" within the range.
    void addCenterProperties();
    void propertiesBuilt() override;

private:
    CGSize documentSize_ = CGSizeMake(0, 0);
    CGRect centerRange_ = CGRectZero;
};
