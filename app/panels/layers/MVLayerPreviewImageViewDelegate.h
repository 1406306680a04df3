#pragma once

class MVLayerPreviewImageView;

// What a row's thumbnail reports: it was double-clicked.
class MVLayerPreviewImageViewDelegate {
public:
    virtual ~MVLayerPreviewImageViewDelegate() = default;
    virtual void previewImageDoubleClicked(MVLayerPreviewImageView& view) = 0;
};
