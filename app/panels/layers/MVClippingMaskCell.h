#pragma once

#include "app/panels/layers/MVLayerSimpleCell.h"

#include <QLabel>

class MVClippingMaskCellDelegate;
class MVLayerPreviewImageView;

// The row of a mask or a clipping mask ("clippingMaskCell"): the mark of its
// kind and the thumbnail after the indent of 21 points per level plus 15.
class MVClippingMaskCell : public MVLayerSimpleCell {
public:
    enum Mask : int { ClippingMask = 1, LayerMask = 2 };

    explicit MVClippingMaskCell(QWidget* parent = nullptr);

    MVLayerPreviewImageView* previewImageView() const { return previewImageView_; }
    QLabel* maskOrClippingMaskImage() const { return maskOrClippingMaskImage_; }
    int mask() const { return mask_; }
    // Not owned.
    void setDelegate(MVClippingMaskCellDelegate* delegate) { delegate_ = delegate; }

    void updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible, int effect,
                               std::int64_t lock, int mask) override;
    using MVLayerSimpleCell::updateLayoutWithTitle;
    // The mark of the kind; another code leaves the mark as it was.
    void updateMaskOrClippingMaskImage();

protected:
    void reportVisibleTapped() override;

private:
    MVLayerPreviewImageView* previewImageView_ = nullptr;
    QLabel* maskOrClippingMaskImage_ = nullptr;
    int mask_ = 0;
    MVClippingMaskCellDelegate* delegate_ = nullptr;
};
