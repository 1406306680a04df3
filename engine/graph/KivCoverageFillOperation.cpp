/*
 * Lays a computed colour over an input, either with a fragment program or with loops over RAM
 * pixels. processGPU tries the loops first when they are chosen or there is no input, and draws
 * with the program if they decline; processCPU has only the loops. runOnTheCPU checks the
 * storages, locks them, calls preparePass once and spreads processCore over the cores, where
 * fillAt supplies each pixel's fill and composite mixes it in.
 */
#include "engine/graph/KivCoverageFillOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <optional>

void KivCoverageFillOperation::initWithProgram(const QString& fragmentShader, std::initializer_list<QString> uniforms) {
    addTextureUniforms();
    for (const QString& name : uniforms) addUniform(name);
    QString text = KivOperationShaders::program(fragmentShader);
    // The marker must be replaced before the text is handed over, as the program calls the
    // functions that take its place.
    text.replace(QStringLiteral("_COVERAGE_FILL_FUNCTIONS_"), KivShaderSource::text(QStringLiteral("coverageFillFunctions")));
    setGPUProgramWithFragmentShader(text);
}

int KivCoverageFillOperation::processingMode() const {
    // Never passed through for an empty input: the pattern is drawn there too.
    return isGPUProcessingAvailable() && allowGPUProcessing() ? KivProcessingModeGPU : KivProcessingModeCPU;
}

void KivCoverageFillOperation::processGPU() {
    // Without an input there is no texture to read: the loops take it as transparent.
    if ((pixelLoopsOnTheCPU() || !inputStorage1()) && runOnTheCPU()) return;
    KivOperation2::processGPU();
}

void KivCoverageFillOperation::processCPU() { (void)runOnTheCPU(); }

// Each return of false comes before the first pixel is written, so processGPU can still draw the
// whole pass.
bool KivCoverageFillOperation::runOnTheCPU() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    if (!output || output->halfPacked() || output->format() != KivPixelFormat::RGBA8) return false;
    if (input && (input->halfPacked() || input->format() != KivPixelFormat::RGBA8)) return false;
    // An optional keeps the read lock alive until the loops are done, yet allows for no input at
    // all.
    std::optional<KivStorage2Lock> inputLock;
    if (input) inputLock.emplace(KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read));
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if ((input && !input->data8()) || !output->data8()) return false;
    // Must come before processOnCores, since fillAt relies on what it reads.
    preparePass();
    const int cores =
        std::max({KivStorageManager::sharedInstance().cpuCores(), static_cast<int>(dispatchWorkerCount()), 1});
    processOnCores(cores);
    output->setPlainColor(std::nullopt);
    return true;
}

void KivCoverageFillOperation::composite(const Fill& fill, const uint8_t* in, uint8_t* out) {
    // Written as a negation so that a NaN coverage also copies the pixel. Past this point alpha is
    // above 0, which keeps the divisor mixed above 0 too.
    if (!(fill.alpha > 0.0)) {
        std::copy(in, in + 4, out);
        return;
    }
    const double alpha = std::min(fill.alpha, 1.0);
    const double a = in[3] / 255.0;
    // Over a transparent pixel (a = 0) with alpha 0.5, mixed is 0.5, each channel becomes 0.5 * k
    // / 0.5 = k, and the stored alpha is 0.5 * 255 + 0.5 = 128.
    const double mixed = a + (1.0 - a) * alpha;
    const double k[3] = {fill.red, fill.green, fill.blue};
    for (int c = 0; c < 3; ++c) {
        const double value = ((1.0 - alpha) * (in[c] / 255.0) * a + alpha * k[c]) / mixed;
        out[c] = uint8_t(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
    }
    out[3] = uint8_t(std::clamp(mixed * 255.0 + 0.5, 0.0, 255.0));
}

void KivCoverageFillOperation::processCore(int core, int cores) {
    const KivStorage2* input = inputStorage1().get();
    KivStorage2& output = *outputStorage();
    const CGRect out = output.untrimmedRectInDocumentSpace();
    const int width = output.width(), height = output.height();
    if (width <= 0 || height <= 0 || !(out.size.width > 0) || !(out.size.height > 0)) return;
    // Document units per output pixel; the input's scales below are the reverse, input pixels per
    // document unit, so the two storages may differ in resolution.
    const double stepX = out.size.width / width, stepY = out.size.height / height;
    // The input pixel under each output pixel, nothing outside the input.
    CGRect in = CGRectNull;
    double inScaleX = 0, inScaleY = 0;
    if (input && input->width() > 0 && input->height() > 0) {
        // A buffer assembled for the operation may carry only its trimmed rectangle.
        in = input->untrimmedRectInDocumentSpace();
        if (CGRectIsEmpty(in)) in = input->rectInDocumentSpace();
        if (CGRectIsEmpty(in)) in = CGRectNull;
        if (!CGRectIsNull(in)) {
            inScaleX = input->width() / in.size.width;
            inScaleY = input->height() / in.size.height;
        }
    }
    static constexpr uint8_t kClear[4] = {0, 0, 0, 0};
    const auto texel = [&](double x, double y) -> const uint8_t* {
        if (CGRectIsNull(in)) return kClear;
        // Floor rather than a bare cast: a place at -0.3 gives -1 and reads as clear, where
        // truncation would give 0 and smear the edge pixel outwards.
        const double qx = std::floor((x - in.origin.x) * inScaleX), qy = std::floor((y - in.origin.y) * inScaleY);
        if (!(qx >= 0 && qy >= 0 && qx < input->width() && qy < input->height())) return kClear;
        return input->data8() + std::ptrdiff_t(qy) * input->bytesPerRow() + std::ptrdiff_t(qx) * 4;
    };
    const PixelSpan span = drawClipPixels(width, height);
    forEachRowOfCore(core, cores, height, [&](int y) {
        // Rows and columns outside the draw's clip keep their pixels.
        if (y < span.firstY || y >= span.endY) return;
        uint8_t* to = output.data8() + std::ptrdiff_t(y) * output.bytesPerRow() + std::ptrdiff_t(span.firstX) * 4;
        const double py = out.origin.y + (y + 0.5) * stepY;
        for (int x = span.firstX; x < span.endX; ++x, to += 4) {
            const double px = out.origin.x + (x + 0.5) * stepX;
            composite(fillAt(px, py), texel(px, py), to);
        }
    });
}
