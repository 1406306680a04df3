#pragma once

class MVLayerFxImageView;

// What a row's effects icon reports: it was clicked once (0.1 s after the click).
class MVLayerFxImageViewDelegate {
public:
    virtual ~MVLayerFxImageViewDelegate() = default;
    virtual void fxClicked(MVLayerFxImageView& view) = 0;
};
