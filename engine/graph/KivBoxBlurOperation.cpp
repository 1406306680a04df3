#include "engine/graph/KivBoxBlurOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelLoops.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <bit>
#include <cmath>

void KivBoxBlurOperation::init() {
    KivOperation2::init();
    addUniform(KivParameterKey::radius);
    addUniform(QStringLiteral("texelStep"));
    QString text = KivOperationShaders::program(QStringLiteral("boxBlur.frag"));
    text.replace(QStringLiteral("_MAX_RADIUS_"), QString::number(kMaxRadius));
    setGPUProgramWithFragmentShader(text);
}

CGRect KivBoxBlurOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivBoxBlurOperation::sourceRectFromRect(CGRect rect, int) const {
    // The radius is in pixels of level 1, which are document units at every level.
    const double margin = std::ceil(std::clamp(parameter(KivParameterKey::radius).doubleValue(), 0.0, double(kMaxRadius)));
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivBoxBlurOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

std::optional<CGRect> KivBoxBlurOperation::phaseInputClip(int phase, CGRect clip, int inLevel) const {
    if (phase != 2) return std::nullopt;
    const double radius = value(parameter(KivParameterKey::radius).doubleValue(), std::max(inLevel, 1));
    const double reach = std::isfinite(radius) ? std::ceil(std::clamp(radius, 0.0, double(kMaxRadius))) : 0.0;
    return CGRectInset(clip, 0, -reach);
}

int KivBoxBlurOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

int KivBoxBlurOperation::processingMode() const { return KivProcessingModeGPU; }

double KivBoxBlurOperation::levelRadius() const {
    const double radius = value(parameter(KivParameterKey::radius).doubleValue(), mipmapLevelOfInputStorage());
    return std::isfinite(radius) ? std::clamp(radius, 0.0, double(kMaxRadius)) : 0.0;
}

void KivBoxBlurOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(static_cast<float>(levelRadius()), KivParameterKey::radius);
    const double width = parameter(KivParameterKey::textureWidth).doubleValue();
    const double height = parameter(KivParameterKey::textureHeight).doubleValue();
    const bool alongY = parameter(KivParameterKey::phase).intValue() == 2;
    CGPoint step = CGPointMake(0, 0);
    if (alongY && height > 0) step.y = 1.0 / height;
    if (!alongY && width > 0) step.x = 1.0 / width;
    setUniformPoint(step, QStringLiteral("texelStep"));
}

// --- The pass on the CPU --------------------------------------------------------------------------

namespace {

// The row loops below keep their bodies free of branches, each pixel's four
// values worked alike, so that the compiler vectorises them; they are built
// for the widest vectors the processor has and give the same values on each.

// A row of straight bytes premultiplied as floats.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void premultiplyPixels(
    const uint8_t* __restrict from, float* __restrict to, int count) {
    for (int x = 0; x < count; ++x) {
        const float alpha = float(from[x * 4 + 3]) / 255.0f;
        const float factor[4] = {alpha, alpha, alpha, 1.0f};
        for (int c = 0; c < 4; ++c) to[x * 4 + c] = float(from[x * 4 + c]) / 255.0f * factor[c];
    }
}

// Premultiplied window sums over the divider back to straight bytes; clear where there is no alpha.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void straightBytePixels(
    const double* __restrict sums, uint8_t* __restrict to, int count, double divider) {
    for (int x = 0; x < count; ++x) {
        const double* s = sums + x * 4;
        const double alpha = s[3] / divider;
        // Where there is no alpha the quotients' bits are dropped, and the
        // colour divided by 1 instead: one bit mask picks either.
        const uint64_t kept = 0u - uint64_t(alpha > 0.0);
        const double colourDivisor = std::bit_cast<double>((std::bit_cast<uint64_t>(alpha) & kept) |
                                                           (std::bit_cast<uint64_t>(1.0) & ~kept));
        const double divisor[4] = {colourDivisor, colourDivisor, colourDivisor, 1.0};
        for (int c = 0; c < 4; ++c) {
            const double v = std::bit_cast<double>(std::bit_cast<uint64_t>(s[c] / divider / divisor[c]) & kept);
            to[x * 4 + c] = uint8_t(int32_t((v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0) * 255.0 + 0.5));
        }
    }
}

// The window slid along a row (x from 0 to count): each output the window of
// full weights plus the outermost pair at k, then the window moved on.
// `centre` is the premultiplied row with k edge pixels repeated on both sides.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void slideAlongRow(
    const float* __restrict centre, double* __restrict sum, int count, int k, double outer) {
    double inside[4] = {0, 0, 0, 0};
    for (int i = -(k - 1); i <= k - 1; ++i)
        for (int c = 0; c < 4; ++c) inside[c] += centre[i * 4 + c];
    for (int x = 0; x < count; ++x) {
        const float* leaving = centre + (x - k) * 4;
        const float* entering = centre + (x + k) * 4;
        const float* dropped = centre + (x - (k - 1)) * 4;
        double* s = sum + x * 4;
        for (int c = 0; c < 4; ++c) {
            s[c] = inside[c] + outer * (double(leaving[c]) + double(entering[c]));
            inside[c] += double(entering[c]) - double(dropped[c]);
        }
    }
}

// sum = window + outer · (above + below), then window += entering − leaving.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void slideDownRow(
    double* __restrict window, double* __restrict sum, const float* above, const float* below,
    const float* entering, const float* leaving, std::size_t count, double outer) {
    for (std::size_t i = 0; i < count; ++i) {
        sum[i] = window[i] + outer * (double(above[i]) + double(below[i]));
        window[i] += double(entering[i]) - double(leaving[i]);
    }
}

// window += row.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void addRow(
    double* __restrict window, const float* __restrict row, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) window[i] += row[i];
}

}  // namespace

void KivBoxBlurOperation::processGPU() {
    if (pixelLoopsOnTheCPU() && runPassOnTheCPU()) return;
    KivOperation2::processGPU();
}

bool KivBoxBlurOperation::runPassOnTheCPU() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    if (!KivPixelLoops::holdsBytes(input) || !KivPixelLoops::holdsBytes(output)) return false;
    // The graph hands both over locked; a caller of its own may not.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!input->data8() || !output->data8()) return false;

    Pass& pass = pass_;
    pass.width = std::min(input->width(), output->width());
    pass.height = std::min(input->height(), output->height());
    pass.span = drawClipPixels(pass.width, pass.height);
    pass.alongY = parameter(KivParameterKey::phase).intValue() == 2;
    pass.radius = levelRadius();
    // A pass along x premultiplies each row as it sums it; one along y needs all rows first.
    const std::size_t floats =
        pass.alongY ? static_cast<std::size_t>(pass.width) * static_cast<std::size_t>(pass.height) * 4 : 0;
    if (floats > pass.capacity) {
        pass.premultiplied = std::make_unique_for_overwrite<float[]>(floats);
        pass.capacity = floats;
    }
    KivPixelLoops::runStages(*this, stage_, pass.alongY);
    return true;
}

void KivBoxBlurOperation::processCore(int core, int cores) {
    const Pass& pass = pass_;
    const int width = pass.width, height = pass.height;
    const PixelSpan& span = pass.span;
    const int columns = span.endX - span.firstX;
    if (columns <= 0 || span.endY <= span.firstY) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t first4 = static_cast<std::size_t>(span.firstX) * 4, count4 = static_cast<std::size_t>(columns) * 4;
    const double rho = pass.radius;
    const int k = static_cast<int>(std::ceil(rho));
    // Bands of whole rows of the clip, one per core, so that a column's window
    // slides down a band; the pass along y first premultiplies the rows it reads.
    const int parts = cores < 1 ? 1 : cores;
    const int part = cores < 1 ? 0 : core;
    const bool preparing = stage_ == 0;
    const int top = preparing ? std::max(span.firstY - k, 0) : span.firstY;
    const int bottom = preparing ? std::min(span.endY + k, height) : span.endY;
    const int first = top + static_cast<int>(static_cast<long long>(bottom - top) * part / parts);
    const int last = top + static_cast<int>(static_cast<long long>(bottom - top) * (part + 1) / parts);
    if (first >= last) return;
    const auto premultiplyRow = [&](int y, int x, int count, float* to) {
        const auto& input = inputStorage1();
        premultiplyPixels(input->data8() + static_cast<std::ptrdiff_t>(y) * input->bytesPerRow() + x * 4, to, count);
    };
    if (preparing) {
        for (int y = first; y < last; ++y)
            premultiplyRow(y, span.firstX, columns, pass_.premultiplied.get() + static_cast<std::size_t>(y) * row + first4);
        return;
    }

    // Each output pixel: the full weights over distances below k in a window
    // sum, the outermost pair at k weighted by what is left of the radius, all
    // over 2ρ + 1; taps beyond the input repeat its edge pixels.
    const double outer = k > 0 ? rho - (k - 1) : 0.0;
    const double divider = 2.0 * rho + 1.0;
    const auto& output = outputStorage();
    std::vector<double> window(count4);
    std::vector<double> sum(count4);
    const auto writeRow = [&](int y) {
        straightBytePixels(sum.data(), output->data8() + static_cast<std::ptrdiff_t>(y) * output->bytesPerRow() + first4,
                           columns, divider);
    };
    if (!pass.alongY) {
        // The row premultiplied with its edge pixels repeated k beyond both
        // ends, so that every tap is a plain offset; the window slides over
        // all four channels at once.
        const std::size_t margin = static_cast<std::size_t>(k) * 4;
        std::vector<float> padded(row + 2 * margin);
        float* centre = padded.data() + margin;
        for (int y = first; y < last; ++y) {
            premultiplyRow(y, 0, width, centre);
            for (std::size_t i = 0; i < margin; i += 4) {
                std::copy(centre, centre + 4, padded.begin() + static_cast<std::ptrdiff_t>(i));
                std::copy(centre + row - 4, centre + row, padded.begin() + static_cast<std::ptrdiff_t>(margin + row + i));
            }
            if (k == 0) {
                std::copy(centre + first4, centre + first4 + count4, sum.begin());
                writeRow(y);
                continue;
            }
            slideAlongRow(centre + first4, sum.data(), columns, k, outer);
            writeRow(y);
        }
        return;
    }
    const float* plane = pass.premultiplied.get() + first4;
    const auto line = [&](int y) { return plane + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * row; };
    std::fill(window.begin(), window.end(), 0.0);
    const int half = std::max(k - 1, 0);
    for (int j = -half; j <= half; ++j) addRow(window.data(), line(first + j), count4);
    for (int y = first; y < last; ++y) {
        if (k > 0) {
            slideDownRow(window.data(), sum.data(), line(y - k), line(y + k), line(y + k), line(y - (k - 1)), count4, outer);
        } else {
            std::copy(window.begin(), window.end(), sum.begin());
            const float* next = line(y + 1);
            for (std::size_t i = 0; i < count4; ++i) window[i] = next[i];
        }
        writeRow(y);
    }
}
