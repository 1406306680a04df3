#include "app/canvas/MVCanvasTileRasterizer.h"

#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Boxes shorter than this are drawn on the calling thread: waking the workers
// costs more than the rows.
constexpr int32_t kRowsWorthSpreading = 64;

// The checker greys on the 0…255 scale.
constexpr float kEvenCell = 0.9f * 255.0f;
constexpr float kOddCell = 0.8f * 255.0f;

// A tile made ready for drawing: where each pixel centre of a row falls in the
// quad (a, b from 0 to 1 along the top and the left edges) and in the texture.
struct Mapping {
    const uint8_t* pixels = nullptr;
    int32_t width = 1;
    int32_t bytesPerRow = 4;
    int32_t firstRow = 0;
    int32_t lastRow = 0;
    CGPoint origin{};
    // a and b per pixel along x and along y, from the top-left corner.
    double ax = 0, ay = 0, bx = 0, by = 0;
    // Texels per unit of a and b, and the texel at a = b = 0.
    double uPerA = 0, vPerB = 0, u0 = 0, v0 = 0;
    bool linear = false;
    int32_t top = 0, bottom = 0;  // rows of the drawable the quad may touch
};

// One row's run of a tile: texel coordinates at the first pixel's centre and
// their steps per pixel.
struct Run {
    float u = 0, v = 0, du = 0, dv = 0;
    float checkerLeft = 0, checkerSize = 8;
    int32_t checkerRow = 0;  // the row's cell index
    float firstCentre = 0;   // x of the first pixel's centre
};

inline int32_t clampTo(int32_t value, int32_t low, int32_t high) { return std::min(std::max(value, low), high); }

[[gnu::always_inline]] inline float checkerAt(const Run& run, int32_t i) {
    const auto cell = static_cast<int32_t>(std::floor((run.firstCentre + float(i) - run.checkerLeft) / run.checkerSize));
    return ((cell + run.checkerRow) & 1) == 0 ? kEvenCell : kOddCell;
}

[[gnu::always_inline]] inline void put(uint8_t* out, float r, float g, float b, float alpha, float checker) {
    const float under = checker * (1.0f - alpha * (1.0f / 255.0f));
    out[0] = static_cast<uint8_t>(std::min(r + under, 255.0f) + 0.5f);
    out[1] = static_cast<uint8_t>(std::min(g + under, 255.0f) + 0.5f);
    out[2] = static_cast<uint8_t>(std::min(b + under, 255.0f) + 0.5f);
    out[3] = 255;
}

// put() as one word, the bytes in memory order (opaque).
static_assert(std::endian::native == std::endian::little, "RGBA bytes written as words low byte first");
[[gnu::always_inline]] inline uint32_t putWord(float r, float g, float b, float alpha, float checker) {
    const float under = checker * (1.0f - alpha * (1.0f / 255.0f));
    // Each value is in 0.5…255.5 before the cut, as put()'s bytes.
    const auto byte = [](float v) { return uint32_t(int32_t(v)); };
    return byte(std::min(r + under, 255.0f) + 0.5f) | byte(std::min(g + under, 255.0f) + 0.5f) << 8 |
           byte(std::min(b + under, 255.0f) + 0.5f) << 16 | 255u << 24;
}

// Whether the run's pixel centres fall on texel centres one for one along one
// texel row, all of them inside the texture (a tile shown at 100 % of its level,
// not turned, moved by whole pixels): pixel i then takes texel first + i of the
// row under the first centre, as the general loop works it out (u + i is exact
// at these sizes, and the row's v does not change).
[[gnu::always_inline]] inline bool alignedRun(const Mapping& m, const Run& run, int32_t count, int32_t& first) {
    if (run.du != 1.0f || run.dv != 0.0f) return false;
    const float left = std::floor(run.u);
    if (run.u - left != 0.5f || left < 0.0f || left + float(count) > float(m.width)) return false;
    first = static_cast<int32_t>(left);
    return true;
}

// A run sampled nearest: the texel under each pixel centre, its colour times its
// alpha over the checker grey.
__attribute__((target_clones("avx512f", "avx2", "default"))) void nearestRun(const Mapping& m, const Run& run,
                                                                             uint8_t* out, int32_t count) {
    int32_t first = 0;
    if (alignedRun(m, run, count, first)) {
        // The texels in order from one row. Each texel is read and each pixel
        // written as one 32-bit word, and the run's fields are copied out first:
        // byte stores may alias anything, so a loop storing bytes and reading the
        // run through its reference reread the fields every pixel and stayed
        // scalar (about a sixth of a frame that composites again at 100 %).
        const int32_t y = clampTo(static_cast<int32_t>(std::floor(run.v)), m.firstRow, m.lastRow);
        const uint8_t* __restrict texels =
            m.pixels + std::ptrdiff_t(y - m.firstRow) * m.bytesPerRow + std::ptrdiff_t(first) * 4;
        uint8_t* __restrict pixels = out;
        const float firstCentre = run.firstCentre, checkerLeft = run.checkerLeft, checkerSize = run.checkerSize;
        const int32_t checkerRow = run.checkerRow;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t texel;
            std::memcpy(&texel, texels + std::ptrdiff_t(i) * 4, 4);
            const float alpha = float(int32_t(texel >> 24));
            const float k = alpha * (1.0f / 255.0f);
            // checkerAt(run, i), from the fields copied out.
            const auto cell = static_cast<int32_t>(std::floor((firstCentre + float(i) - checkerLeft) / checkerSize));
            const float checker = ((cell + checkerRow) & 1) == 0 ? kEvenCell : kOddCell;
            const uint32_t pixel = putWord(float(int32_t(texel & 255u)) * k, float(int32_t((texel >> 8) & 255u)) * k,
                                           float(int32_t((texel >> 16) & 255u)) * k, alpha, checker);
            std::memcpy(pixels + std::ptrdiff_t(i) * 4, &pixel, 4);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = clampTo(static_cast<int32_t>(std::floor(run.u + run.du * float(i))), 0, m.width - 1);
        const int32_t y = clampTo(static_cast<int32_t>(std::floor(run.v + run.dv * float(i))), m.firstRow, m.lastRow);
        const uint8_t* p = m.pixels + std::ptrdiff_t(y - m.firstRow) * m.bytesPerRow + std::ptrdiff_t(x) * 4;
        const float k = float(p[3]) * (1.0f / 255.0f);
        put(out + 4 * i, float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, float(p[3]), checkerAt(run, i));
    }
}

// A run sampled linearly: the four texels around each pixel centre, weighted on
// premultiplied colour, as a texture unit filters premultiplied texels.
__attribute__((target_clones("avx512f", "avx2", "default"))) void linearRun(const Mapping& m, const Run& run,
                                                                            uint8_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float su = run.u + run.du * float(i) - 0.5f;
        const float sv = run.v + run.dv * float(i) - 0.5f;
        const float fu = std::floor(su), fv = std::floor(sv);
        const float wu = su - fu, wv = sv - fv;
        const int32_t x0 = clampTo(static_cast<int32_t>(fu), 0, m.width - 1);
        const int32_t x1 = clampTo(static_cast<int32_t>(fu) + 1, 0, m.width - 1);
        const int32_t y0 = clampTo(static_cast<int32_t>(fv), m.firstRow, m.lastRow) - m.firstRow;
        const int32_t y1 = clampTo(static_cast<int32_t>(fv) + 1, m.firstRow, m.lastRow) - m.firstRow;
        const uint8_t* row0 = m.pixels + std::ptrdiff_t(y0) * m.bytesPerRow;
        const uint8_t* row1 = m.pixels + std::ptrdiff_t(y1) * m.bytesPerRow;
        const uint8_t* texels[4] = {row0 + 4 * x0, row0 + 4 * x1, row1 + 4 * x0, row1 + 4 * x1};
        const float weights[4] = {(1 - wu) * (1 - wv), wu * (1 - wv), (1 - wu) * wv, wu * wv};
        float r = 0, g = 0, b = 0, a = 0;
        for (int t = 0; t < 4; ++t) {
            const float k = weights[t] * float(texels[t][3]) * (1.0f / 255.0f);
            r += float(texels[t][0]) * k;
            g += float(texels[t][1]) * k;
            b += float(texels[t][2]) * k;
            a += weights[t] * float(texels[t][3]);
        }
        put(out + 4 * i, r, g, b, a, checkerAt(run, i));
    }
}

// Prepares the tile; false when its quad has no area or it has no texels.
bool mapTile(const MVCanvasTileRasterizer::Tile& tile, Mapping& m) {
    if (tile.pixels) {
        if (tile.width < 1 || tile.height < 1 || tile.rowCount < 1 || tile.bytesPerRow < 4 * tile.width) return false;
        m.pixels = tile.pixels;
        m.width = tile.width;
        m.bytesPerRow = tile.bytesPerRow;
        m.firstRow = tile.firstRow;
        m.lastRow = tile.firstRow + tile.rowCount - 1;
    } else {
        // One colour: a texture of one texel.
        m.pixels = tile.color.data();
    }
    for (const CGPoint& corner : tile.corners)
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) return false;
    const CGPoint c0 = tile.corners[0], c1 = tile.corners[1], c2 = tile.corners[2];
    const double e1x = c1.x - c0.x, e1y = c1.y - c0.y, e2x = c2.x - c0.x, e2y = c2.y - c0.y;
    const double det = e1x * e2y - e1y * e2x;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
    m.origin = c0;
    m.ax = e2y / det;
    m.ay = -e2x / det;
    m.bx = -e1y / det;
    m.by = e1x / det;
    const double width = tile.pixels ? tile.width : 1, height = tile.pixels ? tile.height : 1;
    const CGRect t = tile.textureCoords;
    m.uPerA = t.size.width * width;
    m.vPerB = t.size.height * height;
    m.u0 = t.origin.x * width;
    m.v0 = t.origin.y * height;
    // Minified (more than a texel per pixel) is always linear, as the texture unit's
    // minification filter; exactly one texel per pixel counts as magnified.
    const double ux = m.uPerA * m.ax, vx = m.vPerB * m.bx, uy = m.uPerA * m.ay, vy = m.vPerB * m.by;
    const double rho = std::max(std::hypot(ux, vx), std::hypot(uy, vy));
    m.linear = tile.magnifyLinearly || rho > 1.0 + 1e-6;
    const auto [minY, maxY] = std::minmax({c0.y, c1.y, c2.y, tile.corners[3].y});
    m.top = static_cast<int32_t>(std::floor(minY));
    m.bottom = static_cast<int32_t>(std::ceil(maxY));
    return true;
}

// The pixels of drawable row y whose centres lie inside the quad, within [from, to).
std::pair<int32_t, int32_t> runOfRow(const Mapping& m, int32_t y, int32_t from, int32_t to) {
    const double cy = y + 0.5 - m.origin.y;
    const double aRow = -m.origin.x * m.ax + cy * m.ay;
    const double bRow = -m.origin.x * m.bx + cy * m.by;
    const auto inside = [&](int32_t x) {
        const double a = aRow + m.ax * (x + 0.5), b = bRow + m.bx * (x + 0.5);
        return a >= 0 && a < 1 && b >= 0 && b < 1;
    };
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    // Where 0 <= row + step * X < 1 along the row.
    const auto limit = [&](double row, double step) {
        if (step == 0) {
            if (!(row >= 0 && row < 1)) hi = lo;
            return;
        }
        const double p = -row / step, q = (1 - row) / step;
        lo = std::max(lo, std::min(p, q));
        hi = std::min(hi, std::max(p, q));
    };
    limit(aRow, m.ax);
    limit(bRow, m.bx);
    if (!(hi > lo)) return {from, from};
    int32_t start = static_cast<int32_t>(std::clamp(std::ceil(lo - 0.5) - 1, double(from), double(to)));
    int32_t end = static_cast<int32_t>(std::clamp(std::floor(hi - 0.5) + 2, double(from), double(to)));
    while (start < end && !inside(start)) ++start;
    while (end > start && !inside(end - 1)) --end;
    return {start, end};
}

}  // namespace

void MVCanvasTileRasterizer::draw(const std::vector<Tile>& tiles, const Checker& checker, Box box, uint8_t* picture) {
    if (box.isEmpty() || !picture || !(checker.size > 0)) return;
    std::vector<Mapping> mappings;
    mappings.reserve(tiles.size());
    for (const Tile& tile : tiles) {
        Mapping m;
        if (mapTile(tile, m) && m.bottom > box.y && m.top < box.y + box.height) mappings.push_back(m);
    }
    if (mappings.empty()) return;
    const auto drawRow = [&](int32_t y) {
        uint8_t* row = picture + std::ptrdiff_t(box.y + box.height - 1 - y) * box.width * 4;
        const double cy = y + 0.5 - checker.top;
        const auto checkerRow = static_cast<int32_t>(std::floor(cy / checker.size));
        for (const Mapping& m : mappings) {
            if (y < m.top || y >= m.bottom) continue;
            const auto [start, end] = runOfRow(m, y, box.x, box.x + box.width);
            if (start >= end) continue;
            const double px = start + 0.5 - m.origin.x, py = y + 0.5 - m.origin.y;
            const double a = m.ax * px + m.ay * py, b = m.bx * px + m.by * py;
            Run run;
            run.u = static_cast<float>(m.u0 + m.uPerA * a);
            run.v = static_cast<float>(m.v0 + m.vPerB * b);
            run.du = static_cast<float>(m.uPerA * m.ax);
            run.dv = static_cast<float>(m.vPerB * m.bx);
            run.checkerLeft = static_cast<float>(checker.left);
            run.checkerSize = static_cast<float>(checker.size);
            run.checkerRow = checkerRow;
            run.firstCentre = static_cast<float>(start + 0.5);
            uint8_t* out = row + std::ptrdiff_t(start - box.x) * 4;
            if (m.linear) {
                linearRun(m, run, out, end - start);
            } else {
                nearestRun(m, run, out, end - start);
            }
        }
    };
    const int32_t cores = std::max(1, KivStorageManager::sharedInstance().cpuCores());
    if (cores == 1 || box.height < kRowsWorthSpreading) {
        for (int32_t y = box.y; y < box.y + box.height; ++y) drawRow(y);
        return;
    }
    // Core k of n takes the rows whose index modulo n is k.
    dispatchApply(static_cast<std::size_t>(cores), [&](std::size_t core) {
        for (int32_t y = box.y + static_cast<int32_t>(core); y < box.y + box.height; y += cores) drawRow(y);
    });
}

MVCanvasTileRasterizer::Box MVCanvasTileRasterizer::boundsOfQuad(const std::array<CGPoint, 4>& corners,
                                                                 int32_t drawableWidth, int32_t drawableHeight) {
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CGPoint& p : corners) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const auto x0 = static_cast<int32_t>(std::clamp(std::floor(minX), 0.0, double(drawableWidth)));
    const auto x1 = static_cast<int32_t>(std::clamp(std::ceil(maxX), 0.0, double(drawableWidth)));
    const auto y0 = static_cast<int32_t>(std::clamp(std::floor(minY), 0.0, double(drawableHeight)));
    const auto y1 = static_cast<int32_t>(std::clamp(std::ceil(maxY), 0.0, double(drawableHeight)));
    return {x0, y0, x1 - x0, y1 - y0};
}

MVCanvasTileRasterizer::Box MVCanvasTileRasterizer::unionOfBoxes(Box a, Box b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::pair<int32_t, int32_t> MVCanvasTileRasterizer::texelRowsForBox(const Tile& tile, Box box) {
    if (tile.height < 1) return {0, 0};
    Tile whole = tile;
    whole.pixels = nullptr;
    Mapping m;
    if (box.isEmpty() || !mapTile(whole, m)) return {0, 0};
    // The texel row at each corner of the box, one more on either side for filtering.
    double minV = std::numeric_limits<double>::infinity(), maxV = -minV;
    for (const auto& [x, y] : {std::pair<double, double>{box.x, box.y},
                               {box.x + box.width, box.y},
                               {box.x, box.y + box.height},
                               {box.x + box.width, box.y + box.height}}) {
        const double b = m.bx * (x - m.origin.x) + m.by * (y - m.origin.y);
        const double v = (tile.textureCoords.origin.y + tile.textureCoords.size.height * b) * tile.height;
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
    const auto first = static_cast<int32_t>(std::clamp(std::floor(minV) - 1, 0.0, double(tile.height - 1)));
    const auto last = static_cast<int32_t>(std::clamp(std::ceil(maxV) + 1, 0.0, double(tile.height - 1)));
    return {first, last - first + 1};
}
