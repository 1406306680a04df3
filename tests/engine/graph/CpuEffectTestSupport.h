#pragma once

#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/EffectOperationTestSupport.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An anti-aliased disc of radius 9 centred at (cx, cy), a bar and a one-pixel
// line to its right and a one-pixel gap between them.
inline uint8_t effectTestShape(int x, int y, double cx, double cy) {
    const double d = std::hypot(x - cx, y - cy) - 9.0;
    if (d < 0.5) return d <= -0.5 ? 255 : uint8_t((0.5 - d) * 255);
    const int left = int(cx) + 16, top = int(cy) - 13;
    if (x >= left && x < left + 12 && y >= top && y < top + 22) return 255;
    if (x == left - 2 && y >= top + 4 && y < top + 32) return 255;
    return 0;
}

// The CPU effect operations run over RAM storages of RGBA bytes.
class CpuEffectTest : public EffectOperationTest {
protected:
    // An input whose alphas come from the function (colour bytes arbitrary).
    static std::shared_ptr<KivStorage2> alphaInput(int w, int h, const std::function<uint8_t(int, int)>& alphaAt) {
        std::vector<uint8_t> bytes(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &bytes[(std::size_t(y) * w + x) * 4];
                p[0] = 90, p[1] = 40, p[2] = 10, p[3] = alphaAt(x, y);
            }
        return storageWithPixels(w, h, KivPixelFormat::RGBA8, bytes, false);
    }

    // An output filled with a byte the operations must overwrite.
    static std::shared_ptr<KivStorage2> scratchOutput(int w, int h, uint8_t fill = 0x77) {
        return storageWithPixels(w, h, KivPixelFormat::RGBA8, std::vector<uint8_t>(std::size_t(w) * h * 4, fill),
                                 false);
    }

    static std::vector<uint8_t> alphasOf(KivStorage2& storage) {
        const auto pixels = pixelsOf(storage);
        std::vector<uint8_t> alpha;
        for (std::size_t i = 3; i < pixels.size(); i += 4) alpha.push_back(pixels[i]);
        return alpha;
    }
};
