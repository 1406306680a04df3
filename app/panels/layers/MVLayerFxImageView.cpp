/*
 * Passes a reported click on the fx icon to the delegate, if one is set.
 */
#include "app/panels/layers/MVLayerFxImageView.h"

#include "app/panels/layers/MVLayerFxImageViewDelegate.h"

void MVLayerFxImageView::reportClick() {
    if (delegate_) delegate_->fxClicked(*this);
}
