#pragma once

// Conversions of one colour between RGB and the HSV, HSL, CMYK and CIE L*a*b*
// spaces. Every part of the program that converts colours goes through these,
// so a colour converted in one place matches the same colour converted in
// another to the last digit.
//
// Units: red, green, blue, saturation, value, lightness and the inks are 0..1
// (an ink of 1 is full ink); hue is a fraction of a turn in 0..1 (1/6 yellow,
// 1/3 green, 1/2 cyan, 2/3 blue, 5/6 magenta; 1 is the same hue as 0); L is
// 0..100 and a, b about -128..127 (not limited). Inputs that must lie in 0..1
// are limited to it first (a negative value counts as 0). Results go to the
// slots given; a null slot is skipped. The functions hold no state and
// allocate nothing; any thread may call them.

// Hue, saturation and value of a colour; a grey has hue and saturation 0.
void KivRGBToHSV(double red, double green, double blue, double* hue, double* saturation, double* value);
void KivHSVToRGB(double hue, double saturation, double value, double* red, double* green, double* blue);

// Hue, saturation and lightness of a colour; a grey has hue and saturation 0.
void KivRGBToHSL(double red, double green, double blue, double* hue, double* saturation, double* lightness);
void KivHSLToRGB(double hue, double saturation, double lightness, double* red, double* green, double* blue);

// The inks of a colour with as much black as possible; black gives (0, 0, 0, 1).
void KivRGBToCMYK(double red, double green, double blue, double* cyan, double* magenta, double* yellow,
                  double* black);
// Ink amounts to red, green and blue: each remaining paper fraction times that of black.
void KivCMYKToRGB(double cyan, double magenta, double yellow, double black, double* red, double* green,
                  double* blue);

// sRGB (D65 white) to L*a*b* and back. Several steps are held in single
// precision, so white reads a = 0.0052 and b = -0.0104 rather than 0. Colours
// outside the RGB gamut come back limited to 0..1.
void KivRGBToLab(double red, double green, double blue, double* L, double* a, double* b);
void KivLabToRGB(double L, double a, double b, double* red, double* green, double* blue);
