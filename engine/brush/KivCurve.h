#pragma once

#include "platform/CGPoint.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class KivStorage2;

// A value curve of 2 to 10 points over [0, 1] × [0, 1], sampled into a table of
// 256 values (and bytes) and into a one-row, one-channel storage a GPU operation
// reads. Points stay in increasing x, at least 0.01 apart. A curve left with
// fewer than two points samples as the identity.
class KivCurve {
public:
    static constexpr int kMaxPoints = 10;
    static constexpr int kMaxLutSize = 256;

    KivCurve();
    ~KivCurve();
    KivCurve(const KivCurve&) = delete;
    KivCurve& operator=(const KivCurve&) = delete;

    // The two points (0, 0) and (1, 1).
    void reset();
    bool isIdentityCurve() const;

    // The index of the new point, or −1 when it was not added (ten points already,
    // fewer than two, or an x equal to a point's or outside the first and last).
    int addPoint(CGPoint point);
    // Moves a point within its neighbours (0.01 apart) and y into [0, 1]; an index
    // outside the curve changes nothing.
    void setPoint(CGPoint point, int atIndex);
    // Keeping at least two points is the caller's concern.
    void deletePointAtIndex(int index);
    CGPoint pointAtIndex(int index) const;
    int count() const { return nPoints_; }
    std::vector<CGPoint> points() const;
    // The samples as last computed.
    const std::array<float, kMaxLutSize>& getSamples() const { return samples_; }

    // The byte table, recomputed first when invalid.
    const std::array<uint8_t, kMaxLutSize>& lut();
    // The table as a lutSize × 1 storage of one 8-bit channel, rewritten first when invalid.
    std::shared_ptr<KivStorage2> storage();

    void invalidateLUT();
    void updateLUTIfNecessary();
    void updateStorageIfNecessary();
    void calculate();
    void calculateLUT();
    void updateStorage();
    // Samples the piece from p1 to p2, its slopes taken from the neighbours p0 and p3.
    void plotSegmentAtIndex(int index, CGPoint p1, CGPoint p2, CGPoint p3, CGPoint p4);

    int lutSize() const { return lutSize_; }
    // At most 256; does not invalidate.
    void setLutSize(int size);

private:
    int nPoints_ = 0;
    std::array<CGPoint, kMaxPoints> points_{};
    std::array<float, kMaxLutSize> samples_{};
    std::array<uint8_t, kMaxLutSize> lut_{};
    std::shared_ptr<KivStorage2> storage_;
    bool lutIsInvalid_ = true;
    bool storageIsInvalid_ = true;
    int lutSize_ = kMaxLutSize;
};
