#pragma once

#include "app/controls/MVButton.h"

// A styled button whose background turns the edit-mode blue while it is held.
class MVTopButton : public MVButton {
public:
    explicit MVTopButton(QWidget* parent = nullptr) : MVButton(parent) {}

    // The background for the button's state now: the blue while held, clear otherwise.
    QColor backgroundColor() const;

protected:
    void paintBackground(QPainter& painter) override;
};
