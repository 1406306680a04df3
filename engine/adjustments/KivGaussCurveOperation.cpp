/*
 * Runs a phase of a Gaussian-blurring operation either through its program or as loops over RAM
 * pixels. processGPU is the entry for both: it tries the loops first and falls back to the program
 * when they decline. For the loops, runPhaseOnTheCPU locks the storages, fills pass_ and the row
 * range and starts the workers; processCore then sums rows and finishRow turns them into bytes.
 * The workers read that shared state, so it must be complete before they start.
 */
#include "engine/adjustments/KivGaussCurveOperation.h"

#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelLoops.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

const QString kCurveLength = QStringLiteral("curveLength");
const QString kCurveSum = QStringLiteral("curveSum");

// The shares of a CPU pass each core is given.
constexpr int kSharesPerCore = 4;

}  // namespace

int KivGaussCurveOperation::edgeMode() const { return parameter(QStringLiteral("edgeMode")).intValue(); }

// CPU mode is reported as GPU because processGPU chooses between the loops and the program itself.
int KivGaussCurveOperation::processingMode() const {
    const int mode = KivOperation2::processingMode();
    return mode == KivProcessingModeCPU ? KivProcessingModeGPU : mode;
}

double KivGaussCurveOperation::blurRadius() const { return parameter(blurRadiusKey()).doubleValue(); }

float KivGaussCurveOperation::levelScaledRadius() const {
    return static_cast<float>(value(blurRadius(), std::max(mipmapLevelOfInputStorage(), 1)));
}

const std::shared_ptr<KivStorage2>& KivGaussCurveOperation::gaussCurveStorage() {
    return curve_.storageForRadius(levelScaledRadius());
}

int KivGaussCurveOperation::curveReach(int inLevel) const {
    const float radius = static_cast<float>(value(blurRadius(), std::max(inLevel, 1)));
    // The first weight is the centre, so 6 weights reach 5 texels. The size becomes an int before
    // the subtraction, so an empty curve gives -1, raised to 0, rather than a huge unsigned
    // number.
    return std::max(int(KivGaussianBlurOperation::gaussianCurveWeights(radius, nullptr).size()) - 1, 0);
}

std::optional<CGRect> KivGaussCurveOperation::phaseInputClip(int phase, CGRect clip, int inLevel) const {
    if (phase != 1 && phase != 2) return std::nullopt;
    const double reach = curveReach(inLevel);
    // With a reach of 5, a clip over x 10 to 20 needs x 5 to 25 in phase 1 and keeps its rows;
    // phase 2 widens the rows instead.
    return phase == 1 ? CGRectInset(clip, -reach, 0) : CGRectInset(clip, 0, -reach);
}

// attachTo stores both values as parameters, so they match the current radius only after it has
// run.
void KivGaussCurveOperation::setCurveUniforms() {
    setUniformInt(parameter(kCurveLength).intValue(), kCurveLength);
    setUniformFloat(parameter(kCurveSum).floatValue(), kCurveSum);
}

void KivGaussCurveOperation::processGPU() {
    // The loops decline before they write an output pixel, so the program can still draw the
    // phase.
    if (pixelLoopsOnTheCPU() && runPhaseOnTheCPU()) return;
    if (!curve_.attachTo(*this, levelScaledRadius())) return;
    KivOperation2::processGPU();
    setAuxStorage(nullptr);
}

// --- The phases on the CPU --------------------------------------------------------------------------

bool KivGaussCurveOperation::blursInPhase(int phase, float) const { return phase == 1 || phase == 2; }

bool KivGaussCurveOperation::runPhaseOnTheCPU() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    const int phase = parameter(KivParameterKey::phase).intValue();
    if (!KivPixelLoops::holdsBytes(input) || !KivPixelLoops::holdsBytes(output)) return false;
    const StoragePtr original = readsOriginalInPhase(phase) ? inputStorage2() : nullptr;
    if (readsOriginalInPhase(phase) && !KivPixelLoops::holdsBytes(original)) return false;
    const int width = std::min(input->width(), output->width());
    const int height = std::min(input->height(), output->height());
    if (original && (original->width() < width || original->height() < height)) return false;
    const PixelSpan span = drawClipPixels(width, height);
    const bool clipped = span.firstX > 0 || span.firstY > 0 || span.endX < width || span.endY < height;
    // Only a phase that replaces the whole output may drop its old pixels. Where the output is
    // also an input, those pixels are still to be read.
    const bool everyPixel = !clipped && width == output->width() && height == output->height() && output != input &&
                            output != original;
    // An input read again as the original in a later phase is read back from
    // its texture once, and kept in RAM for that phase.
    if (phase == 1 && processingPhases() > 1 && needsOriginalStorageInAllPhases() && input->texture() != KivStorage2::kNoGLName)
        (void)input->keepInRAM();
    // An output written whole stays in RAM, neither cleared first nor uploaded
    // after, for the next phase or whoever takes the result to read there.
    // Around a clip its pixels are kept.
    if (everyPixel)
        (void)output->keepInRAMForOverwrite();
    else if (clipped)
        (void)output->keepInRAM();
    // The graph hands them over locked; a caller of its own may not.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(
        *output, everyPixel ? KivStorage2Lock::Access::Overwrite : KivStorage2Lock::Access::Write);
    // The lock exists only with an original, yet must last until the loops finish, as pass_ keeps
    // raw pointers into the locked pixels.
    std::optional<KivStorage2Lock> originalLock;
    if (original) originalLock.emplace(KivStorage2Lock::unlessLocked(*original, KivStorage2Lock::Access::Read));
    if (!input->data8() || !output->data8() || (original && !original->data8())) return false;

    const float radius = levelScaledRadius();
    // The initial loopsRadius_ of -1 makes the first phase build the weights. Later phases of the
    // same radius rely on pass_.curveSum keeping its value.
    if (radius != loopsRadius_) {
        float sum = 0.0f;
        const auto weights = KivGaussianBlurOperation::gaussianCurveWeights(radius, &sum);
        loops_.setCurve(weights, sum);
        pass_.curveSum = sum;
        loopsRadius_ = radius;
    }
    pass_.phase = phase;
    pass_.width = width;
    pass_.height = height;
    pass_.firstX = span.firstX;
    pass_.endX = span.endX;
    firstY_ = span.firstY;
    endY_ = span.endY;
    pass_.input = input->data8();
    pass_.inputBytesPerRow = input->bytesPerRow();
    pass_.original = original ? original->data8() : nullptr;
    pass_.originalBytesPerRow = original ? original->bytesPerRow() : 0;
    pass_.output = output->data8();
    pass_.outputBytesPerRow = output->bytesPerRow();
    // Asked after the sum is set, since a subclass may decide by it.
    blurring_ = blursInPhase(phase, pass_.curveSum);
    loops_.begin(pass_.input, pass_.inputBytesPerRow, width, height, phase == 2);

    // Rows do not depend on which share finishes them: small shares, taken as threads come free.
    KivPixelLoops::runStages(*this, stage_, blurring_ && loops_.needsPreparing(), kSharesPerCore);
    return true;
}

void KivGaussCurveOperation::processCore(int core, int cores) {
    if (stage_ == 0) {
        loops_.prepareRows(core, cores);
        return;
    }
    const std::size_t floats = std::size_t(pass_.endX - pass_.firstX) * 4;
    if (blurring_ && loops_.needsPreparing()) {
        // Down the columns a band at a time.
        std::vector<float> band(floats * KivGaussianPassLoops::kBandRows);
        // The band holds its rows packed from 0, so row 7 of a band starting at 4 begins at 3 *
        // floats.
        KivGaussianPassLoops::forEachBandOfCore(core, cores, endY_ - firstY_, [&](int first, int end) {
            loops_.sumRowsAlongY(firstY_ + first, firstY_ + end, band.data(), pass_.firstX, pass_.endX);
            for (int row = first; row < end; ++row)
                finishRow(pass_, firstY_ + row, band.data() + std::size_t(row - first) * floats);
        });
        return;
    }
    // Stays empty when nothing is blurred, and finishRow then gets null. Both buffers belong to
    // one share and are reused for its rows, so threads do not write into each other's sums.
    std::vector<float> sums(blurring_ ? floats : 0);
    std::vector<float> scratch;
    KivGaussianPassLoops::forBandsOfCore(core, cores, endY_ - firstY_, [&](int row) {
        const int y = firstY_ + row;
        if (blurring_) loops_.sumRow(y, sums.data(), scratch, pass_.firstX, pass_.endX);
        finishRow(pass_, y, blurring_ ? sums.data() : nullptr);
    });
}

// The output pointer is moved to firstX, but sums already start there: with firstX 10 and endX 14,
// writing begins 40 bytes into the row and covers 16 bytes, from sums[0] on.
void KivGaussCurveOperation::finishRow(const RowPass& pass, int y, const float* sums) const {
    uint8_t* to = pass.output + std::ptrdiff_t(y) * pass.outputBytesPerRow + std::ptrdiff_t(pass.firstX) * 4;
    const int width = pass.endX - pass.firstX;
    if (!sums) {
        // memmove allows for input and output being the same storage, where the two ranges
        // overlap.
        std::memmove(to, pass.input + std::ptrdiff_t(y) * pass.inputBytesPerRow + std::ptrdiff_t(pass.firstX) * 4,
                     std::size_t(width) * 4);
        return;
    }
    KivGaussianPassLoops::straightBytesRow(sums, to, width);
}
