#include "engine/graph/KivLayerCompositor.h"

#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivBlendFormulas.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Rows laid by one worker at a time, and read by the caller at a time. The last
// rows go in narrower bands, so that the caller, which waits for the last band to
// be laid, waits less.
constexpr int kRowsPerBand = 32;
constexpr int kRowsPerLastBand = 8;
constexpr int kLastRows = 64;

// The first row of every band from `first`, then `end`.
std::vector<int> bandStarts(int first, int end) {
    std::vector<int> starts;
    for (int row = first; row < end;) {
        starts.push_back(row);
        row = std::min(end, row + (end - row > kLastRows ? kRowsPerBand : kRowsPerLastBand));
    }
    starts.push_back(end);
    return starts;
}

// Pixels laid over all the layers (pixels times sources) below which the caller
// lays alone: about a tenth of a millisecond of work, what waking the helpers costs.
constexpr std::size_t kSmallWork = std::size_t(1) << 17;

// A layer's pixels split into channels at a time.
constexpr int kChunk = 256;

// Pixels of the backdrop carried through every layer at a time: a block of
// whole rows where the rows are narrow enough. The block's channels and one
// chunk of a layer's stay in the first-level cache (36 KB), and each layer is
// read a block at a time, several rows of it in one run of memory, before the
// next layer is: the chunk of one row at a time, taking turns with twenty
// layers, left the processor's own prefetching too little to follow and most
// of the loop waiting for memory.
constexpr int kBlock = 2048;

// One chunk's channels, each in 0…255 and on whole levels between merges.
struct RowChannels {
    alignas(64) float r[kChunk];
    alignas(64) float g[kChunk];
    alignas(64) float b[kChunk];
    alignas(64) float a[kChunk];
};

// A block's channels, the same way.
struct BlockChannels {
    alignas(64) float r[kBlock];
    alignas(64) float g[kBlock];
    alignas(64) float b[kBlock];
    alignas(64) float a[kBlock];
};

// The channels of a run of pixels within a block.
struct Planes {
    float* r;
    float* g;
    float* b;
    float* a;
};

// Channels of a row of RGBA8 pixels, as floats.
// Each pixel is read as one 32-bit word and its channels taken out by shifts and
// masks, which vectorise to a few instructions a vector of pixels; a loop over
// the bytes became chains of shuffles that cost as much as the merge itself.
static_assert(std::endian::native == std::endian::little, "RGBA bytes read as words low byte first");
[[gnu::always_inline]] inline void split(const uint8_t* __restrict p, float* __restrict r, float* __restrict g,
                                         float* __restrict b, float* __restrict a, int width) {
    for (int x = 0; x < width; ++x) {
        uint32_t v;
        std::memcpy(&v, p + 4 * x, 4);
        r[x] = float(int32_t(v & 255u));
        g[x] = float(int32_t((v >> 8) & 255u));
        b[x] = float(int32_t((v >> 16) & 255u));
        a[x] = float(int32_t(v >> 24));
    }
}

[[gnu::always_inline]] inline void load(const KivLayerCompositor::Source& source, std::ptrdiff_t rowOffset,
                                        const Planes& row, int width) {
    if (source.pixels) {
        split(source.pixels + rowOffset, row.r, row.g, row.b, row.a, width);
        return;
    }
    std::fill(row.r, row.r + width, float(source.color[0]));
    std::fill(row.g, row.g + width, float(source.color[1]));
    std::fill(row.b, row.b + width, float(source.color[2]));
    std::fill(row.a, row.a + width, float(source.color[3]));
}

// A value in 0…255 (give or take a rounding error) on the nearest level, as a
// unorm8 framebuffer stores it.
inline float level(float v) { return float(int(v + 0.5f)); }

// Lays the top row's channels over the backdrop's. `Clamped`: the top's colour
// may leave 0…255 (a blend mode's), and the result is clamped as a unorm8
// framebuffer clamps what it stores.
template <bool Clamped>
[[gnu::always_inline]] inline void merge(float* __restrict r, float* __restrict g, float* __restrict b,
                                         float* __restrict a, const float* __restrict tr, const float* __restrict tg,
                                         const float* __restrict tb, const float* __restrict ta, float opacity,
                                         int width) {
    constexpr float unit = 1.0f / 255.0f;
    const auto stored = [](float v) { return level(Clamped ? std::min(255.0f, std::max(0.0f, v)) : v); };
    for (int x = 0; x < width; ++x) {
        const float k = ta[x] * unit * opacity;
        const float below = a[x] * unit;
        const float alpha = below + (1.0f - below) * k;
        // The result's alpha is at least k, so the ratio is at most 1, and where the
        // alpha is 0 so is k, and the ratio is 0.
        const float ratio = k / (alpha + 1e-30f);
        r[x] = stored(r[x] + (tr[x] - r[x]) * ratio);
        g[x] = stored(g[x] + (tg[x] - g[x]) * ratio);
        b[x] = stored(b[x] + (tb[x] - b[x]) * ratio);
        a[x] = level(alpha * 255.0f);
    }
}

// The top's colour replaced by the mode's colour of it over the backdrop, mixed
// with the top's own by the backdrop's alpha (over a clear backdrop a layer keeps
// its colour), as the layer program works it out on values in 0…1.
template <int Mode>
[[gnu::always_inline]] inline void blendTop(const Planes& row, RowChannels& top, int width) {
    constexpr float unit = 1.0f / 255.0f;
    for (int x = 0; x < width; ++x) {
        const float b[3] = {row.r[x] * unit, row.g[x] * unit, row.b[x] * unit};
        const float t[3] = {top.r[x] * unit, top.g[x] * unit, top.b[x] * unit};
        float B[3];
        KivBlendFormulas::formula<Mode>(b, t, B);
        const float below = row.a[x] * unit;
        top.r[x] = KivBlendFormulas::mix(t[0], B[0], below) * 255.0f;
        top.g[x] = KivBlendFormulas::mix(t[1], B[1], below) * 255.0f;
        top.b[x] = KivBlendFormulas::mix(t[2], B[2], below) * 255.0f;
    }
}

// The channels, whole levels in 0…255, packed back into words the same way.
[[gnu::always_inline]] inline void store(const float* __restrict r, const float* __restrict g,
                                         const float* __restrict b, const float* __restrict a, uint8_t* __restrict out,
                                         int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t v = uint32_t(int32_t(r[x])) | uint32_t(int32_t(g[x])) << 8 | uint32_t(int32_t(b[x])) << 16 |
                           uint32_t(int32_t(a[x])) << 24;
        std::memcpy(out + 4 * x, &v, 4);
    }
}

// Asks for the chunk's pixels `ahead` rows below row `y` of the band, for the
// second-level cache, where the source has that row: a source in memory has
// `rowsInMemory` rows from the band's first, one read into a band buffer the
// band's `rows`. Each source is asked for the block after the one being laid
// (twenty layers' blocks stay in the second-level cache until they are laid):
// a block's merges wait on every layer's pixels in turn, and without asking
// ahead the loop spent most of its time waiting for memory (0.9 ns a pixel a
// layer on tiles out of the cache, against 0.3 on tiles in the second-level
// cache, in a loop of one row at a time; 0.6 asking two rows ahead).
[[gnu::always_inline]] inline void prefetchAhead(const KivLayerCompositor::Source& source, std::ptrdiff_t offset,
                                                 std::ptrdiff_t rowBytes, int y, int ahead, int rows,
                                                 int rowsInMemory, int count) {
    if (!source.pixels || y + ahead >= (source.read ? rows : rowsInMemory)) return;
    const uint8_t* const at = source.pixels + offset + rowBytes * ahead;
    for (int byte = 0; byte < count * 4; byte += 64) __builtin_prefetch(at + byte, 0, 2);
}

// The `columns` pixels from `firstColumn` of a band's rows, each source's pixels
// pointing at the band's first row, rows `rowBytes` apart (`rowsInMemory` rows
// from there in the sources not read into band buffers); built for the widest
// vectors the processor has.
__attribute__((target_clones("avx512f", "avx2", "default"))) void compositeRows(
    const KivLayerCompositor::Source& backdrop, const KivLayerCompositor::Layer* layers, std::size_t layerCount,
    uint8_t* output, std::ptrdiff_t rowBytes, int firstColumn, int columns, int rows, int rowsInMemory) {
    BlockChannels block;
    RowChannels top;
    // Blocks of `blockRows` rows of up to `blockColumns` pixels.
    const int blockColumns = std::min(columns, kBlock);
    const int blockRows = std::max(1, kBlock / blockColumns);
    for (int y = 0; y < rows; y += blockRows) {
        const int height = std::min(blockRows, rows - y);
        for (int x = 0; x < columns; x += blockColumns) {
            const int width = std::min(blockColumns, columns - x);
            // Row `r` of the block: its channels and where its pixels are in a source.
            const auto planes = [&](int r, int along) {
                const int at = r * width + along;
                return Planes{block.r + at, block.g + at, block.b + at, block.a + at};
            };
            const auto offsetOf = [&](int r, int along) {
                return rowBytes * (y + r) + std::ptrdiff_t(firstColumn + x + along) * 4;
            };
            for (int r = 0; r < height; ++r) {
                prefetchAhead(backdrop, offsetOf(r, 0), rowBytes, y + r, height, rows, rowsInMemory, width);
                load(backdrop, offsetOf(r, 0), planes(r, 0), width);
            }
            for (std::size_t i = 0; i < layerCount; ++i) {
                for (int r = 0; r < height; ++r) {
                    for (int along = 0; along < width; along += kChunk) {
                        const int count = std::min(kChunk, width - along);
                        const std::ptrdiff_t offset = offsetOf(r, along);
                        prefetchAhead(layers[i].source, offset, rowBytes, y + r, height, rows, rowsInMemory, count);
                        load(layers[i].source, offset, Planes{top.r, top.g, top.b, top.a}, count);
                        const Planes row = planes(r, along);
                        if (layers[i].blending == KivBlendingNormal) {
                            merge<false>(row.r, row.g, row.b, row.a, top.r, top.g, top.b, top.a, layers[i].opacity,
                                         count);
                            continue;
                        }
                        KivBlendFormulas::withFormula(layers[i].blending, [&](auto mode) {
                            blendTop<decltype(mode)::value>(row, top, count);
                        });
                        merge<true>(row.r, row.g, row.b, row.a, top.r, top.g, top.b, top.a, layers[i].opacity,
                                    count);
                    }
                }
            }
            for (int r = 0; r < height; ++r) {
                const Planes row = planes(r, 0);
                store(row.r, row.g, row.b, row.a, output + offsetOf(r, 0), width);
            }
        }
    }
}

// How long a thread waiting for the other side keeps looking before it sleeps:
// waking a sleeping thread costs tens of microseconds on a virtual machine, as much
// as reading a band, and a tile's bands follow one another within that.
constexpr std::chrono::microseconds kSpinTime{1000};

// What the caller shares with the workers laying its bands. A worker that starts
// after the caller has returned finds no band left and never runs `lay`, which
// refers to the caller's frame.
struct Pipeline {
    explicit Pipeline(int count) : bands(count), bandLaid(new std::atomic<bool>[std::size_t(count)]) {
        for (int i = 0; i < count; ++i) bandLaid[std::size_t(i)].store(false);
    }
    const int bands;
    std::atomic<int> read{0};   // bands whose rows are all there, from the first
    std::atomic<int> taken{0};  // bands taken to be laid, from the first
    std::atomic<int> laid{0};   // bands laid (or given up after a stop), in any order
    std::atomic<bool> stopped{false};  // reading failed: no band is laid any more
    std::unique_ptr<std::atomic<bool>[]> bandLaid;
    std::atomic<int> sleepers{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void(int)> lay;

    // Wakes whoever sleeps on a condition the last change may have made true.
    void announce() {
        if (sleepers.load() == 0) return;
        { std::lock_guard<std::mutex> lock(mutex); }
        changed.notify_all();
    }

    // Waits until `ready` holds: looking for a while, then asleep until announced.
    template <typename Ready>
    void waitUntil(Ready ready) {
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        do {
            for (int i = 0; i < 64; ++i) {
                if (ready()) return;
                KivBandRunner::relax();
            }
        } while (std::chrono::steady_clock::now() < until);
        std::unique_lock<std::mutex> lock(mutex);
        sleepers.fetch_add(1);
        changed.wait(lock, ready);
        sleepers.fetch_sub(1);
    }

    // Takes the next band read and lays it; false when none is waiting.
    bool layNextBand() {
        int band = taken.load();
        do {
            if (band >= read.load()) return false;
        } while (!taken.compare_exchange_weak(band, band + 1));
        // A stop between the look and the take: the band is given up, not laid.
        if (!stopped.load()) lay(band);
        bandLaid[std::size_t(band)].store(true);
        laid.fetch_add(1);
        announce();
        return true;
    }

    bool finished() const { return stopped.load() || taken.load() >= bands; }

    // A worker lays bands as they are read until every band is taken or reading stopped.
    void work() {
        while (!finished()) {
            if (!layNextBand()) waitUntil([&] { return finished() || taken.load() < read.load(); });
        }
    }

    // The caller lays bands too until `done` holds.
    template <typename Done>
    void layUntil(Done done) {
        while (!done()) {
            if (!layNextBand()) waitUntil([&] { return done() || taken.load() < read.load(); });
        }
    }

    void publish(int count) {
        read.store(count);
        announce();
    }

    void stop() {
        stopped.store(true);
        announce();
    }

    // Every band taken has been laid or given up.
    bool settled() const {
        const int takenNow = taken.load();
        return laid.load() == takenNow && (stopped.load() || takenNow == bands);
    }
};

// Starts helper `index` of `count` (numbered from 1), which first starts helpers
// 2·index and 2·index + 1: the caller wakes one thread and the wakes spread down a
// tree, where waking each helper itself would cost the caller a reading of a band
// or so apiece.
void startHelper(const std::shared_ptr<Pipeline>& pipeline, std::size_t index, std::size_t count) {
    dispatchAsyncGlobal([pipeline, index, count] {
        if (pipeline->finished()) return;
        for (std::size_t child = 2 * index; child <= std::min(count, 2 * index + 1); ++child)
            startHelper(pipeline, child, count);
        pipeline->work();
    });
}

}  // namespace

bool KivLayerCompositor::lays(int blending) {
    return blending == KivBlendingNormal || KivBlendFormulas::isFormula(blending);
}

bool KivLayerCompositor::composite(const Source& backdrop, const std::vector<Layer>& layers, uint8_t* output,
                                    int width, int height, const RowReader& reader, const RowWriter& writer,
                                    std::optional<Area> area) {
    if (!output || width <= 0 || height <= 0) return true;
    // The area within the picture: its columns laid in its rows.
    const int left = area ? std::clamp(area->x, 0, width) : 0;
    const int right = area ? std::clamp(area->x + std::max(area->width, 0), left, width) : width;
    const int firstRow = area ? std::clamp(area->y, 0, height) : 0;
    const int endRow = area ? std::clamp(area->y + std::max(area->height, 0), firstRow, height) : height;
    if (left == right || firstRow == endRow) return true;
    // The sources read band by band: 0 is the backdrop, then the layers.
    std::vector<std::size_t> readSources;
    if (backdrop.read) readSources.push_back(0);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].source.read) readSources.push_back(i + 1);
    }
    if (!readSources.empty() && (!reader || readSources.size() > kMaxReadSources)) return false;
    if (!std::all_of(layers.begin(), layers.end(), [](const Layer& layer) { return lays(layer.blending); }))
        return false;

    const std::vector<int> starts = bandStarts(firstRow, endRow);
    const int bands = int(starts.size()) - 1;
    const std::size_t workers = std::max<std::size_t>(2, dispatchWorkerCount());
    // The caller reads and lays too: one helper fewer than the pool has threads
    // leaves it a processor while the helpers wait spinning. A small area (a dab's)
    // is laid sooner by the caller alone than the helpers are woken.
    const bool small = std::size_t(right - left) * std::size_t(endRow - firstRow) * (layers.size() + 1) < kSmallWork;
    const std::size_t helpers = small ? 0 : std::min(std::size_t(bands - 1), workers - 1);
    // Enough bands in flight to keep every worker busy while the caller reads on.
    const int slots = std::min(bands, 3 * int(workers));
    const std::size_t rowBytes = std::size_t(width) * 4;
    const std::size_t sourceBandBytes = rowBytes * kRowsPerBand;
    const std::size_t slotBytes = sourceBandBytes * readSources.size();
    if (!readSources.empty() && bandBufferBytes_ < slotBytes * std::size_t(slots)) {
        bandBuffers_.reset();
        bandBuffers_.reset(new uint8_t[slotBytes * std::size_t(slots)]);
        bandBufferBytes_ = slotBytes * std::size_t(slots);
    }
    uint8_t* const buffers = bandBuffers_.get();

    auto pipeline = std::make_shared<Pipeline>(bands);
    pipeline->lay = [&, buffers](int band) {
        const int first = starts[std::size_t(band)];
        const int rows = starts[std::size_t(band) + 1] - first;
        const std::ptrdiff_t offset = std::ptrdiff_t(first) * std::ptrdiff_t(rowBytes);
        uint8_t* const slot = buffers ? buffers + slotBytes * std::size_t(band % slots) : nullptr;
        std::size_t nextRead = 0;
        const auto atBand = [&](const Source& source) {
            Source at = source;
            if (source.read) {
                at.pixels = slot + sourceBandBytes * nextRead++;
            } else if (source.pixels) {
                at.pixels = source.pixels + offset;
            }
            return at;
        };
        std::array<Layer, 64> local;
        const Source below = atBand(backdrop);
        for (std::size_t done = 0; done < layers.size();) {
            const std::size_t count = std::min(local.size(), layers.size() - done);
            for (std::size_t i = 0; i < count; ++i)
                local[i] = {atBand(layers[done + i].source), layers[done + i].opacity, layers[done + i].blending};
            // Past the first batch of layers the output's rows are the backdrop.
            compositeRows(done == 0 ? below : Source{output + offset, {}, false}, local.data(), count, output + offset,
                          std::ptrdiff_t(rowBytes), left, right - left, rows, height - first);
            done += count;
        }
        if (layers.empty())
            compositeRows(below, nullptr, 0, output + offset, std::ptrdiff_t(rowBytes), left, right - left, rows,
                          height - first);
    };
    if (readSources.empty()) pipeline->publish(bands);
    if (helpers > 0) startHelper(pipeline, 1, helpers);

    // However the call ends, no helper lays into the caller's buffers after it.
    struct Settle {
        Pipeline& pipeline;
        ~Settle() {
            pipeline.stop();
            pipeline.layUntil([&] { return pipeline.settled(); });
            pipeline.lay = nullptr;
        }
    } settle{*pipeline};

    bool ok = true;
    for (int band = 0; band < bands && pipeline->read.load() < bands; ++band) {
        // The band's slot is free once the band that held it is laid.
        if (band >= slots) pipeline->layUntil([&] { return pipeline->bandLaid[std::size_t(band - slots)].load(); });
        const int first = starts[std::size_t(band)];
        const int rows = starts[std::size_t(band) + 1] - first;
        uint8_t* const slot = buffers + slotBytes * std::size_t(band % slots);
        for (std::size_t k = 0; k < readSources.size() && ok; ++k)
            ok = reader(readSources[k], first, rows, slot + sourceBandBytes * k);
        if (!ok) break;
        pipeline->publish(band + 1);
    }
    if (!ok) pipeline->stop();
    // While the last bands are laid the caller hands on the rows laid so far, in order.
    int written = 0;
    const auto nextLaid = [&] {
        return ok && writer && written < bands && pipeline->bandLaid[std::size_t(written)].load();
    };
    for (;;) {
        while (nextLaid()) {
            const int first = starts[std::size_t(written)];
            writer(first, starts[std::size_t(written) + 1] - first,
                   output + std::ptrdiff_t(first) * std::ptrdiff_t(rowBytes));
            ++written;
        }
        if (pipeline->settled() && !nextLaid()) break;
        if (!pipeline->layNextBand())
            pipeline->waitUntil([&] {
                return pipeline->settled() || nextLaid() || pipeline->taken.load() < pipeline->read.load();
            });
    }
    return ok;
}
