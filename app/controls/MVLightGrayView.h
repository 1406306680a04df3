#pragma once

#include "app/controls/MVGrayBackdropView.h"

// A backdrop in the light grey (white 0.8).
class MVLightGrayView : public MVGrayBackdropView {
public:
    explicit MVLightGrayView(QWidget* parent = nullptr);
};
