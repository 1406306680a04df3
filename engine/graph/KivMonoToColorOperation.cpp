/*
 * Colours a mask on the CPU: the colour parameter becomes three bytes once per call, and each mask
 * value becomes the alpha of an output pixel, or the pixel itself where the output lacks four
 * components. processCPU hands the work to processOnCores, and processCore does the rows that
 * belong to one core.
 */
#include "engine/graph/KivMonoToColorOperation.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"

#include <algorithm>
#include <cstdint>

namespace {

// Truncates instead of rounding and keeps the low byte instead of clamping: 0.5 gives 127 (from
// 127.5), 1.0 gives 255, and 1.1 gives 280, which wraps to 24.
std::uint8_t byteOf(double component) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(static_cast<int>(255.0 * component)) & 0xFFu);
}

}  // namespace

void KivMonoToColorOperation::processCPU() { processOnCores(KivStorageManager::sharedInstance().cpuCores()); }

void KivMonoToColorOperation::processCore(int core, int cores) {
    const std::shared_ptr<KivStorage2>& input = inputStorage1();
    const std::shared_ptr<KivStorage2>& output = outputStorage();
    // Without RAM pixels on both sides nothing is written, and the output keeps what it held.
    if (!input || !output || !input->data8() || !output->data8()) return;
    const Color color = parameter(KivParameterKey::inputColor).colorValue();
    const std::array<std::uint8_t, 3> rgb = bytesOfColor(color);
    // Only the part both buffers cover: a smaller output is never written past its end.
    const int width = static_cast<int>(std::min(input->size().width, output->size().width));
    const int height = static_cast<int>(std::min(input->size().height, output->size().height));
    const int inBytes = input->bytesPerPixel();
    const int outBytes = output->bytesPerPixel();
    const bool fourComponents = output->componentsPerPixel() == 4;
    forEachRowOfCore(core, cores, height, [&](int y) {
        const std::uint8_t* src = input->data8() + static_cast<std::ptrdiff_t>(y) * input->bytesPerRow();
        std::uint8_t* dst = output->data8() + static_cast<std::ptrdiff_t>(y) * output->bytesPerRow();
        // The common layout, one byte in and four components out, goes to the tight row loop. The
        // loop below steps by the real pixel sizes and reads just the first byte of each input
        // pixel.
        if (fourComponents && inBytes == 1) {
            colorRGBARow(src, dst, width, rgb);
            return;
        }
        for (int x = 0; x < width; ++x, src += inBytes, dst += outBytes) {
            const std::uint8_t v = src[0];
            if (fourComponents) {
                dst[0] = rgb[0];
                dst[1] = rgb[1];
                dst[2] = rgb[2];
                dst[3] = v;
            } else {
                dst[0] = v;
            }
        }
    });
}

std::array<std::uint8_t, 3> KivMonoToColorOperation::bytesOfColor(const Color& color) {
    return {byteOf(color.red()), byteOf(color.green()), byteOf(color.blue())};
}

void KivMonoToColorOperation::colorRGBARow(const std::uint8_t* mask, std::uint8_t* pixels, int width,
                                           const std::array<std::uint8_t, 3>& rgb) {
    for (int x = 0; x < width; ++x, pixels += 4) {
        pixels[0] = rgb[0];
        pixels[1] = rgb[1];
        pixels[2] = rgb[2];
        pixels[3] = mask[x];
    }
}
