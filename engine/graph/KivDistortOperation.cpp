/*
 * Resampling runs backwards: the parameters hold a source-to-destination transform, and both the
 * shader and the CPU loops apply its inverse to output pixels to find where to read. The rectangle
 * methods take the parameters directly and need no earlier call, while the CPU loops depend on
 * fields that processCPU fills first. There the order is level transform, inverse, choice of loop,
 * then the rows split among the cores. The GPU inverts the document-coordinate transform, the CPU
 * the one rescaled to the input's level.
 */
#include "engine/graph/KivDistortOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/storage/KivInterpolation.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivSampler.h"
#include "engine/storage/KivSamplerClassForInterpolation.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivWriter.h"

#include <cmath>
#include <cstring>

namespace {

const QString kPerspectiveTransform = QStringLiteral("perspectiveTransform");
const QString kContentBounds = QStringLiteral("contentBounds");
const QString kInterpolation = QStringLiteral("interpolation");
const QString kHighestQuality = QStringLiteral("highestQuality");
const QString kMakeOpaque = QStringLiteral("makeOpaque");

// Row by row, in the same order as the values array in setUniforms: the two are paired by index
// and must change together.
const char* const kMatrixUniforms[9] = {"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"};

// The source place of a level-pixel centre, with the division rule of
// KivPerspectiveTransformApplyToPoint (no division where w is 0).
inline void mapPoint(const KivPerspectiveTransform& t, double x, double y, double& sx, double& sy) {
    // For an affine transform m20 and m21 are 0 and m22 is 1, so w is 1 and the division changes
    // nothing.
    const double w = t.m20 * x + t.m21 * y + t.m22;
    sx = t.m00 * x + t.m01 * y + t.m02;
    sy = t.m10 * x + t.m11 * y + t.m12;
    if (w != 0.0) {
        sx /= w;
        sy /= w;
    }
}

}  // namespace

void KivDistortOperation::init() {
    KivOperation2::init();
    addTextureUniforms();
    addUniform(QStringLiteral("interpolation"));
    for (const char* name : kMatrixUniforms) addUniform(QString::fromLatin1(name));
    setGPUProgramWithFragmentShader(KivOperationShaders::program(QStringLiteral("distort.frag")));
}

bool KivDistortOperation::highestQuality() const { return parameter(kHighestQuality).boolValue(); }

bool KivDistortOperation::allowGPUProcessing() const { return !highestQuality(); }

// --- Values and transforms ---------------------------------------------------------

void KivDistortOperation::updateValuesFromParametersForLevel(int level) {
    contentBounds_ = parameter(kContentBounds).rectValue();
    perspectiveTransform_ = parameter(kPerspectiveTransform).perspectiveTransformValue();
    interpolation_ = parameter(kInterpolation).longLongValue();
    // Without the parameter the field keeps its previous value, false at first; the other fields
    // are overwritten on every call.
    if (hasParameter(kMakeOpaque)) makeOpaque_ = parameter(kMakeOpaque).boolValue();
    updateMatrixForLevel(level);
}

// Four point pairs fix a perspective transform, so the level's version is rebuilt from where the
// unit square's corners land. Both the corners and the square's side are scaled by value, which
// makes source and destination level pixels alike. The corner order (0,0), (1,0), (0,1), (1,1) has
// to match the order in which the quad's corners are passed on.
KivPerspectiveTransform KivDistortOperation::transformForLevel(const KivPerspectiveTransform& transform, int level) {
    const CGPoint unit[4] = {CGPointMake(0, 0), CGPointMake(1, 0), CGPointMake(0, 1), CGPointMake(1, 1)};
    CGPoint corners[4];
    for (int i = 0; i < 4; ++i) {
        const CGPoint p = KivPerspectiveTransformApplyToPoint(transform, unit[i].x, unit[i].y);
        corners[i] = CGPointMake(value(p.x, level), value(p.y, level));
    }
    const double s = value(1.0, level);
    return KivPerspectiveTransformMakeRectToQuad(CGRectMake(0, 0, s, s), corners[0], corners[1], corners[2],
                                                 corners[3]);
}

void KivDistortOperation::updateMatrixForLevel(int level) {
    perspectiveTransformForCurrentLevel_ = transformForLevel(perspectiveTransform_, level);
}

// --- Rectangles ----------------------------------------------------------------------

CGRect KivDistortOperation::destRectFromRect(CGRect rect) const {
    const KivPerspectiveTransform transform = parameter(kPerspectiveTransform).perspectiveTransformValue();
    return CGRectIntegral(KivPointsBoundingRect(KivPointsApplyPerspectiveTransform(KivPointsFromRect(rect), transform)));
}

KivPointList KivDistortOperation::realContentPointsForRect(CGRect rect, int) const {
    const KivPerspectiveTransform transform = parameter(kPerspectiveTransform).perspectiveTransformValue();
    // The negative inset adds one unit on each side, so content that merely touches the
    // rectangle's edge still overlaps it.
    const CGRect grown = CGRectInset(rect, -1, -1);
    const KivPointList content = KivPointsApplyPerspectiveTransform(
        KivPolygonFromRect(parameter(kContentBounds).rectValue()), transform);
    return KivPolygonIntersectionPoints(KivPolygonFromRect(grown), content);
}

// Works from destination to source: the overlap with the transformed content is found first, and
// its points are then taken back through the inverse. Clipping before inverting keeps parts of the
// rectangle that no content reaches from widening the result.
CGRect KivDistortOperation::sourceRectFromRect(CGRect rect, int inLevel) const {
    const KivPerspectiveTransform inverse =
        KivPerspectiveTransformInvert(parameter(kPerspectiveTransform).perspectiveTransformValue());
    const KivPointList points = KivPointsApplyPerspectiveTransform(realContentPointsForRect(rect, 1), inverse);
    if (points.size() < 2) return CGRectZero;
    // One level pixel measured in document units: 1 at level 1, 4 at level 3, and 8 at level 3 for
    // a cubic interpolation.
    double margin = std::pow(2.0, inLevel - 1);
    if (parameter(kInterpolation).longLongValue() > KivInterpolationLinear) margin *= 2.0;  // the cubic samplers
    // The margin is added before the clip, so it cannot ask for source outside the content bounds.
    const CGRect grown = CGRectInset(KivPointsBoundingRect(points), -margin, -margin);
    return CGRectIntegral(CGRectIntersection(grown, parameter(kContentBounds).rectValue()));
}

bool KivDistortOperation::isPolygonConvexX1(double x1, double y1, double x2, double y2, double x3, double y3,
                                            double x4, double y4) {
    return ((x2 - x1) * (y4 - y1) - (y2 - y1) * (x4 - x1)) * ((y3 - y1) * (x4 - x1) - (x3 - x1) * (y4 - y1)) > 0 &&
           ((y1 - y2) * (x3 - x2) - (x1 - x2) * (y3 - y2)) * ((y3 - y2) * (x4 - x2) - (x3 - x2) * (y4 - y2)) > 0;
}

// --- GPU -------------------------------------------------------------------------------

void KivDistortOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    perspectiveTransform_ = parameter(kPerspectiveTransform).perspectiveTransformValue();
    // The same field holds the level-pixel inverse after processCPU, so its units depend on which
    // of the two ran last.
    perspectiveTransformForProcessing_ = KivPerspectiveTransformInvert(perspectiveTransform_);
    setUniformInt(parameter(kInterpolation).longLongValue() == KivInterpolationNearest ? 0 : 1,
                  QStringLiteral("interpolation"));
    const KivPerspectiveTransform& m = perspectiveTransformForProcessing_;
    const double values[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    for (int i = 0; i < 9; ++i) setUniformFloat(static_cast<float>(values[i]), QString::fromLatin1(kMatrixUniforms[i]));
}

// --- CPU -------------------------------------------------------------------------------

void KivDistortOperation::processCPU() {
    updateValuesFromParametersForLevel(mipmapLevelOfInputStorage());
    // Has to follow the update above, which refreshes the level transform inverted here.
    perspectiveTransformForProcessing_ = KivPerspectiveTransformInvert(perspectiveTransformForCurrentLevel_);
    processTransform();
}

void KivDistortOperation::processTransform() {
    const StoragePtr& input = inputStorage1();
    const StoragePtr& output = outputStorage();
    if (!input || !output || !output->data8()) return;
    // Decided before the cores start, since processCore reads it on each of them. Cubic
    // interpolation without highest quality still takes the nearest copy; highest quality with
    // nearest takes it too, as a sampler would gain nothing.
    fastPath_ = input->format() == KivPixelFormat::RGBA8 && output->format() == KivPixelFormat::RGBA8 &&
                !(highestQuality() && interpolation_ != KivInterpolationNearest);
    processOnCores(KivStorageManager::sharedInstance().cpuCores());
}

void KivDistortOperation::processCore(int core, int cores) {
    if (fastPath_)
        processFastTransformWithCore(core, cores);
    else
        processTransformWithCore(core, cores);
}

void KivDistortOperation::processTransformWithCore(int core, int cores) {
    KivStorage2& input = *inputStorage1();
    KivStorage2& output = *outputStorage();
    const auto writer = KivWriter::initWithStorage(output);
    if (!writer) return;
    // An input without pixels (nothing of the source reaches the output) reads as transparent.
    const auto sampler = input.data8() ? KivSamplerClassForInterpolation(interpolation_).initWithStorage(input)
                                       : std::shared_ptr<KivSampler>();
    const KivPerspectiveTransform& t = perspectiveTransformForProcessing_;
    const CGRect untrimmed = output.untrimmedRectInPixels();
    // Moved into the output storage's own pixel coordinates, where x and y count from 0, so the
    // loop can compare them directly.
    const CGRect trimmed = CGRectOffset(output.rectInPixels(), -untrimmed.origin.x, -untrimmed.origin.y);
    const double ux = untrimmed.origin.x;
    const double uy = untrimmed.origin.y;
    const double ix = input.rectInPixels().origin.x;
    const double iy = input.rectInPixels().origin.y;
    const int width = output.width();
    const bool opaque = makeOpaque_;
    forEachRowOfCore(core, cores, output.height(), [&](int y) {
        const bool rowInside = y >= trimmed.origin.y && y < trimmed.origin.y + trimmed.size.height;
        for (int x = 0; x < width; ++x) {
            // Pixels outside the trimmed rectangle are written as transparent, not skipped, so no
            // old contents remain. They leave before the opaque step and keep alpha 0.
            if (!rowInside || x < trimmed.origin.x || x >= trimmed.origin.x + trimmed.size.width || !sampler) {
                writer->storePixel(KivPixelRGBA8{}, x, y);
                continue;
            }
            double sx, sy;
            // The half steps address the pixel's centre, and the untrimmed origin turns storage
            // positions into level coordinates, which the transform expects.
            mapPoint(t, ux + 0.5 + x, uy + 0.5 + y, sx, sy);
            KivPixelRGBA8 pixel = sampler->sampleAtX(sx - ix, sy - iy);
            if (opaque) pixel.a = 255;
            writer->storePixel(pixel, x, y);
        }
    });
}

void KivDistortOperation::processFastTransformWithCore(int core, int cores) {
    KivStorage2& input = *inputStorage1();
    KivStorage2& output = *outputStorage();
    const KivPerspectiveTransform& t = perspectiveTransformForProcessing_;
    const CGRect untrimmed = output.untrimmedRectInPixels();
    const double ux = untrimmed.origin.x;
    const double uy = untrimmed.origin.y;
    const double ix = input.rectInPixels().origin.x;
    const double iy = input.rectInPixels().origin.y;
    const uint8_t* source = input.data8();
    // With no source both sizes are 0, so the bounds test below fails for every pixel and the null
    // pointer is not read.
    const int64_t inputWidth = source ? input.width() : 0;
    const int64_t inputHeight = source ? input.height() : 0;
    const int64_t inputRow = input.bytesPerRow();
    const int width = output.width();
    forEachRowOfCore(core, cores, output.height(), [&](int y) {
        uint8_t* row = output.data8() + static_cast<int64_t>(y) * output.bytesPerRow();
        for (int x = 0; x < width; ++x) {
            double sx, sy;
            mapPoint(t, ux + 0.5 + x, uy + 0.5 + y, sx, sy);
            // Pixel i has its centre at i + 0.5, so taking off the half and rounding gives the
            // nearest index: a local place of 3.9 becomes 3.4 and reads pixel 3, 4.1 becomes 3.6
            // and reads pixel 4.
            const double fx = std::round(sx - ix - 0.5);
            const double fy = std::round(sy - iy - 0.5);
            uint8_t* target = row + 4 * static_cast<int64_t>(x);
            // Compared as doubles before any cast: a NaN or a huge value fails here, where
            // converting it to an integer would be undefined.
            if (fx >= 0 && fy >= 0 && fx < double(inputWidth) && fy < double(inputHeight)) {
                std::memcpy(target, source + static_cast<int64_t>(fy) * inputRow + 4 * static_cast<int64_t>(fx), 4);
            } else {
                std::memset(target, 0, 4);
            }
        }
    });
}
