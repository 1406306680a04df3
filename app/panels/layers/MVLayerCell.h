#pragma once

#include "app/panels/layers/MVLayerSimpleCell.h"

class MVLayerCellDelegate;
class MVLayerPreviewImageView;

// The row of a raster, text or adjustment layer ("layerCell"): the thumbnail
// after the indent of 21 points per level plus 11.
class MVLayerCell : public MVLayerSimpleCell {
public:
    explicit MVLayerCell(QWidget* parent = nullptr);

    MVLayerPreviewImageView* previewImageView() const { return previewImageView_; }
    // Not owned.
    void setDelegate(MVLayerCellDelegate* delegate) { delegate_ = delegate; }

    void updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible, int effect,
                               std::int64_t lock) override;
    using MVLayerSimpleCell::updateLayoutWithTitle;

protected:
    void reportVisibleTapped() override;

private:
    MVLayerPreviewImageView* previewImageView_ = nullptr;
    MVLayerCellDelegate* delegate_ = nullptr;
};
