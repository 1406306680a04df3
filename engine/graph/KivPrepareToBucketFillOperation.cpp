/*
 * Measures how far each input pixel lies from one seed colour and writes that as a single byte.
 * processCPU spreads the work over the cores; each processCore call converts the seed for itself,
 * picks the formula by the input's bytes per pixel and writes its own share of rows. Storages that
 * don't fit leave the output as it was.
 */
#include "engine/graph/KivPrepareToBucketFillOperation.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/UIColorAdditions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

void KivPrepareToBucketFillOperation::processCPU() { processOnCores(KivStorageManager::sharedInstance().cpuCores()); }

void KivPrepareToBucketFillOperation::processCore(int core, int cores) {
    const std::shared_ptr<KivStorage2>& input = inputStorage1();
    const std::shared_ptr<KivStorage2>& output = outputStorage();
    if (!input || !output || !input->data8() || !output->data8() || output->bytesPerPixel() != 1) return;
    const int inBytes = input->bytesPerPixel();
    if (inBytes != 1 && inBytes != 4) return;
    const std::array<int, 4> seed = seedComponents(parameter(KivParameterKey::seedColor).colorValue());
    // The smaller size keeps both row pointers inside their buffers; output pixels beyond it keep
    // their old bytes.
    const int width = std::min(input->width(), output->width());
    const int height = std::min(input->height(), output->height());
    forEachRowOfCore(core, cores, height, [&](int y) {
        const std::uint8_t* src = input->data8() + static_cast<std::ptrdiff_t>(y) * input->bytesPerRow();
        std::uint8_t* dst = output->data8() + static_cast<std::ptrdiff_t>(y) * output->bytesPerRow();
        if (inBytes == 1) {
            for (int x = 0; x < width; ++x) dst[x] = static_cast<std::uint8_t>(std::min(255, std::abs(seed[3] - src[x])));
            return;
        }
        distancesOfRGBARow(src, dst, width, seed);
    });
}

std::array<int, 4> KivPrepareToBucketFillOperation::seedComponents(const Color& seed) {
    // Truncation puts a half-way 0.5 at 127, so a pixel byte of 128 is at distance 1, not 0.
    return {static_cast<int>(red(seed) * 255.0), static_cast<int>(green(seed) * 255.0),
            static_cast<int>(blue(seed) * 255.0), static_cast<int>(alpha(seed) * 255.0)};
}

void KivPrepareToBucketFillOperation::distancesOfRGBARow(const std::uint8_t* src, std::uint8_t* dst, int width,
                                                         const std::array<int, 4>& seed) {
    const auto [R, G, B, A] = seed;
    for (int x = 0; x < width; ++x, src += 4) {
        const int a = src[3];
        const int colour = std::max({std::abs(R - src[0]), std::abs(G - src[1]), std::abs(B - src[2])});
        // For an opaque red seed and a black pixel of alpha 128, colour is 255 and scales to 128,
        // the alpha difference is 127, and the distance becomes 128.
        const int distance = std::max(std::abs(A - a), a * colour / 255);
        dst[x] = static_cast<std::uint8_t>(std::min(255, distance));
    }
}
