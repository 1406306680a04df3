#pragma once

#include <cstdlib>

// A fraction in [0, 1) on a grid of millionths, drawn from the C library's
// generator. Seeds drawn this way repeat when the generator is seeded again
// (srandom), so a replayed recording paints the same bytes.
inline float randomUnitFraction() { return static_cast<float>(::random() % 1000000) / 1000000.0f; }
