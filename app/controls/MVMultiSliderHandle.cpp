/*
 * Keeps the shown picture and the frame's size in step with the selected flag: setSelected and
 * setImage both end in updateImage.
 */
#include "app/controls/MVMultiSliderHandle.h"

#include <cmath>

MVMultiSliderHandle::MVMultiSliderHandle(const QImage& normalImage) { setImage(normalImage, Normal); }

void MVMultiSliderHandle::setSelected(bool selected) {
    selected_ = selected;
    updateImage();
}

void MVMultiSliderHandle::setImage(const QImage& image, int state) {
    if (state == Normal) normalImage_ = image;
    else if (state == Selected) selectedImage_ = image;
    else return;
    updateImage();
}

void MVMultiSliderHandle::updateImage() {
    image_ = selected_ && !selectedImage_.isNull() ? selectedImage_ : normalImage_;
    // The frame is in points: the picture's pixel size over its scale.
    const double scale = image_.devicePixelRatio() > 0 ? image_.devicePixelRatio() : 1.0;
    // A picture of 24 x 36 pixels at scale 1.5 gives 16 x 24; a null picture gives an empty size.
    frame_.setSize(QSize(static_cast<int>(std::lround(image_.width() / scale)),
                         static_cast<int>(std::lround(image_.height() / scale))));
}
