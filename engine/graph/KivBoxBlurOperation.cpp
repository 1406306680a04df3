#include "engine/graph/KivBoxBlurOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelLoops.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The shares of a CPU pass each core is given.
constexpr int kBoxSharesPerCore = 4;

}  // namespace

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
    pass.loops = KivBoxBlurLoops(levelRadius());
    // Small shares, taken as threads come free: a thread the system holds
    // back holds up no more than its share.
    KivPixelLoops::runStages(*this, stage_, false, kBoxSharesPerCore);
    return true;
}

void KivBoxBlurOperation::processCore(int core, int cores) {
    const Pass& pass = pass_;
    const PixelSpan& span = pass.span;
    const int columns = span.endX - span.firstX, rows = span.endY - span.firstY;
    if (columns <= 0 || rows <= 0) return;
    const int parts = cores < 1 ? 1 : cores;
    const int part = cores < 1 ? 0 : core;
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    KivBoxBlurLoops::Scratch scratch;
    if (!pass.alongY) {
        // Rows are independent: a band of them a share.
        const int first = span.firstY + int(std::int64_t(rows) * part / parts);
        const int last = span.firstY + int(std::int64_t(rows) * (part + 1) / parts);
        for (int y = first; y < last; ++y)
            pass.loops.blurRow(input->data8() + std::ptrdiff_t(y) * input->bytesPerRow(), pass.width, span.firstX,
                               span.endX, output->data8() + std::ptrdiff_t(y) * output->bytesPerRow() + span.firstX * 4,
                               scratch);
        return;
    }
    // Down the columns a window slides over a band of rows, having first
    // summed the 2k − 1 rows around the band's first: bands tall enough for
    // that to cost little beside them, and the columns cut into strips of at
    // least 64 pixels for the remaining shares.
    const int k = pass.loops.reach();
    const int bands = std::clamp(rows / std::max(8 * k, 64), 1, parts);
    const int strips = std::clamp(std::min(parts / bands, columns / 64), 1, parts);
    if (part >= bands * strips) return;
    const int band = part / strips, strip = part % strips;
    const int firstY = span.firstY + int(std::int64_t(rows) * band / bands);
    const int endY = span.firstY + int(std::int64_t(rows) * (band + 1) / bands);
    const int firstX = span.firstX + int(std::int64_t(columns) * strip / strips);
    const int endX = span.firstX + int(std::int64_t(columns) * (strip + 1) / strips);
    pass.loops.blurColumns(input->data8(), input->bytesPerRow(), pass.height, firstX, endX, firstY, endY,
                           output->data8(), output->bytesPerRow(), scratch);
}
