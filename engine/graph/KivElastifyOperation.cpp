/*
 * Deforms a source image by a displacement field, on the GPU or on the CPU. processingMode chooses
 * the road; setUniforms feeds the shader, while processCPU locks the field and the source in RAM
 * and shares the rows among cores through processCore. There, each output pixel looks up its
 * displacement and then samples the source at the displaced place.
 */
#include "engine/graph/KivElastifyOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivLinearSampler.h"
#include "engine/storage/KivSampler.h"
#include "engine/storage/KivSamplerClassForInterpolation.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivWriter.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kVectorsSize = QStringLiteral("vectorsSize");
const QString kElastifyScale = QStringLiteral("elastifyScale");
const QString kClampedEdges = QStringLiteral("clampedEdges");
const QString kInterpolation = QStringLiteral("interpolation");
const QString kHighestQuality = QStringLiteral("highestQuality");

// Below this many pixels a displacement is no displacement.
constexpr double kNoDisplacement = 0.001;

uint8_t roundedChannel(double value) {
    return static_cast<uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Keeps a storage readable in RAM for the length of a CPU pass.
class RAMReadLock {
public:
    explicit RAMReadLock(KivStorage2* storage) {
        // The storage is remembered only if the lock was taken here, so the destructor never
        // releases a lock held by someone else.
        if (storage && !storage->data8()) {
            storage->lockInRAMToRead();
            storage_ = storage;
        }
    }
    ~RAMReadLock() {
        if (storage_) storage_->unlock();
    }
    // A copy would unlock the same storage twice.
    RAMReadLock(const RAMReadLock&) = delete;
    RAMReadLock& operator=(const RAMReadLock&) = delete;

private:
    KivStorage2* storage_ = nullptr;
};

}  // namespace

// Puts the shared field functions where the program's text has the placeholder; a text without it
// comes back unchanged.
QString KivElastifyOperation::shaderProgram(const QString& name) {
    return KivOperationShaders::program(name).replace(QStringLiteral("_ELASTIFY_FUNCTIONS_"),
                                                      KivShaderSource::text(QStringLiteral("elastifyFunctions")));
}

void KivElastifyOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    for (const QString& name : {kElastifyScale, kVectorsSize, kClampedEdges, kInterpolation}) addUniform(name);
    setGPUProgramWithFragmentShader(shaderProgram(QStringLiteral("elastify.frag")));
}

bool KivElastifyOperation::highestQuality() const {
    // The parameter is optional: asking for its presence first makes a missing one count as false.
    return hasParameter(kHighestQuality) && parameter(kHighestQuality).boolValue();
}

int KivElastifyOperation::processingMode() const {
    // Highest quality turns allowGPUProcessing off, so it takes the CPU road even where a GPU is
    // available.
    return isGPUProcessingAvailable() && allowGPUProcessing() ? KivProcessingModeGPU : KivProcessingModeCPU;
}

void KivElastifyOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformFloat(parameter(kElastifyScale).floatValue(), kElastifyScale);
    setUniformSize(parameter(kVectorsSize).sizeValue(), kVectorsSize);
    setUniformInt(parameter(kClampedEdges).boolValue() ? 1 : 0, kClampedEdges);
    // Every interpolation other than nearest reaches the shader as 1, smooth.
    setUniformInt(parameter(kInterpolation).longLongValue() != KivInterpolationNearest ? 1 : 0, kInterpolation);
}

void KivElastifyOperation::processCPU() {
    // processCore dereferences all three storages unchecked, so a missing one ends the work here
    // with the output untouched.
    if (!outputStorage() || !outputStorage()->data8() || !auxStorage() || !auxStorage2()) return;
    // Both locks last until this method returns, after processOnCores has waited for the cores, so
    // the pixels stay readable throughout.
    const RAMReadLock field(auxStorage().get());
    const RAMReadLock source(auxStorage2().get());
    processOnCores(KivStorageManager::sharedInstance().cpuCores());
}

void KivElastifyOperation::processCore(int core, int cores) {
    KivStorage2& output = *outputStorage();
    KivStorage2& fieldStorage = *auxStorage();
    KivStorage2& sourceStorage = *auxStorage2();
    // Writer and samplers are created per call, so cores share none of them.
    const auto writer = KivWriter::initWithStorage(output);
    const int64_t interpolation = parameter(kInterpolation).longLongValue();
    const auto sampler = KivSamplerClassForInterpolation(interpolation).initWithStorage(sourceStorage);
    const auto field = KivLinearSampler::initWithStorage(fieldStorage);
    if (!writer || !sampler || !field) return;
    sampler->setEdgeMode(parameter(kClampedEdges).boolValue() ? KivSampler::EdgeModeClamp
                                                                : KivSampler::EdgeModeTransparent);
    // Places beyond the grid take the vector at its border, whichever edge mode the source uses.
    field->setEdgeMode(KivSampler::EdgeModeClamp);

    const double sw = sourceStorage.width();
    const double sh = sourceStorage.height();
    const double gw = fieldStorage.width();
    // The buffer is twice as high as the grid: 64 × 128 stored numbers hold a 64 × 64 grid.
    const double gh = fieldStorage.height() / 2;
    const CGRect untrimmed = output.untrimmedRectInPixels();
    // The trimmed rectangle moved into the output's own pixel coordinates, which start at the
    // untrimmed origin.
    const CGRect trimmed = CGRectOffset(output.rectInPixels(), -untrimmed.origin.x, -untrimmed.origin.y);
    const CGPoint sourceOrigin = sourceStorage.rectInPixels().origin;
    // Leads from an output column to the pixel centre in the source: with the output at 10 and the
    // source at 4, column 0 lies at 6.5.
    const double ox = untrimmed.origin.x - sourceOrigin.x + 0.5;
    const double oy = untrimmed.origin.y - sourceOrigin.y + 0.5;
    const bool smooth = interpolation != KivInterpolationNearest;
    // The displacement in source pixels at a place in source pixels.
    const auto displacementAt = [&](double x, double y) {
        // Scales the place to the grid and the vector back to pixels. For a source 1000 wide and a
        // grid 50 wide, x = 500 reads grid position 25, and a vector of 0.02 there means 20
        // pixels.
        const CGPoint v = field->samplePointAtX(gw * x / sw, gh * y / sh);
        return CGPointMake(sw * v.x, sh * v.y);
    };
    const int width = output.width();
    forEachRowOfCore(core, cores, output.height(), [&](int y) {
        const bool rowInside = y >= CGRectGetMinY(trimmed) && y < CGRectGetMaxY(trimmed);
        for (int x = 0; x < width; ++x) {
            // Pixels outside the trimmed rectangle are written as transparent, so every pixel of
            // the row gets a value.
            if (!rowInside || x < CGRectGetMinX(trimmed) || x >= CGRectGetMaxX(trimmed)) {
                writer->storePixel(KivPixelRGBA8{}, x, y);
                continue;
            }
            const double px = ox + x;
            const double py = oy + y;
            const CGPoint d = displacementAt(px, py);
            if (std::abs(d.x) < kNoDisplacement && std::abs(d.y) < kNoDisplacement) {
                // The sample at a pixel centre is that pixel, read as it is so that
                // an undisplaced pixel keeps its exact bytes.
                writer->storePixel(sampler->getPixelAtX(int32_t(std::floor(px)), int32_t(std::floor(py))), x, y);
                continue;
            }
            // Nearest takes a single sample, as averaging would create colours the source does not
            // have.
            if (!smooth) {
                writer->storePixel(sampler->sampleAtX(px + d.x, py + d.y), x, y);
                continue;
            }
            // 2 × 2 supersampling of the displacement, colours weighted by alpha.
            double a = 0.0, r = 0.0, g = 0.0, b = 0.0;
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    // The displacement is read a quarter pixel to either side of the centre: for
                    // 6.5, at 6.25 and 6.75.
                    const CGPoint ds = displacementAt(px - 0.5 + (sx + 0.5) / 2.0, py - 0.5 + (sy + 0.5) / 2.0);
                    const KivPixelRGBA8 s = sampler->sampleAtX(px + ds.x, py + ds.y);
                    const double alpha = s.a / 255.0;
                    a += alpha;
                    r += alpha * (s.r / 255.0);
                    g += alpha * (s.g / 255.0);
                    b += alpha * (s.b / 255.0);
                }
            }
            // The colour sums are divided by the summed alpha, the alpha by the four samples. Two
            // opaque red and two transparent samples give a = 2 and r = 2, hence red 255 at alpha
            // 127.5, rounded to 128, with no darkening from the transparent ones. If a is 0 the
            // division is skipped and the pixel stays transparent.
            KivPixelRGBA8 pixel{};
            if (a > 0.0)
                pixel = {roundedChannel(255.0 * r / a), roundedChannel(255.0 * g / a), roundedChannel(255.0 * b / a),
                         roundedChannel(255.0 * a / 4.0)};
            writer->storePixel(pixel, x, y);
        }
    });
}
