#pragma once

#include <QImage>
#include <QRect>

#include <memory>

// One handle of a multi-slider: its value and the range a drag may move it
// in, its selected, midpoint ("aux") and hidden flags, the model object it
// stands for (the slider never looks into it) and its two pictures, one for
// the normal and one for the selected state. The slider draws the handle's
// current picture at `viewFrame`.
class MVMultiSliderHandle {
public:
    enum State { Normal = 0, Selected = 4 };

    explicit MVMultiSliderHandle(const QImage& normalImage);

    float value() const { return value_; }
    void setValue(float value) { value_ = value; }
    float minimumValue() const { return minimumValue_; }
    void setMinimumValue(float value) { minimumValue_ = value; }
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float value) { maximumValue_ = value; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool aux() const { return aux_; }
    void setAux(bool aux) { aux_ = aux; }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // The model object; the owner knows its type.
    const std::shared_ptr<void>& object() const { return object_; }
    void setObject(std::shared_ptr<void> object) { object_ = std::move(object); }

    // Stores the picture of the normal (0) or selected (4) state; other states are ignored.
    void setImage(const QImage& image, int state);
    const QImage& normalImage() const { return normalImage_; }
    const QImage& selectedImage() const { return selectedImage_; }
    // The picture shown now: the selected one while selected and there is one.
    const QImage& image() const { return image_; }
    // Shows the picture of the current state; the frame keeps its origin and takes its size.
    void updateImage();

    QRect viewFrame() const { return frame_; }
    void setViewFrame(const QRect& frame) { frame_ = frame; }

private:
    float value_ = 0;
    float minimumValue_ = 0;
    float maximumValue_ = 1;
    bool selected_ = false;
    bool aux_ = false;
    bool hidden_ = false;
    std::shared_ptr<void> object_;
    QImage normalImage_;
    QImage selectedImage_;
    QImage image_;
    QRect frame_;
};
