#pragma once

#include "app/panels/layers/MVLayerIconView.h"

class MVLayerFxImageViewDelegate;

// The fx icon of a layer row; its picture (`fxImage`) is set by the row.
class MVLayerFxImageView : public MVLayerIconView {
public:
    using MVLayerIconView::MVLayerIconView;

    QLabel* fxImage() const { return iconImage(); }
    // Not owned; the panel that sets it owns the row.
    void setDelegate(MVLayerFxImageViewDelegate* delegate) { delegate_ = delegate; }
    MVLayerFxImageViewDelegate* delegate() const { return delegate_; }

protected:
    void reportClick() override;

private:
    MVLayerFxImageViewDelegate* delegate_ = nullptr;
};
