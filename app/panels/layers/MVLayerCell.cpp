/*
 * Shows a layer row with its thumbnail as the one leading view and passes eye taps to the
 * delegate, if one is set.
 */
#include "app/panels/layers/MVLayerCell.h"

#include "app/panels/layers/MVLayerCellDelegate.h"
#include "app/panels/layers/MVLayerPreviewImageView.h"

MVLayerCell::MVLayerCell(QWidget* parent) : MVLayerSimpleCell(parent) {
    previewImageView_ = new MVLayerPreviewImageView(this);
    setLeadingViews({previewImageView_});
}

void MVLayerCell::updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level, bool visible,
                                        int effect, std::int64_t lock) {
    // 11 is this row's extra indent; mask rows pass 15 and groups 36.
    applyUpdate(title, level, 11, visible, effect, lock, 0.8);
}

void MVLayerCell::reportVisibleTapped() {
    if (delegate_) delegate_->visibleCellButtonTapped(*this);
}
