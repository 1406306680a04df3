#pragma once

#include "platform/Color.h"

#include <QBrush>

// The interface palette: the greys of the dark interface, the orange and yellow
// accents, and the two checkerboards that show transparency.
Color morvessanDarkGrayColor();
Color morvessanDarkerGrayColor();
Color morvessanDarkestGrayColor();
Color morvessanLightGrayColor();
Color morvessanGrayLineColor();
Color morvessanButtonTitleColor();
Color morvessanOrangeColor();
Color morvessanYellowColor();
Color morvessanLightCheckersColor1();
Color morvessanLightCheckersColor2();
Color morvessanCanvasCheckersColor1();
Color morvessanCanvasCheckersColor2();

// Pattern brushes of checkerboards (cells of 6 and 8 points in the light and
// canvas checker colours), built once at the screen scale of the first call and
// shared for the life of the process: every call returns the same object.
const QBrush& morvessanLightCheckersPattern();
const QBrush& morvessanCanvasCheckersPattern();
