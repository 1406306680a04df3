/*
 * Passes a reported click on the lock icon to the delegate, if one is set.
 */
#include "app/panels/layers/MVLayerLockImageView.h"

#include "app/panels/layers/MVLayerLockImageViewDelegate.h"

void MVLayerLockImageView::reportClick() {
    if (delegate_) delegate_->lockClicked(*this);
}
