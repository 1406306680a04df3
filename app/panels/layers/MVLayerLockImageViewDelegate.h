#pragma once

class MVLayerLockImageView;

// What a row's lock icon reports: it was clicked once (0.1 s after the click).
class MVLayerLockImageViewDelegate {
public:
    virtual ~MVLayerLockImageViewDelegate() = default;
    virtual void lockClicked(MVLayerLockImageView& view) = 0;
};
