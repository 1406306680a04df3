#pragma once

class MVMultiSlider;
class MVMultiSliderHandle;

// Told by a multi-slider about presses on its handles, their drags and the
// handles a click on the empty track added. Every operation is optional: the
// defaults do nothing.
class KivMultiSliderDelegate {
public:
    virtual ~KivMultiSliderDelegate() = default;
    virtual void multiSliderHandleTouchedDown(MVMultiSlider& slider, MVMultiSliderHandle& handle) {
        (void)slider, (void)handle;
    }
    virtual void multiSliderHandleValueChanged(MVMultiSlider& slider, MVMultiSliderHandle& handle) {
        (void)slider, (void)handle;
    }
    virtual void multiSliderHandleAdded(MVMultiSlider& slider, MVMultiSliderHandle& handle) {
        (void)slider, (void)handle;
    }
};
