#pragma once

#include "app/controls/MVActionButton.h"

// The grey rounded action button: white 0.35 behind the title, corners of 3.
class MVActionAuxButton : public MVActionButton {
public:
    explicit MVActionAuxButton(QWidget* parent = nullptr) : MVActionButton(parent) {}

protected:
    void paintBackground(QPainter& painter) override;
};
