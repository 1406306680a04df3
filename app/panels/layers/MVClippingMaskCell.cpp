/*
 * Fills a mask row by storing the kind code, choosing the mark from it and passing the other
 * values to the base class's applyUpdate(), while eye taps go on to the delegate.
 */
#include "app/panels/layers/MVClippingMaskCell.h"

#include "app/panels/layers/MVClippingMaskCellDelegate.h"
#include "app/panels/layers/MVLayerImages.h"
#include "app/panels/layers/MVLayerPreviewImageView.h"

#include <QPixmap>

MVClippingMaskCell::MVClippingMaskCell(QWidget* parent) : MVLayerSimpleCell(parent) {
    maskOrClippingMaskImage_ = new QLabel(this);
    maskOrClippingMaskImage_->setFixedSize(MVLayerImages::Side, MVLayerImages::Side);
    previewImageView_ = new MVLayerPreviewImageView(this);
    setLeadingViews({maskOrClippingMaskImage_, previewImageView_});
}

void MVClippingMaskCell::updateLayoutWithTitle(const std::optional<QString>& title, std::int64_t level,
                                               bool visible, int effect, std::int64_t lock, int mask) {
    // Stored first, because the mark is chosen from mask_.
    mask_ = mask;
    updateMaskOrClippingMaskImage();
    applyUpdate(title, level, 15, visible, effect, lock, 0.7);
}

void MVClippingMaskCell::updateMaskOrClippingMaskImage() {
    QString name;
    if (mask_ == ClippingMask) name = QStringLiteral("LayerClippingMask");
    if (mask_ == LayerMask) name = QStringLiteral("LayerMask");
    if (name.isEmpty()) return;
    maskOrClippingMaskImage_->setPixmap(QPixmap::fromImage(MVLayerImages::imageNamed(name)));
}

void MVClippingMaskCell::reportVisibleTapped() {
    // Without a delegate the tap goes unreported. The pointer is not owned, so it has to be
    // cleared or replaced before the delegate is destroyed.
    if (delegate_) delegate_->visibleClippingMaskCellButtonTapped(*this);
}
