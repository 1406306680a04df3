#pragma once

class MVSlider;

// Told by a slider after each of its writes.
class MVSliderDelegate {
public:
    virtual ~MVSliderDelegate() = default;
    virtual void sliderValueChanged(MVSlider& slider) { (void)slider; }
};
