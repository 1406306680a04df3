#pragma once

class MVColorPreviewView;

// Told when a colour preview is clicked.
class MVColorPreviewDelegate {
public:
    virtual ~MVColorPreviewDelegate() = default;
    virtual void colorPreviewTouchedDown(MVColorPreviewView& preview) { (void)preview; }
};
