#pragma once

#include "app/controls/MVGrayBackdropView.h"

// A backdrop in the darkest grey (white 0.18), always opaque, whatever its
// alpha and its showOnlyInIB say.
class MVDarkerMoreGrayView : public MVGrayBackdropView {
public:
    explicit MVDarkerMoreGrayView(QWidget* parent = nullptr);
    QColor backdropColor() const override;
};
