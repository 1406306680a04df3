/*
 * Turns the distance from a shape's alpha edge into a soft or hard band of alpha. processGPU draws
 * the program where pixel loops are not wanted; otherwise runOnTheCPU measures the field and
 * processCore applies the falloff row by row, and if the loops cannot run, both program phases are
 * drawn one after the other. Radius, hardness, inversion and position are read alike for the
 * uniforms and for the loops, so a change to one path has to be made in the other.
 */
#include "engine/graph/KivDistanceOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivPixelLoops.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kHardness = QStringLiteral("hardness");
const QString kPosition = QStringLiteral("position");
const QString kInvertOutput = QStringLiteral("invertOutput");
const QString kSmoothness = QStringLiteral("smoothness");

}  // namespace

// Pastes the shared distance functions in place of their marker, so the programs that search for
// distances use one and the same text.
QString KivDistanceOperation::programWithDistanceFunctions(const QString& name) {
    QString text = KivOperationShaders::program(name);
    text.replace(QStringLiteral("_DISTANCE_FUNCTIONS_"), KivShaderSource::text(QStringLiteral("distanceFunctions")));
    return text;
}

void KivDistanceOperation::init() {
    KivOperation2::init();
    for (const QString& name : {KivParameterKey::radius, kSmoothness, kInvertOutput, KivParameterKey::phase, kPosition,
                                KivParameterKey::textureWidth, KivParameterKey::textureHeight})
        addUniform(name);
    setGPUProgramWithFragmentShader(programWithDistanceFunctions(QStringLiteral("distance.frag")));
}

int KivDistanceOperation::integerRadius() const {
    return std::clamp(parameter(KivParameterKey::radius).intValue(), 0, kMaxRadius);
}

double KivDistanceOperation::levelRadius(int level) const {
    const int radius = integerRadius();
    const double scaled = value(radius, level);
    // Radii of 1 and 2 never shrink below their full size, so a thin band does not vanish at a
    // small level: a 2 scaled to 0.5 stays 2, while an 8 scaled to 2 becomes 2.
    return radius > 2 ? scaled : std::max(double(radius), scaled);
}

double KivDistanceOperation::reachInPixels(int level) const {
    // Both phases search r + 1 pixels along one axis each; the edge codes of a
    // centred band read one pixel further.
    return std::ceil(levelRadius(level)) + 2.0;
}

CGRect KivDistanceOperation::sourceRectFromRect(CGRect rect, int inLevel) const {
    // From pixels of the level to document space: a level radius of 2 reaches 4 pixels, which at
    // level 3 is a margin of 4 · 4 = 16.
    const double margin = reachInPixels(inLevel) * std::pow(2.0, std::max(inLevel, 1) - 1);
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivDistanceOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivDistanceOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivDistanceOperation::processingMode() const {
    // A transparent input still has an answer: alpha 0, or 1 when inverted.
    return inputStorage1() ? KivProcessingModeGPU : KivProcessingModeClear;
}

int KivDistanceOperation::position() const {
    const int position = parameter(kPosition).intValue();
    return position == 2 || position == 3 ? position : 1;
}

void KivDistanceOperation::setUniforms() {
    KivOperation2::setUniforms();
    setUniformFloat(static_cast<float>(levelRadius(mipmapLevelOfInputStorage())), KivParameterKey::radius);
    // Full hardness gives smoothness 0, a band without falloff; hardness 0 gives 1, a falloff over
    // the whole reach.
    setUniformFloat(1.0f - std::clamp(parameter(kHardness).floatValue(), 0.0f, 1.0f), kSmoothness);
    setUniformInt(parameter(kInvertOutput).intValue() == 1 ? 1 : 0, kInvertOutput);
    setUniformInt(parameter(KivParameterKey::phase).intValue(), KivParameterKey::phase);
    setUniformInt(position(), kPosition);
    setUniformInt(parameter(KivParameterKey::textureWidth).intValue(), KivParameterKey::textureWidth);
    setUniformInt(parameter(KivParameterKey::textureHeight).intValue(), KivParameterKey::textureHeight);
}

// --- The work on the CPU ---------------------------------------------------------------------

void KivDistanceOperation::processGPU() {
    if (!pixelLoopsOnTheCPU()) {
        KivOperation2::processGPU();
    } else if (!runOnTheCPU()) {
        drawFirstTwoPhasesInTurn(*this);
    }
}

bool KivDistanceOperation::runOnTheCPU() {
    return KivPixelLoops::runTexelForTexel(*this, [this] {
        const KivStorage2& input = *inputStorage1();
        const double radius = levelRadius(mipmapLevelOfInputStorage());
        // A centred band lies on both sides of the edge, so each side gets half the radius: 10
        // gives a reach of 6 there and 11 otherwise. processCore reads the reach, smoothness and
        // inversion set here together with the field, so they must belong to the same measurement.
        reach_ = static_cast<float>((position() == 3 ? radius * 0.5 : radius) + 1.0);
        smoothness_ = 1.0f - std::clamp(parameter(kHardness).floatValue(), 0.0f, 1.0f);
        invert_ = parameter(kInvertOutput).intValue() == 1;
        field_.measureColumns(input.data8(), input.bytesPerRow(), input.width(), input.height(), position(),
                              static_cast<int>(std::floor(reach_)));
        return true;
    });
}

void KivDistanceOperation::processCore(int core, int cores) {
    KivStorage2& output = *outputStorage();
    const int width = field_.width(), height = field_.height();
    const PixelSpan span = drawClipPixels(width, height);
    std::vector<float> distances(std::size_t(std::max(width, 0)));
    forEachRowOfCore(core, cores, height, [&](int y) {
        // Rows and columns outside the clip are skipped and keep what the output held.
        if (y < span.firstY || y >= span.endY) return;
        field_.rowDistances(y, distances.data());
        uint8_t* to = output.data8() + std::ptrdiff_t(y) * output.bytesPerRow();
        for (int x = span.firstX; x < span.endX; ++x) {
            // The programs' falloff: v = 1 − D / reach, harder above the
            // smoothness, anti-aliased over the last pixel.
            const float D = distances[std::size_t(x)];
            float v = 1.0f - D / reach_;
            // With a reach of 11 and D = 5.5, v is 0.5: smoothness 0.25 lifts it to 1, smoothness
            // 1 leaves it at 0.5. Smoothness 0 takes its own branch to avoid dividing by zero.
            if (v > smoothness_) v = 1.0f;
            else v = smoothness_ > 0.0f ? v / smoothness_ : 0.0f;
            const float f = reach_ - D;
            // Past the reach, kNone included, nothing is left. Within the last pixel v fades:
            // reach 11, D = 10.75 and smoothness 0 give 1 · 0.25, stored as 64.
            if (f < 0.0f) v = 0.0f;
            else if (f < 1.0f) v *= f;
            // Inverting comes after the fade, so pixels where nothing was found end up fully
            // opaque.
            if (invert_) v = 1.0f - v;
            uint8_t* p = to + std::ptrdiff_t(x) * 4;
            p[0] = p[1] = p[2] = 0;
            p[3] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    });
}

void KivDistanceOperation::drawFirstTwoPhasesInTurn(KivOperation2& operation) {
    const StoragePtr input = operation.inputStorage1();
    const StoragePtr output = operation.outputStorage();
    const CGRect inputRect = operation.inputRect();
    // The result of phase 1 needs a place of its own, since phase 2 reads it while writing the
    // output. It takes over the output's size, level and rectangles, so both phases cover the same
    // pixels.
    auto between = KivStorage2::initWithSize(output->size(), std::nullopt, KivPixelFormat::RGBA8);
    between->setLevel(output->level());
    between->setRectInDocumentSpace(output->rectInDocumentSpace());
    between->setUntrimmedRectInDocumentSpace(output->untrimmedRectInDocumentSpace());
    between->setTextureCoords(CGRectMake(0, 0, 1, 1));
    between->allocVRAM();
    operation.setParameter(1, KivParameterKey::phase);
    operation.setOutputStorage(between);
    // The qualified call goes straight to the base class's drawing. A virtual call would enter the
    // override that led here and start over.
    operation.KivOperation2::processGPU();
    operation.setParameter(2, KivParameterKey::phase);
    operation.setInputStorage1(between);
    // The intermediate storage covers the output's area, not the input's, so the input rectangle
    // has to change along with the input.
    operation.setInputRect(operation.outputRect());
    operation.setOutputStorage(output);
    operation.KivOperation2::processGPU();
    // Input, its rectangle and the phase go back to what the caller had, as callers come here for
    // phase 1. The intermediate is released last, once phase 2 has read it and the operation no
    // longer refers to it.
    operation.setInputStorage1(input);
    operation.setInputRect(inputRect);
    operation.setParameter(1, KivParameterKey::phase);
    between->cleanup();
}
