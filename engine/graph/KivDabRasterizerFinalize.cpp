// The finalize pass of a stroke's buffer on the CPU: the dither and the
// format of the finalize program.
#include "engine/graph/KivDabRasterizer.h"

#include "engine/graph/KivDabMergePixel.h"
#include "engine/storage/KivPixelFormat.h"

#include <algorithm>

namespace {

using namespace kivdab;

// Rows [first, end) are worked through in runs of at most kChunk pixels, as floats: a width of 600
// goes as 256, 256 and 88. Both targets' pixels must point at their row 0, since firstRow is not
// applied here.
template <int64_t In, int64_t Out>
void finalizeRows(const KivDabRasterizer::Finalize& pass, const KivDabRasterizer::Target& input,
                  const KivDabRasterizer::Target& output, int width, int first, int end) {
    for (int y = first; y < end; ++y) {
        const uint8_t* from = input.pixels + std::ptrdiff_t(y) * input.bytesPerRow;
        uint8_t* to = output.pixels + std::ptrdiff_t(y) * output.bytesPerRow;
        // Taken from the whole output's height and the absolute row, so a pixel's noise is the
        // same however the rows are split between calls.
        const float v = (float(y) + 0.5f) / float(output.height);
        alignas(64) float run[kChunk * 4];
        for (int x = 0; x < width; ++x) {
            const int inRun = x % kChunk;
            if (inRun == 0)
                Pixels<In>::loadRun(from + std::ptrdiff_t(x) * Pixels<In>::kBytes, run, std::min(kChunk, width - x));
            float* p = run + std::ptrdiff_t(inRun) * 4;
            // The pattern is looked up at the pixel's centre in document coordinates, not the
            // buffer's own.
            float c = KivDabRasterizer::patternCoverage(pass.pattern, p[3], pass.documentX + x + 0.5,
                                                        pass.documentY + y + 0.5);
            // The strength's threshold also keeps the division below from dividing by zero.
            if (pass.ditherStrength > 0.00001f && c > 0.00001f) {
                const float scaled = c * pass.ditherStrength;
                const float whole = std::floor(scaled);
                const float u = (float(x) + 0.5f) / float(output.width);
                // Rounds to a multiple of 1 / strength, up where the fraction exceeds the noise: c
                // = 0.5 at strength 255 scales to 127.5, giving 128/255 where the noise is below
                // 0.5 and 127/255 elsewhere.
                c = (scaled - whole > noiseRand(u, v, pass.ditherSeed) ? whole + 1.0f : whole) / pass.ditherStrength;
            }
            if (pass.applyColour)
                for (int k = 0; k < 3; ++k) p[k] = pass.colour[k];
            // The curve is applied after the dither, so it takes the stepped coverage.
            p[3] = pass.wetCurve ? KivDabRasterizer::sample(*pass.wetCurve, c, 0.0f) : c;
            // The run goes out when full or at the row's end; x - inRun is its first pixel.
            if (inRun == kChunk - 1 || x == width - 1)
                Pixels<Out>::storeRun(to + std::ptrdiff_t(x - inRun) * Pixels<Out>::kBytes, run, inRun + 1);
        }
    }
}

template <int64_t In>
void finalizeInto(const KivDabRasterizer::Finalize& pass, const KivDabRasterizer::Target& input,
                  const KivDabRasterizer::Target& output, int width, int first, int end) {
    // Any other output format leaves the output untouched.
    if (output.format == KivPixelFormat::RGBAHalf)
        finalizeRows<In, KivPixelFormat::RGBAHalf>(pass, input, output, width, first, end);
    else if (output.format == KivPixelFormat::RGBA8)
        finalizeRows<In, KivPixelFormat::RGBA8>(pass, input, output, width, first, end);
}

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void finalizeAll(
    const KivDabRasterizer::Finalize& pass, const KivDabRasterizer::Target& input,
    const KivDabRasterizer::Target& output, int width, int first, int end) {
    if (input.format == KivPixelFormat::RGBAHalf)
        finalizeInto<KivPixelFormat::RGBAHalf>(pass, input, output, width, first, end);
    else if (input.format == KivPixelFormat::RGBA8)
        finalizeInto<KivPixelFormat::RGBA8>(pass, input, output, width, first, end);
}

}  // namespace

void KivDabRasterizer::finalize(const Finalize& pass, const Target& input, const Target& output, int first, int end) {
    if (!input.pixels || !output.pixels) return;
    const int width = std::min(input.width, output.width);
    first = std::max(first, 0);
    // Rows outside either target are dropped, so a caller's last band may overshoot.
    end = std::min({end, input.height, output.height});
    if (width <= 0 || first >= end) return;
    finalizeAll(pass, input, output, width, first, end);
}
