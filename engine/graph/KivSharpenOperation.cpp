/*
 * Sharpens by a 3 × 3 kernel, either through a shader or through an equivalent loop on the CPU.
 * processGPU chooses: the loop runs where pixel loops belong on the CPU and the runner accepts the
 * operation, otherwise the shader draws. Both paths take the clamped value from strength(), the
 * shader as a uniform and the loop through passStrength_, which has to be set before processCore
 * runs. The rectangle methods widen areas by the one pixel that the kernel reaches.
 */
#include "engine/graph/KivSharpenOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelLoops.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>

void KivSharpenOperation::init() {
    KivOperation2::init();
    addUniform(QStringLiteral("texelStep"));
    addUniform(KivParameterKey::strength);
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("sharpen.frag")));
}

// The kernel is symmetric: an input pixel influences the outputs one pixel around it, just as an
// output reads one pixel around itself, so both directions share one rule.
CGRect KivSharpenOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivSharpenOperation::sourceRectFromRect(CGRect rect, int) const { return CGRectInset(rect, -1, -1); }

CGRect KivSharpenOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivSharpenOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

int KivSharpenOperation::processingMode() const { return KivProcessingModeGPU; }

void KivSharpenOperation::setUniforms() {
    KivOperation2::setUniforms();
    const double width = parameter(KivParameterKey::textureWidth).doubleValue();
    const double height = parameter(KivParameterKey::textureHeight).doubleValue();
    // The distance between neighbouring pixels in texture coordinates, 1/200 for a width of 200. A
    // size of zero gives a step of 0 instead of a division by zero.
    setUniformPoint(CGPointMake(width > 0 ? 1.0 / width : 0.0, height > 0 ? 1.0 / height : 0.0),
                    QStringLiteral("texelStep"));
    setUniformFloat(strength(), KivParameterKey::strength);
}

float KivSharpenOperation::strength() const {
    // Strength 1 would make the centre weight infinite.
    return static_cast<float>(std::clamp(parameter(KivParameterKey::strength).doubleValue(), 0.0, 0.99));
}

// --- The program's work on the CPU ---------------------------------------------------------

void KivSharpenOperation::processGPU() {
    if (pixelLoopsOnTheCPU() && runOnTheCPU()) return;
    KivOperation2::processGPU();
}

bool KivSharpenOperation::runOnTheCPU() {
    return KivPixelLoops::runTexelForTexel(*this, [this] {
        // Stored once for the pass, so that processCore need not look up the parameter for its
        // rows.
        passStrength_ = strength();
        return true;
    });
}

// Handles one core's share of the rows. Rows and columns outside the clip span keep what the
// output held.
void KivSharpenOperation::processCore(int core, int cores) {
    const KivStorage2& input = *inputStorage1();
    KivStorage2& output = *outputStorage();
    const int width = output.width(), height = output.height();
    if (width <= 0 || height <= 0) return;
    // For strength 0.5 the centre weighs 2 and each neighbour -0.125. A centre of 100 among eight
    // opaque neighbours of 60 gives 200 - 0.125 · 480 = 140, so the difference grows.
    const float wc = 1.0f / (1.0f - passStrength_);
    const float wn = (1.0f - wc) / 8.0f;
    const PixelSpan span = drawClipPixels(width, height);
    forEachRowOfCore(core, cores, height, [&](int y) {
        if (y < span.firstY || y >= span.endY) return;
        // The texture's edge pixels repeat beyond it.
        const uint8_t* rows[3];
        // On row 0 the row above is row 0 again, and on the last row the row below is the last
        // one, so no read leaves the buffer.
        for (int r = 0; r < 3; ++r)
            rows[r] = input.data8() + std::ptrdiff_t(std::clamp(y + r - 1, 0, height - 1)) * input.bytesPerRow();
        uint8_t* to = output.data8() + std::ptrdiff_t(y) * output.bytesPerRow();
        for (int x = span.firstX; x < span.endX; ++x) {
            // Byte offsets of the left, own and right column, held inside the row in the same way
            // as the rows above.
            const int columns[3] = {std::max(x - 1, 0) * 4, x * 4, std::min(x + 1, width - 1) * 4};
            const uint8_t* centre = rows[1] + columns[1];
            // Each neighbour's colour pulled towards the centre's by its transparency.
            float sum[3] = {0, 0, 0};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    if (r == 1 && c == 1) continue;
                    const uint8_t* n = rows[r] + columns[c];
                    const float a = float(n[3]) / 255.0f;
                    // A neighbour of 60 beside a centre of 100 counts as 60 when opaque, as 100
                    // when fully transparent and as about 80 at half alpha. The difference is
                    // taken in int because it can be negative.
                    for (int k = 0; k < 3; ++k) sum[k] += float(centre[k]) + float(int(n[k]) - int(centre[k])) * a;
                }
            for (int k = 0; k < 3; ++k) {
                const float v = (wc * float(centre[k]) + wn * sum[k]) / 255.0f;
                // Sharpening can go below 0 or above 1, so the value is clamped before the byte is
                // rounded; a plain cast would not hold such values.
                to[x * 4 + k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
            to[x * 4 + 3] = centre[3];
        }
    });
}
