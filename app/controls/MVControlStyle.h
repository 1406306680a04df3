#pragma once

#include <QColor>
#include <QFont>

// The look the controls share: the interface's two faces (a neutral sans face
// where they are not installed) and its greys given as white levels.
namespace MVControlStyle {

// "KohinoorDevanagari-Light" at `points`.
QFont lightFont(double points);
// "KohinoorDevanagari-Semibold" at `points`.
QFont semiboldFont(double points);
// A grey of white level `white`.
QColor white(double white, double alpha = 1.0);

}  // namespace MVControlStyle
