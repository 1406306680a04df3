#include "engine/selection/KivSelectionRenderer.h"

#include "engine/selection/KivSelectionMask.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

std::shared_ptr<KivSelectionRenderer> KivSelectionRenderer::initWithSelection(
    const std::shared_ptr<KivSelectionMask>& selection) {
    auto renderer = std::make_shared<KivSelectionRenderer>();
    renderer->selection_ = selection;
    return renderer;
}

void KivSelectionRenderer::renderMarchingAnts() {
    const auto mask = selection_.lock();
    const auto& storage = mask ? mask->storage() : nullptr;
    if (!storage) {
        clear();
        return;
    }
    renderMarchingAntsFromStorage(*storage, mask->maskRectInDocumentSpace().origin);
}

namespace {
// Calls f(i) for every i below n where a[i] and b[i] differ, in order, skipping
// equal stretches eight bytes at a time.
template <class F>
void forEachDifference(const uint8_t* a, const uint8_t* b, size_t n, const F& f) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa == wb) continue;
        for (size_t j = i; j < i + 8; ++j)
            if (a[j] != b[j]) f(j);
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) f(i);
}
}  // namespace

void KivSelectionRenderer::renderMarchingAntsFromStorage(KivStorage2& storage, CGPoint origin) {
    segments_.clear();
    screenValid_[0] = false;
    const auto lock = KivStorage2Lock::unlessLocked(storage, KivStorage2Lock::Access::Read);
    const uint8_t* data = storage.data8();
    const int32_t w = storage.width(), h = storage.height(), stride = storage.bytesPerRow();
    if (!data || w <= 0 || h <= 0) return;
    const auto add = [&](double x0, double y0, double x1, double y1) {
        segments_.push_back(CGPointMake(origin.x + x0, origin.y + y0));
        segments_.push_back(CGPointMake(origin.x + x1, origin.y + y1));
    };
    // The mask is read row by row, once. Each row's inside flags, against the
    // row above, give the horizontal borders above it; the flags' changes along
    // the row give the vertical borders left of each column, whose runs are
    // followed down the columns and handed out column by column at the end.
    // Only the places where something changes are visited, eight bytes at a time.
    const size_t n = static_cast<size_t>(w) + 2;
    // Flags with a zero before and after the row; the borders of the row above.
    std::vector<uint8_t> above(n, 0), here(n, 0), across(n, 0), edges(n, 0), edgesAbove(n, 0);
    std::vector<int32_t> openSince(static_cast<size_t>(w) + 1, -1);
    struct Run {
        int32_t x, y0, y1;
    };
    std::vector<Run> runs;
    for (int32_t y = 0; y <= h; ++y) {
        if (y < h) {
            const uint8_t* row = data + static_cast<int64_t>(y) * stride;
            for (int32_t x = 0; x < w; ++x) here[static_cast<size_t>(x) + 1] = row[x] >= 128 ? 1 : 0;
        } else {
            std::fill(here.begin(), here.end(), uint8_t(0));
        }
        // across[x + 1]: a border between this pixel and the one above; runs start
        // and end where it changes along the row.
        for (size_t i = 1; i + 1 < n; ++i) across[i] = above[i] ^ here[i];
        int32_t start = -1;
        forEachDifference(across.data(), across.data() + 1, n - 1, [&](size_t x) {
            if (across[x + 1]) {
                start = static_cast<int32_t>(x);
            } else {
                add(start, y, static_cast<double>(x), y);
            }
        });
        // edges[x]: a border left of column x; a run of them down the column
        // starts or ends where it differs from the row above.
        for (size_t x = 0; x + 1 < n; ++x) edges[x] = here[x] ^ here[x + 1];
        forEachDifference(edgesAbove.data(), edges.data(), n - 1, [&](size_t x) {
            int32_t& since = openSince[x];
            if (edges[x]) {
                since = y;
            } else {
                runs.push_back({static_cast<int32_t>(x), since, y});
                since = -1;
            }
        });
        std::swap(above, here);
        std::swap(edgesAbove, edges);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.x < b.x; });
    for (const Run& run : runs) add(run.x, run.y0, run.x, run.y1);
}

void KivSelectionRenderer::clear() {
    segments_.clear();
    activeSegments_.clear();
    screenValid_[0] = screenValid_[1] = false;
}

void KivSelectionRenderer::updateActiveRect(bool withEllipse) {
    activeSegments_.clear();
    screenValid_[1] = false;
    const auto mask = selection_.lock();
    const CGPoint origin = mask ? mask->maskRectInDocumentSpace().origin : CGPointMake(0, 0);
    const CGRect r = CGRectOffset(changedRect_, origin.x, origin.y);
    if (CGRectIsEmpty(r)) return;
    const CGPoint corners[4] = {CGPointMake(CGRectGetMinX(r), CGRectGetMinY(r)),
                                CGPointMake(CGRectGetMaxX(r), CGRectGetMinY(r)),
                                CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)),
                                CGPointMake(CGRectGetMinX(r), CGRectGetMaxY(r))};
    for (int i = 0; i < 4; ++i) {
        activeSegments_.push_back(corners[i]);
        activeSegments_.push_back(corners[(i + 1) % 4]);
    }
    if (!withEllipse) return;
    const CGPoint centre = CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    const double rx = r.size.width / 2, ry = r.size.height / 2;
    const auto at = [&](int degrees) {
        const double angle = degrees * std::numbers::pi / 180;
        return CGPointMake(centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle));
    };
    for (int degrees = 0; degrees < 360; degrees += 2) {
        activeSegments_.push_back(at(degrees));
        activeSegments_.push_back(at(degrees + 2));
    }
}

void KivSelectionRenderer::setPerspectiveTransform(const KivPerspectiveTransform& transform) {
    transform_ = transform;
    identity_ = KivPerspectiveTransformIsIdentity(transform);
    screenValid_[0] = screenValid_[1] = false;
}

int32_t KivSelectionRenderer::getNumPoints(int32_t group) const {
    if (group == 0) return static_cast<int32_t>(segments_.size());
    if (group == 1) return static_cast<int32_t>(activeSegments_.size());
    return 0;
}

CGPoint KivSelectionRenderer::toScreen(CGPoint point) const {
    if (!identity_) point = KivPerspectiveTransformApplyToPoint(transform_, point.x, point.y);
    const auto mask = selection_.lock();
    return mask ? mask->convertPointFromDocumentSpaceToOpenGL(point) : point;
}

const float* KivSelectionRenderer::getPoints(int32_t group, CGPoint delta, bool* recomputed) {
    if (recomputed) *recomputed = false;
    if (group != 0 && group != 1) return nullptr;
    const CGPoint rounded = CGPointMake(std::round(delta.x), std::round(delta.y));
    auto& points = screenPoints_[group];
    if (!screenValid_[group] || screenDelta_[group].x != rounded.x || screenDelta_[group].y != rounded.y) {
        const auto& source = group == 0 ? segments_ : activeSegments_;
        points.clear();
        points.reserve(source.size() * 2);
        for (const CGPoint& point : source) {
            const CGPoint screen = toScreen(point);
            points.push_back(static_cast<float>(screen.x + rounded.x));
            points.push_back(static_cast<float>(screen.y + rounded.y));
        }
        screenDelta_[group] = rounded;
        screenValid_[group] = true;
        if (recomputed) *recomputed = true;
    }
    return points.data();
}
