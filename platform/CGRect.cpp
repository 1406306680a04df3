/*
 * Defines the shared special rectangles.
 */
#include "platform/CGRect.h"

#include <limits>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
}  // namespace

const CGRect CGRectZero = CGRectMake(0, 0, 0, 0);
const CGRect CGRectNull = CGRectMake(kInf, kInf, 0, 0);
// Starting at -kMax / 2 keeps origin plus size finite, at kMax / 2.
const CGRect CGRectInfinite = CGRectMake(-kMax / 2, -kMax / 2, kMax, kMax);
