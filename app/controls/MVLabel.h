#pragma once

#include <QLabel>

// The panels' label: white 0.7 in "KohinoorDevanagari-Light" at 14 points.
class MVLabel : public QLabel {
public:
    explicit MVLabel(QWidget* parent = nullptr);
};
