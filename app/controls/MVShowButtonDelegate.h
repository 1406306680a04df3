#pragma once

class MVShowButton;

// Told when a "Show" button is pressed and let go.
class MVShowButtonDelegate {
public:
    virtual ~MVShowButtonDelegate() = default;
    virtual void showButtonTouchDown(MVShowButton& button) = 0;
    virtual void showButtonTouchUp(MVShowButton& button) = 0;
};
