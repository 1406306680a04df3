#pragma once

class MVAreaSlider;

// Told by an area slider about a press on it and the values it takes.
class MVAreaSliderDelegate {
public:
    virtual ~MVAreaSliderDelegate() = default;
    virtual void sliderDraggingStarted(MVAreaSlider& slider) = 0;
    virtual void sliderDraggingEnded(MVAreaSlider& slider) = 0;
    virtual void sliderValueChanged(MVAreaSlider& slider) = 0;
};
