#pragma once

// Told by the options bar of a press on it that no control took.
class MVOptionsViewTouchDelegate {
public:
    virtual ~MVOptionsViewTouchDelegate() = default;
    virtual void touchesBegan() = 0;
};
