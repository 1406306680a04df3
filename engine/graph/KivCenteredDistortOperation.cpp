/*
 * Distorts by inverse mapping: for each output pixel it works out the place in the input it came
 * from and samples there. mappingFromParameters turns the parameters into a centre and half-axes,
 * and undistortedWith applies the subclass's mapNormalised in that basis, for the source rectangle
 * and for the CPU loop alike. The two keep separate mappings: sourceRectFromRect fills cached_,
 * and runOnTheCPU fills pass_ before the rows are dealt to processCore. When the CPU path
 * declines, the pass falls to the GPU program, fed by setUniforms.
 */
#include "engine/graph/KivCenteredDistortOperation.h"

#include "engine/graph/KivOperationShaders.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivShaderSource.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kCenter = QStringLiteral("center");
const QString kProportional = QStringLiteral("proportional");
const QString kScale = QStringLiteral("scale");

// The smallest half-axis divided by: a basis of no width or height stays finite.
constexpr double kSmallestHalfAxis = 0.0001;

}  // namespace

void KivCenteredDistortOperation::initWithProgram(const QString& fragmentShader) {
    addTextureUniforms();
    // The centre has one fixed uniform name whatever the subclass calls its parameter, while the
    // value, width and height keep the parameter's own name.
    addUniform(kCenter);
    addUniform(names().value);
    if (!names().second.isEmpty()) addUniform(names().second);
    addUniform(kProportional);
    addUniform(kScale);
    addUniform(names().width);
    addUniform(names().height);
    QString text = KivOperationShaders::program(fragmentShader);
    // The shared functions are pasted in as text, so this has to happen before the program is set.
    text.replace(QStringLiteral("_CENTERED_DISTORT_FUNCTIONS_"),
                 KivShaderSource::text(QStringLiteral("centeredDistortFunctions")));
    setGPUProgramWithFragmentShader(text);
}

int KivCenteredDistortOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

KivCenteredDistortOperation::Mapping KivCenteredDistortOperation::mappingFromParameters(bool truncatedSize) const {
    Mapping m;
    m.center = parameter(names().center).pointValue();
    m.value = mappingValue(parameter(names().value).doubleValue());
    if (!names().second.isEmpty()) m.second = parameter(names().second).doubleValue();
    double w = parameter(names().width).doubleValue();
    double h = parameter(names().height).doubleValue();
    if (truncatedSize) {
        // A width of 100.7 counts as 100 here, and one that is not finite as 0.
        w = std::isfinite(w) ? std::trunc(w) : 0.0;
        h = std::isfinite(h) ? std::trunc(h) : 0.0;
    }
    // A basis of 400 × 200 that is not proportional becomes 200 × 200, which at scale 1 gives
    // half-axes of 100 and 100.
    if (!parameter(kProportional).boolValue()) w = h = std::min(w, h);
    const double scale = parameter(kScale).doubleValue();
    m.ax = w * scale * 0.5;
    m.ay = h * scale * 0.5;
    // undistortedWith divides by the half-axes; at the centre itself a 0 would give 0 / 0, which
    // is not a number.
    if (m.ax == 0.0) m.ax = kSmallestHalfAxis;
    if (m.ay == 0.0) m.ay = kSmallestHalfAxis;
    return m;
}

// Both components are computed from the old nx, so it is overwritten last. A quarter turn takes
// (1, 0) to (0, −1).
void KivCenteredDistortOperation::turn(double angle, double& nx, double& ny) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = c * nx + s * ny;
    ny = -s * nx + c * ny;
    nx = x;
}

// With the centre at 100 and a half-axis of 50, a point at 125 is 0.5 in the basis; if the
// subclass maps that to 0.25, the source is 112.5. Where the subclass declines, the point is
// returned as given, without the rounding of a trip through the basis.
CGPoint KivCenteredDistortOperation::undistortedWith(const Mapping& m, CGPoint p) const {
    double nx = (p.x - m.center.x) / m.ax;
    double ny = (p.y - m.center.y) / m.ay;
    if (!mapNormalised(m.value, m.second, nx, ny)) return p;
    return CGPointMake(m.center.x + nx * m.ax, m.center.y + ny * m.ay);
}

CGPoint KivCenteredDistortOperation::undistorted(CGPoint point) const { return undistortedWith(cached_, point); }

CGRect KivCenteredDistortOperation::sourceRectFromRect(CGRect rect, int) const {
    // undistorted() reads cached_, so the mapping must be refreshed before the walk below; this is
    // why the field is mutable.
    cached_ = mappingFromParameters(true);
    const double minX = std::floor(CGRectGetMinX(rect)), maxX = std::ceil(CGRectGetMaxX(rect));
    const double minY = std::floor(CGRectGetMinY(rect)), maxY = std::ceil(CGRectGetMaxY(rect));
    CGRect found = CGRectNull;
    const auto add = [&](CGPoint a, CGPoint b) {
        const CGPoint u = undistorted(a), v = undistorted(b);
        const CGRect spanned = CGRectMake(std::min(u.x, v.x), std::min(u.y, v.y), std::abs(u.x - v.x), std::abs(u.y - v.y));
        found = CGRectUnion(found, spanned);
    };
    // The bounds are whole numbers, so the walk goes in steps of one unit and includes the
    // corners: a rectangle from 0.5 to 3.2 is walked at 0, 1, 2, 3 and 4.
    for (double x = minX; x <= maxX; ++x) add(CGPointMake(x, minY), CGPointMake(x, maxY));
    for (double y = minY; y <= maxY; ++y) add(CGPointMake(minX, y), CGPointMake(maxX, y));
    if (CGRectIsNull(found)) return rect;
    return CGRectUnion(CGRectInset(CGRectIntegral(found), -2, -2), rect);
}

CGRect KivCenteredDistortOperation::inputRectInDocumentSpace() const {
    const auto& input = inputStorage1();
    if (!input) return CGRectZero;
    // A buffer assembled for the operation may carry only its trimmed rectangle.
    const CGRect untrimmed = input->untrimmedRectInDocumentSpace();
    return CGRectIsEmpty(untrimmed) ? input->rectInDocumentSpace() : untrimmed;
}

// The value, sizes and scale go out as the parameters hold them, without mappingValue or the
// half-axis arithmetic of mappingFromParameters.
void KivCenteredDistortOperation::setUniforms() {
    KivOperation2::setUniforms();
    setTextureUniforms();
    setUniformPoint(parameter(names().center).pointValue(), kCenter);
    setUniformFloat(parameter(names().value).floatValue(), names().value);
    if (!names().second.isEmpty()) setUniformFloat(parameter(names().second).floatValue(), names().second);
    setUniformInt(parameter(kProportional).boolValue() ? 1 : 0, kProportional);
    setUniformFloat(parameter(kScale).floatValue(), kScale);
    setUniformFloat(parameter(names().width).floatValue(), names().width);
    setUniformFloat(parameter(names().height).floatValue(), names().height);
}

// --- The program's work on the CPU ---------------------------------------------------------

void KivCenteredDistortOperation::processGPU() {
    // runOnTheCPU returns false only before its loops have started, so the GPU program can still
    // do the whole pass.
    if (pixelLoopsOnTheCPU() && runOnTheCPU()) return;
    KivOperation2::processGPU();
}

bool KivCenteredDistortOperation::runOnTheCPU() {
    const auto& input = inputStorage1();
    const auto& output = outputStorage();
    if (!input || !output || input->halfPacked() || output->halfPacked()) return false;
    if (input->format() != KivPixelFormat::RGBA8 || output->format() != KivPixelFormat::RGBA8) return false;
    // Both locks last until the function returns and so span the whole of processOnCores, whose
    // rows read and write through data8().
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!input->data8() || !output->data8()) return false;
    // The cores read pass_, so it is set before they start, with the sizes untruncated as the
    // uniforms have them.
    pass_ = mappingFromParameters(false);
    const int cores =
        std::max({KivStorageManager::sharedInstance().cpuCores(), static_cast<int>(dispatchWorkerCount()), 1});
    processOnCores(cores);
    // The loops have just written new pixels, so a plain colour noted earlier must not stay on the
    // output.
    output->setPlainColor(std::nullopt);
    return true;
}

void KivCenteredDistortOperation::processCore(int core, int cores) {
    const KivStorage2& input = *inputStorage1();
    KivStorage2& output = *outputStorage();
    const CGRect out = output.untrimmedRectInDocumentSpace();
    const CGRect in = inputRectInDocumentSpace();
    const int width = output.width(), height = output.height();
    const int inWidth = input.width(), inHeight = input.height();
    if (width <= 0 || height <= 0 || out.size.width <= 0 || in.size.width <= 0) return;
    // Document units per output pixel, and input pixels per document unit.
    const double outStepX = out.size.width / width, outStepY = out.size.height / height;
    // A 256-pixel storage over 512 units has a step of 2 and a scale of 0.5. Pixel 10 has its
    // centre at 10.5 · 2 = 21 units, and an unmoved point comes back as 21 · 0.5 − 0.5 = 10,
    // exactly on its own texel.
    const double inScaleX = inWidth / in.size.width, inScaleY = inHeight / in.size.height;
    const uint8_t* source = input.data8();
    const std::ptrdiff_t sourceRow = input.bytesPerRow();
    // Neighbours beyond the input read as transparent, so a sample straddling the edge fades out
    // instead of repeating the border pixel.
    const auto texel = [&](int x, int y) -> const uint8_t* {
        static constexpr uint8_t kClear[4] = {0, 0, 0, 0};
        if (x < 0 || y < 0 || x >= inWidth || y >= inHeight) return kClear;
        return source + y * sourceRow + std::ptrdiff_t(x) * 4;
    };
    // Only the pixels the draw may change.
    const PixelSpan span = drawClipPixels(width, height);
    forEachRowOfCore(core, cores, height, [&](int y) {
        if (y < span.firstY || y >= span.endY) return;
        uint8_t* to = output.data8() + std::ptrdiff_t(y) * output.bytesPerRow() + std::ptrdiff_t(span.firstX) * 4;
        const double py = out.origin.y + (y + 0.5) * outStepY;
        for (int x = span.firstX; x < span.endX; ++x, to += 4) {
            const CGPoint u = undistortedWith(pass_, CGPointMake(out.origin.x + (x + 0.5) * outStepX, py));
            // Bilinear in premultiplied alpha, pixel centres at halves, nothing outside the input.
            const double qx = (u.x - in.origin.x) * inScaleX - 0.5, qy = (u.y - in.origin.y) * inScaleY - 0.5;
            // This comes before the conversion to int, which is undefined for values that are not
            // finite or do not fit. Positions this far out touch no input texel, so the result is
            // transparent anyway.
            if (!std::isfinite(qx) || !std::isfinite(qy) || qx < -2 || qy < -2 || qx > inWidth + 1 || qy > inHeight + 1) {
                to[0] = to[1] = to[2] = to[3] = 0;
                continue;
            }
            const double bx = std::floor(qx), by = std::floor(qy);
            const double dx = qx - bx, dy = qy - by;
            const int ix = int(bx), iy = int(by);
            const uint8_t* p[4] = {texel(ix, iy), texel(ix + 1, iy), texel(ix, iy + 1), texel(ix + 1, iy + 1)};
            const double w[4] = {(1 - dx) * (1 - dy), dx * (1 - dy), (1 - dx) * dy, dx * dy};
            double alpha = 0, c[3] = {0, 0, 0};
            // Each colour is weighted by its alpha, so a transparent neighbour does not tint the
            // result. Halfway between opaque red and a clear pixel, alpha sums to 127.5 and red to
            // 127.5 · 255; the division gives back 255, and alpha is stored as 128.
            for (int i = 0; i < 4; ++i) {
                const double a = w[i] * p[i][3];
                alpha += a;
                for (int k = 0; k < 3; ++k) c[k] += a * p[i][k];
            }
            // Without any alpha the division below would be 0 / 0.
            if (alpha <= 0.0) {
                to[0] = to[1] = to[2] = to[3] = 0;
                continue;
            }
            for (int k = 0; k < 3; ++k) to[k] = uint8_t(std::clamp(c[k] / alpha + 0.5, 0.0, 255.0));
            to[3] = uint8_t(std::clamp(alpha + 0.5, 0.0, 255.0));
        }
    });
}
