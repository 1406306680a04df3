/*
 * Turns a short list of control points, ordered by x, into a tone lookup table. Edits only mark
 * the results stale; lut() and storage() rebuild them on demand, from points to float samples,
 * then to bytes, then to a one-row image. Each segment between two points is a cubic whose slopes
 * depend on the neighbouring points.
 */
#include "engine/brush/KivCurve.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer, halves away from zero.
int nearest(float v) {
    return int(std::round(v));
}

}  // namespace

KivCurve::KivCurve() {
    reset();
}

// The image is cleaned up here even if a caller still holds the pointer from storage().
KivCurve::~KivCurve() {
    if (storage_) storage_->cleanup();
}

void KivCurve::reset() {
    nPoints_ = 2;
    points_[0] = CGPointMake(0, 0);
    points_[1] = CGPointMake(1, 1);
    invalidateLUT();
}

bool KivCurve::isIdentityCurve() const {
    return nPoints_ == 2 && points_[0] == CGPointMake(0, 0) && points_[1] == CGPointMake(1, 1);
}

// Returns the new index, or -1 when the list is full, has fewer than two points, or x is not
// strictly between two existing points. Adding x 0.5 to the default curve returns 1 and moves the
// end point to index 2.
int KivCurve::addPoint(CGPoint point) {
    if (nPoints_ >= kMaxPoints) return -1;
    invalidateLUT();
    if (nPoints_ < 2) return -1;
    for (int i = 0; i + 1 < nPoints_; ++i) {
        if (points_[std::size_t(i)].x < point.x && point.x < points_[std::size_t(i + 1)].x) {
            // Shifting from the back keeps each point from being overwritten before it is copied.
            for (int j = nPoints_; j > i + 1; --j) points_[std::size_t(j)] = points_[std::size_t(j - 1)];
            points_[std::size_t(i + 1)] = point;
            ++nPoints_;
            return i + 1;
        }
    }
    return -1;
}

void KivCurve::setPoint(CGPoint point, int atIndex) {
    if (atIndex < 0 || atIndex >= nPoints_) return;
    // With neighbours at x 0.2 and 0.6 the point is held between 0.21 and 0.59. The spline divides
    // by differences in x, so adjacent points must not share one.
    const float lo = atIndex > 0 ? float(points_[std::size_t(atIndex - 1)].x + 0.01) : 0.0f;
    const float hi = atIndex + 1 < nPoints_ ? float(points_[std::size_t(atIndex + 1)].x - 0.01) : 1.0f;
    point.x = std::min(std::max(point.x, double(lo)), double(hi));
    point.y = std::clamp(point.y, 0.0, 1.0);
    points_[std::size_t(atIndex)] = point;
    invalidateLUT();
}

// End points can go too. With fewer than two points left, calculate() gives a straight ramp and
// addPoint() refuses until reset().
void KivCurve::deletePointAtIndex(int index) {
    if (index < 0 || index >= nPoints_) return;
    for (int j = index; j + 1 < nPoints_; ++j) points_[std::size_t(j)] = points_[std::size_t(j + 1)];
    --nPoints_;
    invalidateLUT();
}

// A bad index gives (0, 0), which looks the same as a real point at the origin.
CGPoint KivCurve::pointAtIndex(int index) const {
    if (index < 0 || index >= nPoints_) return CGPointMake(0, 0);
    return points_[std::size_t(index)];
}

std::vector<CGPoint> KivCurve::points() const {
    return std::vector<CGPoint>(points_.begin(), points_.begin() + nPoints_);
}

void KivCurve::setLutSize(int size) {
    lutSize_ = std::clamp(size, 1, kMaxLutSize);
}

// Two flags are needed because lut() refreshes only the bytes; the image must still know that it
// is behind.
void KivCurve::invalidateLUT() {
    lutIsInvalid_ = true;
    storageIsInvalid_ = true;
}

// Only the first lutSize_ entries are filled, and a later rebuild changes them in place under the
// returned reference.
const std::array<uint8_t, KivCurve::kMaxLutSize>& KivCurve::lut() {
    updateLUTIfNecessary();
    return lut_;
}

std::shared_ptr<KivStorage2> KivCurve::storage() {
    updateStorageIfNecessary();
    return storage_;
}

void KivCurve::updateLUTIfNecessary() {
    if (!lutIsInvalid_) return;
    calculateLUT();
    lutIsInvalid_ = false;
}

void KivCurve::updateStorageIfNecessary() {
    // The bytes come first, as the image is copied from them.
    updateLUTIfNecessary();
    if (!storageIsInvalid_ && storage_) return;
    updateStorage();
    storageIsInvalid_ = false;
}

void KivCurve::calculate() {
    const int N = lutSize_;
    const float f = float(N - 1);
    if (nPoints_ < 2) {
        for (int i = 0; i < N; ++i) samples_[std::size_t(i)] = N > 1 ? float(i) / f : 0.0f;
        return;
    }
    const auto at = [&](int i) -> CGPoint { return points_[std::size_t(i)]; };
    const auto store = [&](int k, double y) {
        if (k >= 0 && k < N) samples_[std::size_t(k)] = std::clamp(float(y), 0.0f, 1.0f);
    };
    const CGPoint first = at(0);
    const CGPoint last = at(nPoints_ - 1);
    // Samples outside the end points stay flat: with a first x of 0.2 and 256 entries, samples 0
    // to 50 take its y.
    for (int k = 0; k < nearest(float(first.x) * f); ++k) store(k, first.y);
    for (int k = nearest(float(last.x) * f); k < N; ++k) store(k, last.y);
    for (int i = 0; i < nPoints_; ++i) {
        const int k = nearest(f * float(at(i).x));
        store(k, at(i).y);
        // Rounding can leave a gap before the next point. Points at sample positions 10.4 and 20.6
        // make a segment write 10 to 19 while the second point lands on 21, so sample 20 gets its
        // value here.
        if (k > 0) store(k - 1, at(i).y);
        if (k + 1 < N) store(k + 1, at(i).y);
    }
    for (int i = 0; i + 1 < nPoints_; ++i)
        plotSegmentAtIndex(i + 1, at(std::max(i - 1, 0)), at(i), at(i + 1), at(std::min(i + 2, nPoints_ - 1)));
    // A segment can also run onto its end point: from 10.6 to 20.4 it writes 11 to 20. This last
    // pass puts the exact y back.
    for (int i = 0; i < nPoints_; ++i) store(nearest(float(at(i).x) * f), at(i).y);
}

// A cubic Bezier with control points at thirds of the x span, so t grows linearly with x and only
// y needs evaluating. The caller repeats the end point at either end of the curve, which is how
// the first and last pieces are recognised.
void KivCurve::plotSegmentAtIndex(int, CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3) {
    const int N = lutSize_;
    const float f = float(N - 1);
    const float x0 = float(p0.x), y0 = float(p0.y);
    const float x1 = float(p1.x), y1 = float(p1.y);
    const float x2 = float(p2.x), y2 = float(p2.y);
    const float x3 = float(p3.x), y3 = float(p3.y);
    const float dx = x2 - x1;
    const float m1 = float((double(y2) - double(y0)) / (double(x2) - double(x0)));
    const float m2 = float((double(y3) - double(y1)) / (double(x3) - double(x1)));
    const bool firstPiece = x0 == x1;
    const bool lastPiece = x3 == x2 && y3 == y2;
    float c1;
    float c2;
    if (firstPiece && lastPiece && y0 == y1) {
        c1 = y1 + (y2 - y1) / 3.0f;
        c2 = y1 + 2.0f * (y2 - y1) / 3.0f;
    } else if (firstPiece && !lastPiece && y0 == y1) {
        // With no point before it, the piece aims c1 halfway to c2: for (0, 0), (0.5, 0.8), (1,
        // 1), m2 is 1, c2 about 0.633 and c1 about 0.317.
        c2 = y2 - dx * m2 / 3.0f;
        c1 = y1 + (c2 - y1) / 2.0f;
    } else if (!firstPiece && lastPiece) {
        c1 = y1 + dx * m1 / 3.0f;
        c2 = y2 + (c1 - y2) / 2.0f;
    } else {
        c1 = y1 + dx * m1 / 3.0f;
        c2 = y2 - dx * m2 / 3.0f;
    }
    const int steps = nearest(dx * f);
    const int start = nearest(x1 * f);
    for (int i = 0; i < steps; ++i) {
        const int k = start + i;
        if (k >= N) continue;
        const float t = std::clamp((float(i) / dx) / f, 0.0f, 1.0f);
        const float u = 1.0f - t;
        const float y = u * u * u * y1 + 3.0f * u * u * t * c1 + 3.0f * u * t * t * c2 + t * t * t * y2;
        // The control values can lie outside 0 to 1, so the curve may overshoot and is cut off
        // here.
        samples_[std::size_t(k)] = std::clamp(y, 0.0f, 1.0f);
    }
}

void KivCurve::calculateLUT() {
    calculate();
    // The factor stays just under 256 so that 1.0 truncates to 255 instead of wrapping to 0.
    for (int i = 0; i < lutSize_; ++i) lut_[std::size_t(i)] = uint8_t(samples_[std::size_t(i)] * 255.999f);
}

void KivCurve::updateStorage() {
    if (!storage_) {
        storage_ = KivStorage2::initWithSize(CGSizeMake(lutSize_, 1), std::nullopt, KivPixelFormat::OneComponent8);
        storage_->setName(QStringLiteral("Curve LUT"));
    }
    storage_->lockInRAMToWrite();
    const auto writer = KivWriter::initWithStorage(*storage_);
    for (int i = 0; i < lutSize_; ++i) writer->storeAlpha(lut_[std::size_t(i)], i, 0);
    storage_->unlock();
}
