#include "engine/document/KivPerspectiveResampler.h"

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Dispatch.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <cmath>

namespace {

// The Mitchell–Netravali kernel (B = 0) as the weights of the four samples
// around a point at fraction t between the middle two.
void cubicWeights(double c, double t, double w[4]) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = -c * t + 2 * c * t2 - c * t3;
    w[1] = 1 + (c - 3) * t2 + (2 - c) * t3;
    w[2] = c * t + (3 - 2 * c) * t2 + (c - 2) * t3;
    w[3] = -c * t2 + c * t3;
}

double kernelC(int interpolation) {
    switch (interpolation) {
        case KivInterpolationCubicSmooth: return 0.0;
        case KivInterpolationCubicSharp: return 0.5;
        default: return 1.0;
    }
}

}  // namespace

bool KivPerspectiveResampler::handles(int interpolation, int64_t format) {
    return format == KivPixelFormat::RGBA8 && interpolation >= KivInterpolationCubicSmooth &&
           interpolation <= KivInterpolationCubicSharper;
}

void KivPerspectiveResampler::resample(KivTiledBuffer& source, CGRect contentBounds,
                                       const KivPerspectiveTransform& transform, int interpolation,
                                       KivTiledBuffer& destination) {
    const KivPerspectiveTransform inverse = KivPerspectiveTransformInvert(transform);
    const double c = kernelC(interpolation);
    const std::size_t bands = std::max<std::size_t>(1, WorkerPool::shared().threadCount());
    for (const auto& tile : *destination.allStorages()) {
        const CGRect untrimmed = tile->untrimmedRectInDocumentSpace();
        const CGRect whole = CGRectMake(untrimmed.origin.x, untrimmed.origin.y, tile->width(), tile->height());
        // The source the tile reads: its corners mapped back, grown by the kernel's reach.
        CGRect reach = CGRectNull;
        for (const CGPoint& p : {CGPointMake(CGRectGetMinX(whole), CGRectGetMinY(whole)),
                                 CGPointMake(CGRectGetMaxX(whole), CGRectGetMinY(whole)),
                                 CGPointMake(CGRectGetMinX(whole), CGRectGetMaxY(whole)),
                                 CGPointMake(CGRectGetMaxX(whole), CGRectGetMaxY(whole))}) {
            const CGPoint s = KivPerspectiveTransformApplyToPoint(inverse, p.x, p.y);
            reach = CGRectUnion(reach, CGRectMake(s.x, s.y, 0, 0));
        }
        const CGRect read = CGRectIntegral(CGRectIntersection(CGRectInset(reach, -3, -3), contentBounds));
        tile->lockInRAMToWrite();
        uint8_t* out = tile->data8();
        if (!out) {
            tile->unlock();
            continue;
        }
        const int width = tile->width(), height = tile->height(), outRow = tile->bytesPerRow();
        if (CGRectIsNull(read) || CGRectIsEmpty(read) || !std::isfinite(read.size.width)) {
            for (int y = 0; y < height; ++y) std::fill_n(out + int64_t(y) * outRow, 4 * width, uint8_t(0));
            tile->unlock();
            continue;
        }
        const auto pixels = getRAMStorageWithRect(source, read, KivEdgeModeTransparent);
        const uint8_t* in = pixels ? pixels->data8() : nullptr;
        const int inWidth = in ? pixels->width() : 0, inHeight = in ? pixels->height() : 0;
        const int64_t inRow = in ? pixels->bytesPerRow() : 0;
        const double ox = read.origin.x, oy = read.origin.y;
        dispatchApply(bands, [&](std::size_t band) {
            const KivPerspectiveTransform& m = inverse;
            for (int y = int(band); y < height; y += int(bands)) {
                uint8_t* target = out + int64_t(y) * outRow;
                // Along a row the projective numerators and denominator grow linearly.
                const double dx = whole.origin.x + 0.5, dy = whole.origin.y + y + 0.5;
                double nx = m.m00 * dx + m.m01 * dy + m.m02;
                double ny = m.m10 * dx + m.m11 * dy + m.m12;
                double w = m.m20 * dx + m.m21 * dy + m.m22;
                for (int x = 0; x < width; ++x, target += 4, nx += m.m00, ny += m.m10, w += m.m20) {
                    const double sx = w == 0.0 ? nx : nx / w, sy = w == 0.0 ? ny : ny / w;
                    const double qx = sx - ox - 0.5, qy = sy - oy - 0.5;
                    const double fi = std::floor(qx), fj = std::floor(qy);
                    if (!in || !(fi > -3 && fj > -3 && fi < inWidth + 2 && fj < inHeight + 2)) {
                        std::fill_n(target, 4, uint8_t(0));
                        continue;
                    }
                    const int i = int(fi), j = int(fj);
                    double wx[4], wy[4];
                    cubicWeights(c, qx - fi, wx);
                    cubicWeights(c, qy - fj, wy);
                    double sum[4] = {0, 0, 0, 0};
                    for (int v = 0; v < 4; ++v) {
                        const int py = j - 1 + v;
                        if (py < 0 || py >= inHeight) continue;
                        const uint8_t* row = in + py * inRow;
                        double rowSum[4] = {0, 0, 0, 0};
                        for (int u = 0; u < 4; ++u) {
                            const int px = i - 1 + u;
                            if (px < 0 || px >= inWidth) continue;
                            const uint8_t* p = row + 4 * px;
                            const double a = p[3];
                            const double wa = wx[u] * a / 255.0;
                            rowSum[0] += wa * p[0];
                            rowSum[1] += wa * p[1];
                            rowSum[2] += wa * p[2];
                            rowSum[3] += wx[u] * a;
                        }
                        for (int k = 0; k < 4; ++k) sum[k] += wy[v] * rowSum[k];
                    }
                    const double alpha = sum[3];
                    if (!(alpha > 0.0)) {
                        std::fill_n(target, 4, uint8_t(0));
                        continue;
                    }
                    const float rounded = alpha < 255.0 ? float(std::round(alpha)) : 255.0f;
                    target[3] = static_cast<uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
                    const double scale = alpha / 255.0;
                    for (int k = 0; k < 3; ++k) {
                        const float value = float(sum[k] / scale);
                        target[k] = value < 0.0f ? 0 : static_cast<uint8_t>(std::min(value, 255.0f));
                    }
                }
            }
        });
        if (pixels) pixels->cleanup();
        tile->unlock();
    }
}
