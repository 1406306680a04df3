#pragma once

#include "engine/adjustments/KivFilterable.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/Color.h"

// A filter that lays colours over the layer through its operation (stripes,
// checkerboard, vignette): the colours start black (and white for the second)
// at every opening and are not remembered; the anchor is the top-left corner
// of the selection's content, or the document's origin, fixed when the filter
// opens.
class KivRenderFilter : public KivFilterable {
public:
    std::shared_ptr<KivOperation2> filterOperation() const override { return operation_; }
    int applyPopup() const override { return 0; }

    const Color& color() const { return color_; }
    void setColor(const Color& color);
    const Color& color2() const { return color2_; }
    void setColor2(const Color& color);
    CGPoint origin() const { return origin_; }
    // The rectangle an area is sized from: the selection's content bounds, or the whole image.
    CGRect basis() const;

protected:
    KivRenderFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer,
                    std::shared_ptr<KivOperation2> operation);
    KivOperation2& operation() const { return *operation_; }
    std::shared_ptr<KivImage3> image() const { return image_.lock(); }

private:
    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivOperation2> operation_;
    Color color_ = Color::blackColor();
    Color color2_ = Color::whiteColor();
    CGPoint origin_ = CGPointZero;
};
