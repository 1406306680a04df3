#pragma once

#include "engine/graph/KivBlending.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Layer compositing on the CPU, over RGBA8 pixels with straight alpha: a backdrop
// and layers laid over it one after another, each in its blend mode, each result
// rounded to 8 bits as an RGBA8 tile between two merges is. The formula is the
// layer program's with "merge" 1: the layer's colour (in a mode other than
// Normal, the mode's colour of it over the backdrop, mixed with its own by the
// backdrop's alpha) covers the backdrop by the layer's alpha times its opacity,
// and the result's alpha is the union of both alphas.
//
// The output is made in bands of rows spread across the worker pool. Sources whose
// rows are not in memory (a texture, say) are read a band at a time by the calling
// thread while the workers lay the bands already read, so reading and laying
// overlap and every band is laid while its rows are still in the cache. The band
// buffers are kept for the next call.
class KivLayerCompositor {
public:
    // Tightly packed rows of `width` RGBA8 pixels; rows the caller reads band by
    // band (`read`); or one colour at every pixel.
    struct Source {
        const uint8_t* pixels = nullptr;
        std::array<uint8_t, 4> color{};
        bool read = false;
    };
    struct Layer {
        Source source;
        float opacity = 1.0f;
        // Normal, or a mode from Darken to Luminosity (see lays()).
        int blending = KivBlendingNormal;
    };
    // Whether layers in the blend mode can be laid: Normal and Darken to
    // Luminosity (Dissolve, random by design, is left to its program).
    static bool lays(int blending);
    // Copies `count` rows from `first` of the source numbered `index` (0 the
    // backdrop, then the layers from 1) into `destination`, tightly packed. Runs
    // only on the thread that called composite(); false when it cannot.
    using RowReader = std::function<bool(std::size_t index, int first, int count, uint8_t* destination)>;
    // Takes `count` laid rows of the output from `first`, in order, every row once;
    // called on the same thread while the last bands are laid, when all rows were read.
    using RowWriter = std::function<void(int first, int count, const uint8_t* rows)>;

    // The pixels of the picture to lay, where not all of it is to be laid.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // At most this many sources are read per call; the caller lays more in batches.
    static constexpr std::size_t kMaxReadSources = 16;

    // Writes `height` rows of `width` pixels into `output`, which may be the
    // backdrop's pixels but none of the layers'. False, with the output
    // unfinished, when the reader failed, a source is to be read without a
    // reader or beyond the limit, or a layer's blend mode cannot be laid. With
    // an `area`, only its pixels are laid, only its rows read and handed on
    // (whole rows, as wide as the picture), and the output's other pixels are
    // left as they are.
    [[nodiscard]] bool composite(const Source& backdrop, const std::vector<Layer>& layers, uint8_t* output, int width,
                                 int height, const RowReader& reader = {}, const RowWriter& writer = {},
                                 std::optional<Area> area = std::nullopt);

private:
    std::unique_ptr<uint8_t[]> bandBuffers_;
    std::size_t bandBufferBytes_ = 0;
};
