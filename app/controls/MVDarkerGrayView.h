#pragma once

#include "app/controls/MVGrayBackdropView.h"

// A backdrop in the darker grey (white 0.25).
class MVDarkerGrayView : public MVGrayBackdropView {
public:
    explicit MVDarkerGrayView(QWidget* parent = nullptr);
};
