/*
 * Turns an 8-bit selection mask into the point lists that draw its marching ants. The rows are
 * traced into segments along pixel corners, the segments are carried to OpenGL pixels, and each is
 * walked into points that are sorted into groups by diagonal. An unshifted copy of the points is
 * kept, from which getPoints rebuilds a group when the outline is dragged. The point and segment
 * lists have fixed capacities, and what goes past them is dropped. updateActiveRect fills separate
 * lists for the rectangle, with or without its ellipse, that is being changed.
 */
#include "engine/selection/KivSelectionRenderer.h"

#include "engine/selection/KivSelectionMask.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {
// Ends each list of outside runs, so that the last run reaches past any corner and needs no
// special case in comparisons.
constexpr int32_t kEndOfList = std::numeric_limits<int32_t>::max();
// A delta no rounded offset takes: the next request of every group rebuilds it.
constexpr double kNoDelta = 1.1754943508222875e-38;
// How far beyond the view, in view sizes, out-of-view points are still made.
constexpr double kOutMargin = 2;

// A coordinate as a whole number of OpenGL pixels, truncated toward zero; none
// when it is not a number or too large for the point lists.
bool checkedPixel(double value, int32_t* out) {
    // The bound is tested before the cast, because converting a double outside the range of
    // int32_t is undefined. On failure the output keeps its old value.
    if (!std::isfinite(value) || std::fabs(value) > double(1 << 30)) return false;
    *out = static_cast<int32_t>(value);
    return true;
}
}  // namespace

std::shared_ptr<KivSelectionRenderer> KivSelectionRenderer::initWithSelection(
    const std::shared_ptr<KivSelectionMask>& selection) {
    auto renderer = std::make_shared<KivSelectionRenderer>();
    renderer->selection_ = selection;
    return renderer;
}

KivSelectionRenderer::KivSelectionRenderer()
    : segs_(std::make_unique_for_overwrite<BoundarySegment[]>(MaxSegments)),
      vertSegs_(std::make_unique_for_overwrite<int32_t[]>(ScanlineEntries)),
      emptySegs_{std::make_unique_for_overwrite<int32_t[]>(ScanlineEntries),
                 std::make_unique_for_overwrite<int32_t[]>(ScanlineEntries),
                 std::make_unique_for_overwrite<int32_t[]>(ScanlineEntries)},
      segments_(std::make_unique_for_overwrite<Segment[]>(MaxSegments)),
      points_(std::make_unique_for_overwrite<Point[]>(size_t(MaxGroups) * MaxPointsPerGroup)),
      originalPoints_(std::make_unique_for_overwrite<Point[]>(size_t(MaxGroups) * MaxPointsPerGroup)),
      outPoints_(std::make_unique_for_overwrite<Point[]>(size_t(MaxGroups) * MaxOutPointsPerGroup)),
      activeSegments0_(std::make_unique_for_overwrite<ActiveSegment[]>(MaxActiveSegments)),
      activeSegments_(std::make_unique_for_overwrite<Segment[]>(MaxActiveSegments)),
      activePoints_(std::make_unique_for_overwrite<Point[]>(MaxActivePoints)) {
    resetDeltas();
}

float KivSelectionRenderer::screenFactor() const {
    const auto mask = selection_.lock();
    const double factor = mask ? mask->canvasScaleFactor() : 1.0;
    // Points are later divided by this factor, so zero, negative and non-finite values are
    // replaced by 1.
    return std::isfinite(factor) && factor > 0 ? static_cast<float>(factor) : 1.0f;
}

CGSize KivSelectionRenderer::openGLSize() const {
    const auto mask = selection_.lock();
    return mask ? mask->canvasOpenGLSize() : CGSizeMake(0, 0);
}

// Empties the lists by their counts alone. The deltas must be reset too, or getPoints could take
// an emptied group for one already built.
void KivSelectionRenderer::clear() {
    numSegs_ = 0;
    numSegments_ = 0;
    numActiveSegments_ = 0;
    numActivePoints_ = 0;
    std::fill(std::begin(numPoints_), std::end(numPoints_), 0);
    std::fill(std::begin(numOriginalPoints_), std::end(numOriginalPoints_), 0);
    std::fill(std::begin(numOutPoints_), std::end(numOutPoints_), 0);
    resetDeltas();
}

void KivSelectionRenderer::resetDeltas() {
    std::fill(std::begin(deltas_), std::end(deltas_), CGPointMake(kNoDelta, kNoDelta));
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

// Factor 2 asks for 16 groups, limited to MaxGroups; 0.1 would give 0 and is raised to 1, because
// addPoint takes a remainder by the count. The limit is applied before the cast, so a huge factor
// cannot overflow it.
int32_t KivSelectionRenderer::numberOfGroupsForFactor(float factor) {
    if (!std::isfinite(factor) || factor <= 0) factor = 1.0f;
    return std::clamp(static_cast<int32_t>(std::min(8 * factor, float(MaxGroups))), 1, MaxGroups);
}

// groups_ must be set before the points are made. Clearing first means that a storage without
// pixel data ends with no outline rather than the previous one.
void KivSelectionRenderer::renderMarchingAntsFromStorage(KivStorage2& storage, CGPoint origin) {
    const float factor = screenFactor();
    groups_ = numberOfGroupsForFactor(factor);
    clear();
    {
        const auto lock = KivStorage2Lock::unlessLocked(storage, KivStorage2Lock::Access::Read);
        if (storage.data8()) generateBoundary(storage.data8(), storage.width(), storage.height(), storage.bytesPerRow());
    }
    transformSegs(origin, factor);
    selRenderPoints(factor);
    saveOriginalRenderPoints();
    resetDeltas();
}

// --- The trace ------------------------------------------------------------------------------------

void KivSelectionRenderer::findEmptySegs(const uint8_t* row, int32_t width, int32_t* list, int32_t* count) {
    // Writes the unselected runs as pairs of start and end. With width 10 and pixels 3 to 6
    // selected the list is 0, 3, 7, kEndOfList, so the selected run lies between entries 1 and 2.
    // A row selected from its first pixel begins 0, 0. The list needs room for up to width + 3
    // entries.
    int32_t n = 0;
    list[n++] = 0;
    if (row) {
        bool inside = false;
        int32_t x = 0;
        while (x < width) {
            // Eight pixels on the same side as the run so far are passed at once.
            if (x + 8 <= width) {
                uint64_t word;
                // memcpy is used because row + x need not be aligned for a 64-bit read. A byte's
                // top bit is set exactly when its value is at least 128, so one comparison tests
                // eight pixels, whatever the byte order.
                std::memcpy(&word, row + x, 8);
                const uint64_t high = word & 0x8080808080808080ull;
                if (high == (inside ? 0x8080808080808080ull : 0)) {
                    x += 8;
                    continue;
                }
            }
            const bool selected = row[x] >= 128;
            if (selected != inside) {
                list[n++] = x;
                inside = selected;
            }
            ++x;
        }
        if (inside) list[n++] = width;
    }
    list[n++] = kEndOfList;
    *count = n;
}

void KivSelectionRenderer::generateBoundary(const uint8_t* data, int32_t width, int32_t height, int32_t bytesPerRow) {
    const int32_t w = std::min(width, MaxTracedWidth), h = std::min(height, MaxTracedHeight);
    if (w <= 0 || h <= 0) return;
    // For each corner column this holds the y where a vertical edge was opened, or -1 when none is
    // open.
    std::fill(vertSegs_.get(), vertSegs_.get() + ScanlineEntries, -1);
    int32_t* previous = emptySegs_[0].get();
    int32_t* current = emptySegs_[1].get();
    int32_t* next = emptySegs_[2].get();
    int32_t numPrevious = 0, numCurrent = 0, numNext = 0;
    // Rows beyond the mask are null and read as unselected, so a selection touching the border
    // still gets its top and bottom edges.
    const auto rowAt = [&](int32_t y) {
        return y >= 0 && y < h ? data + static_cast<int64_t>(y) * bytesPerRow : nullptr;
    };
    findEmptySegs(nullptr, w, previous, &numPrevious);
    findEmptySegs(rowAt(0), w, current, &numCurrent);
    for (int32_t y = 0; y < h; ++y) {
        findEmptySegs(rowAt(y + 1), w, next, &numNext);
        int32_t cursorAbove = 0, cursorBelow = 0;
        for (int32_t i = 1; i + 1 < numCurrent - 1; i += 2) {
            makeHorizSegs(current[i], current[i + 1], y, previous, numPrevious, &cursorAbove, true);
            makeHorizSegs(current[i], current[i + 1], y + 1, next, numNext, &cursorBelow, false);
        }
        // The lists rotate so that each row is scanned once: current becomes previous, next
        // becomes current, and the oldest array is reused for the next row.
        std::swap(previous, current);
        std::swap(numPrevious, numCurrent);
        std::swap(current, next);
        std::swap(numCurrent, numNext);
    }
}

void KivSelectionRenderer::makeHorizSegs(int32_t start, int32_t end, int32_t scanline, const int32_t* empty,
                                         int32_t numEmpty, int32_t* cursor, bool top) {
    // Runs are visited left to right, so the outside runs ending at or before
    // this run's start are passed for good.
    int32_t j = *cursor;
    while (j + 1 < numEmpty && empty[j + 1] <= start) j += 2;
    *cursor = j;
    // An edge exists where the neighbouring row is unselected along this run. For the run 3 to 7
    // and a neighbour unselected from 0 to 5, it goes from 3 to 5. The cursor is not moved here,
    // since a wide outside run may also border the next selected run.
    for (; j + 1 < numEmpty && empty[j] < end; j += 2) {
        const int32_t es = empty[j], ee = empty[j + 1];
        if (es <= start && ee >= end) {
            processHorizSeg(start, scanline, end, top);
        } else if ((start < es && es < end) || (start < ee && ee < end)) {
            processHorizSeg(std::max(es, start), scanline, std::min(ee, end), top);
        }
    }
}

void KivSelectionRenderer::processHorizSeg(int32_t x1, int32_t y, int32_t x2, bool open) {
    // A vertical edge starts or stops at each end of a horizontal one, so the column's entry
    // toggles. A block of columns 3 to 6 and rows 2 to 4 opens columns 3 and 7 at y = 2; its lower
    // edge at y = 5 finds both open and adds the two sides.
    for (const int32_t x : {x1, x2}) {
        int32_t& since = vertSegs_[x];
        if (since != -1) {
            boundaryAddSeg(x, since, x, y, open);
            since = -1;
        } else {
            since = y;
        }
    }
    boundaryAddSeg(x1, y, x2, y, open);
}

void KivSelectionRenderer::boundaryAddSeg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool open) {
    if (numSegs_ >= MaxSegments) return;
    // The trace is limited to sizes whose corners fit 16 bits.
    segs_[numSegs_++] = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                         static_cast<int16_t>(y2), open};
}

// --- To the canvas --------------------------------------------------------------------------------

void KivSelectionRenderer::transformSegs(CGPoint origin, float factor) {
    // The transform works in document coordinates, so the origin is added before it, and the
    // canvas conversion and the factor follow.
    const auto mask = selection_.lock();
    const bool identity = KivPerspectiveTransformIsIdentity(transform_);
    const double ox = std::trunc(origin.x), oy = std::trunc(origin.y);
    const auto toPixels = [&](int32_t x, int32_t y, int32_t* px, int32_t* py) {
        CGPoint point = CGPointMake(ox + x, oy + y);
        if (!identity) point = KivPerspectiveTransformApplyToPoint(transform_, point.x, point.y);
        if (mask) point = mask->convertPointFromDocumentSpaceToOpenGL(point);
        return checkedPixel(point.x * factor, px) && checkedPixel(point.y * factor, py);
    };
    numSegments_ = 0;
    for (int32_t i = 0; i < numSegs_; ++i) {
        const BoundarySegment& s = segs_[i];
        Segment out;
        // A segment whose ends cannot be placed (a degenerate transform, an extreme zoom) is left out.
        if (toPixels(s.x1, s.y1, &out.x1, &out.y1) && toPixels(s.x2, s.y2, &out.x2, &out.y2))
            segments_[numSegments_++] = out;
    }
}

void KivSelectionRenderer::addPoint(int32_t x, int32_t y, bool inView, float factor) {
    // Points with equal x + y share a group: with 8 groups, (10, 3) goes to group 5 and (11, 3) to
    // group 6. Out of view the sum can be negative, so an offset is added first; -5 becomes 999994
    // and lands in group 2.
    const int64_t diagonal = static_cast<int64_t>(x) + y + (inView ? 0 : 999999);
    const auto group = static_cast<int32_t>(std::max<int64_t>(diagonal, 0) % groups_);
    const Point point{static_cast<float>(x) / factor, static_cast<float>(y) / factor};
    if (inView) {
        if (numPoints_[group] < MaxPointsPerGroup)
            points_[size_t(group) * MaxPointsPerGroup + size_t(numPoints_[group]++)] = point;
    } else if (numOutPoints_[group] < MaxOutPointsPerGroup) {
        outPoints_[size_t(group) * MaxOutPointsPerGroup + size_t(numOutPoints_[group]++)] = point;
    }
}

void KivSelectionRenderer::selRenderPoints(float factor) {
    for (int32_t g = 0; g < groups_; ++g) numPoints_[g] = numOutPoints_[g] = 0;
    const CGSize size = openGLSize();
    int32_t width = 0, height = 0;
    if (!checkedPixel(size.width * factor, &width) || !checkedPixel(size.height * factor, &height)) width = height = 0;
    // Out-of-view points are made only within a margin of the view, so that a
    // segment running far off at an extreme zoom costs no more than the margin.
    const double mx = kOutMargin * std::max(width, 64), my = kOutMargin * std::max(height, 64);
    // For a view 1000 pixels wide, x may run from -2000 to 3000.
    const double left = -mx, right = width + mx, top = -my, bottom = height + my;
    const auto place = [&](int32_t x, int32_t y) { addPoint(x, y, x >= 0 && y >= 0 && x < width && y < height, factor); };
    for (int32_t i = 0; i < numSegments_; ++i) {
        const Segment& s = segments_[i];
        const int64_t dx = int64_t(s.x2) - s.x1, dy = int64_t(s.y2) - s.y1;
        // When zoomed out, both ends of an edge can fall on one pixel. It still gets a point, and
        // leaving here avoids dividing by zero steps below.
        if (dx == 0 && dy == 0) {
            place(s.x1, s.y1);
            continue;
        }
        const bool alongX = std::llabs(dx) > std::llabs(dy);
        const int64_t steps = std::llabs(alongX ? dx : dy);
        // The steps k of the segment inside the margin: (x1, y1) + k · (dx, dy) / steps.
        double k0 = 0, k1 = double(steps);
        // Narrows k0 and k1 to the steps whose coordinate lies between low and high; the calls for
        // x and y together leave the overlap. Going from 0 to 100 in 100 steps with high = 30, k1
        // becomes 30. A negative delta gives the limits in reverse, hence the swap.
        const auto clip = [&](double from, double delta, double low, double high) {
            if (delta == 0) {
                if (from < low || from > high) k1 = -1;
                return;
            }
            double a = (low - from) / delta * double(steps), b = (high - from) / delta * double(steps);
            if (a > b) std::swap(a, b);
            k0 = std::max(k0, a);
            k1 = std::min(k1, b);
        };
        clip(s.x1, double(dx), left, right);
        clip(s.y1, double(dy), top, bottom);
        if (k1 < k0) continue;
        const auto first = static_cast<int64_t>(std::ceil(k0));
        // The end point is left out: an edge from x = 3 to x = 7 yields 3, 4, 5 and 6.
        const auto last = std::min<int64_t>(static_cast<int64_t>(std::floor(k1)), steps - 1);
        const int32_t sign = (alongX ? dx : dy) > 0 ? 1 : -1;
        const float slope = alongX ? float(dy) / float(std::llabs(dx)) : float(dx) / float(std::llabs(dy));
        // Starting at the first kept step keeps a clipped line in place: from (0, 0) to (10, 5)
        // the slope is 0.5, so step 4 starts at 2.
        float minor = float(alongX ? s.y1 : s.x1) + slope * float(first);
        for (int64_t k = first; k <= last; ++k, minor += slope) {
            const auto major = static_cast<int32_t>((alongX ? s.x1 : s.y1) + sign * k);
            const auto across = static_cast<int32_t>(std::round(minor));
            if (alongX) place(major, across);
            else place(across, major);
        }
    }
}

void KivSelectionRenderer::saveOriginalRenderPoints() {
    // getPoints overwrites points_ with shifted values, so without this copy successive offsets
    // would add up.
    for (int32_t g = 0; g < MaxGroups; ++g) {
        const size_t base = size_t(g) * MaxPointsPerGroup;
        std::copy_n(points_.get() + base, numPoints_[g], originalPoints_.get() + base);
        numOriginalPoints_[g] = numPoints_[g];
    }
}

// Returns one group's points moved by the drag, in memory that the renderer owns and rewrites for
// another offset or a new trace. Read getNumPoints after this call, because the count can change
// with the offset.
float* KivSelectionRenderer::getPoints(int32_t group, CGPoint delta, bool* needsGLPreparing) {
    if (needsGLPreparing) *needsGLPreparing = false;
    if (group < 0 || group >= groups_) return nullptr;
    Point* points = points_.get() + size_t(group) * MaxPointsPerGroup;
    // Only whole units count: (3.4, -1.6) becomes (3, -2), so a smaller movement often needs no
    // rebuild.
    const CGPoint rounded = CGPointMake(std::round(delta.x), std::round(delta.y));
    if (rounded.x == deltas_[group].x && rounded.y == deltas_[group].y) return &points->x;
    deltas_[group] = rounded;
    if (needsGLPreparing) *needsGLPreparing = true;
    const Point* original = originalPoints_.get() + size_t(group) * MaxPointsPerGroup;
    // Without an offset the out-of-view points stay out of view, so only the originals are
    // restored.
    if (rounded.x == 0 && rounded.y == 0) {
        std::copy_n(original, numOriginalPoints_[group], points);
        numPoints_[group] = numOriginalPoints_[group];
        return &points->x;
    }
    const auto dx = static_cast<float>(rounded.x), dy = static_cast<float>(rounded.y);
    int32_t count = 0;
    for (int32_t i = 0; i < numOriginalPoints_[group]; ++i)
        points[count++] = {original[i].x + dx, original[i].y + dy};
    // Outline that was off the view comes into it with the drag.
    const Point* out = outPoints_.get() + size_t(group) * MaxOutPointsPerGroup;
    // The originals always fit, having been stored under the same limit; out-of-view points take
    // only the room left.
    for (int32_t i = 0; i < numOutPoints_[group] && count < MaxPointsPerGroup; ++i)
        points[count++] = {out[i].x + dx, out[i].y + dy};
    numPoints_[group] = count;
    return &points->x;
}

int32_t KivSelectionRenderer::getNumPoints(int32_t group) const {
    return group >= 0 && group < groups_ ? numPoints_[group] : 0;
}

int32_t KivSelectionRenderer::getNumOriginalPoints(int32_t group) const {
    return group >= 0 && group < groups_ ? numOriginalPoints_[group] : 0;
}

int32_t KivSelectionRenderer::getNumOutPoints(int32_t group) const {
    return group >= 0 && group < groups_ ? numOutPoints_[group] : 0;
}

// --- The active outline ---------------------------------------------------------------------------

void KivSelectionRenderer::updateActiveRect(bool withEllipse) {
    // The counts are reset before the early exit, so a rectangle that is not finite leaves no
    // active outline. changedRect_ is relative to the mask, hence the added origin.
    numActiveSegments_ = 0;
    numActivePoints_ = 0;
    const auto mask = selection_.lock();
    const CGPoint origin = mask ? mask->maskRectInDocumentSpace().origin : CGPointMake(0, 0);
    const CGRect r = CGRectOffset(changedRect_, origin.x, origin.y);
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height))
        return;
    const auto x1 = static_cast<float>(std::trunc(CGRectGetMinX(r))), y1 = static_cast<float>(std::trunc(CGRectGetMinY(r)));
    const auto x2 = static_cast<float>(std::trunc(CGRectGetMaxX(r))), y2 = static_cast<float>(std::trunc(CGRectGetMaxY(r)));
    const auto add = [&](float ax, float ay, float bx, float by) {
        if (numActiveSegments_ < MaxActiveSegments) activeSegments0_[numActiveSegments_++] = {ax, ay, bx, by};
    };
    // Each side starts where the one before ended, so a corner is still made although the walk
    // below leaves out end points.
    add(x1, y1, x2, y1);
    add(x2, y1, x2, y2);
    add(x2, y2, x1, y2);
    add(x1, y2, x1, y1);
    if (withEllipse) {
        // The ellipse touches the rectangle's sides and is built from about 180 chords. A
        // rectangle from (0, 0) to (100, 60) has centre (50, 30) and radii 50 and 30, so the first
        // chord starts at (100, 30).
        const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
        constexpr float step = 0.034906585f;
        for (float a = 0; a < 2 * std::numbers::pi_v<float>; a += step)
            add(cx + rx * std::cos(a), cy - ry * std::sin(a), cx + rx * std::cos(a + step), cy - ry * std::sin(a + step));
    }
    // To OpenGL pixels, 16-bit like the outline's corners; what does not fit is left out.
    const float factor = screenFactor();
    const auto toPixels = [&](float x, float y, int32_t* px, int32_t* py) {
        const CGPoint p = mask ? mask->convertPointFromDocumentSpaceToOpenGL(CGPointMake(x, y)) : CGPointMake(x, y);
        return checkedPixel(p.x * factor, px) && checkedPixel(p.y * factor, py) && std::abs(*px) <= 32767 &&
               std::abs(*py) <= 32767;
    };
    int32_t kept = 0;
    for (int32_t i = 0; i < numActiveSegments_; ++i) {
        const ActiveSegment& s = activeSegments0_[i];
        Segment out;
        if (toPixels(s.x1, s.y1, &out.x1, &out.y1) && toPixels(s.x2, s.y2, &out.x2, &out.y2))
            activeSegments_[kept++] = out;
    }
    for (int32_t i = 0; i < kept && numActivePoints_ < MaxActivePoints; ++i) {
        const Segment& s = activeSegments_[i];
        const float dx = float(s.x2 - s.x1), dy = float(s.y2 - s.y1);
        const bool alongX = std::fabs(dx) > std::fabs(dy);
        const float length = alongX ? std::fabs(dx) : std::fabs(dy);
        // The longer direction moves one pixel per step and the other a fraction of one. A segment
        // of zero length would divide by zero here; it gets no step and makes no point.
        const float sx = length > 0 ? dx / length : 0, sy = length > 0 ? dy / length : 0;
        float x = float(s.x1), y = float(s.y1);
        for (float t = 0; t < length && numActivePoints_ < MaxActivePoints; t += 1, x += sx, y += sy)
            activePoints_[numActivePoints_++] = {std::trunc(x) / factor, std::trunc(y) / factor};
    }
    const CGSize size = openGLSize();
    const float width = std::trunc(static_cast<float>(size.width)), height = std::trunc(static_cast<float>(size.height));
    // Moves each point one OpenGL pixel right and down, which is half a unit at factor 2. A
    // coordinate already at or past the view's right or bottom edge stays. The size needs no
    // factor, as the points were already divided by it.
    for (int32_t i = 0; i < numActivePoints_; ++i) {
        if (activePoints_[i].x < width) activePoints_[i].x += 1 / factor;
        if (activePoints_[i].y < height) activePoints_[i].y += 1 / factor;
    }
}
