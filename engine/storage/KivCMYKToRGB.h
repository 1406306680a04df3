#pragma once

// Turns ink amounts (0 no ink, 1 full ink) into red, green and blue (0..1).
// Each amount is limited to 0..1 first (a negative amount counts as none).
// Holds no state; any thread may call it.
void KivCMYKToRGB(double cyan, double magenta, double yellow, double black, double* red, double* green,
                  double* blue);
