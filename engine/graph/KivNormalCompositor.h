#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Layer compositing in the Normal mode on the CPU, over RGBA8 pixels with straight
// alpha: a backdrop and layers laid over it one after another, each result rounded
// to 8 bits as an RGBA8 tile between two merges is. The formula is the layer
// program's with "merge" 1: the layer covers the backdrop by its alpha times its
// opacity, and the result's alpha is the union of both alphas. Rows are split
// across the worker pool and the caller waits.
class KivNormalCompositor {
public:
    // Tightly packed rows of `width` RGBA8 pixels, or one colour at every pixel.
    struct Source {
        const uint8_t* pixels = nullptr;
        std::array<uint8_t, 4> color{};
    };
    struct Layer {
        Source source;
        float opacity = 1.0f;
    };

    // Writes `height` rows of `width` pixels into `output`, which may not be any
    // of the sources.
    static void composite(const Source& backdrop, const std::vector<Layer>& layers, uint8_t* output, int width,
                          int height);
};
