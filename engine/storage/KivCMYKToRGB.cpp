/*
 * Turns inks into RGB by multiplying the paper each ink leaves by what black leaves: cyan 0.5 with
 * black 0.5 gives red 0.25. Null outputs are skipped.
 */
#include "engine/storage/KivCMYKToRGB.h"

#include <algorithm>

namespace {
// Below 0 gives 0, anything else the smaller of itself and 1.
double clamped(double value) { return value < 0.0 ? 0.0 : std::min(value, 1.0); }
}  // namespace

void KivCMYKToRGB(double cyan, double magenta, double yellow, double black, double* red, double* green,
                  double* blue) {
    const double k = 1.0 - clamped(black);
    if (red) *red = (1.0 - clamped(cyan)) * k;
    if (green) *green = (1.0 - clamped(magenta)) * k;
    if (blue) *blue = (1.0 - clamped(yellow)) * k;
}
