#pragma once

#include "platform/Color.h"

#include <QColor>

// Component access for any colour: how every part of the program turns a colour
// into the numbers it stores or sends to the GPU. A grey colour reads as
// red = green = blue = its white level.

// The colour's model, as the platform's colour-space models number them.
enum ColorSpaceModel : int {
    kColorSpaceModelMonochrome = 0,  // one white component and alpha
    kColorSpaceModelRGB = 1,         // three components and alpha
};

int colorSpaceModel(const Color& color);
// True for the monochrome and RGB models.
bool canProvideRGBComponents(const Color& color);

// Component 0: the red component, or the white level of a grey colour.
double red(const Color& color);
// Component 1 (2) of an RGB colour; the white level of a grey colour.
double green(const Color& color);
double blue(const Color& color);
double alpha(const Color& color);

// A grey of white 0.299 red + 0.587 green + 0.114 blue with the same alpha.
Color convertToGrayscale(const Color& color);

// Red, green and blue each a uniform 32-bit random number modulo 255, divided by
// 255 in single precision (so never 1); alpha 1.
Color randomColor();

// The colour as Qt paints it (straight alpha, components as read above).
QColor qColorFromColor(const Color& color);
