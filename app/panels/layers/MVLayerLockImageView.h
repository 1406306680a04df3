#pragma once

#include "app/panels/layers/MVLayerIconView.h"

class MVLayerLockImageViewDelegate;

// The lock icon of a layer row; its picture (`lockImage`) is set by the row.
class MVLayerLockImageView : public MVLayerIconView {
public:
    using MVLayerIconView::MVLayerIconView;

    QLabel* lockImage() const { return iconImage(); }
    // Not owned; the panel that sets it owns the row.
    void setDelegate(MVLayerLockImageViewDelegate* delegate) { delegate_ = delegate; }
    MVLayerLockImageViewDelegate* delegate() const { return delegate_; }

protected:
    void reportClick() override;

private:
    MVLayerLockImageViewDelegate* delegate_ = nullptr;
};
