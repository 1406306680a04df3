/*
 * Resamples a RAM copy of the layer between rectangular and polar coordinates, finding for each
 * output pixel the place in the copy to read. processCPU() locks both storages and fills pass_
 * with the geometry; each processCore() call then takes interleaved rows and reads pass_ without
 * changing it. Mode 1 takes angle and radius from the position, and any other mode does the
 * reverse.
 */
#include "engine/graph/KivPolarCoordinatesOperation.h"

#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivLinearSampler.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
const QString kCoordinateChange = QStringLiteral("coordinateChange");
constexpr double kTwoPi = 2 * std::numbers::pi;
}  // namespace

void KivPolarCoordinatesOperation::init() { KivOperation2::init(); }

int KivPolarCoordinatesOperation::edgeMode() const { return parameter(KivParameterKey::edgeMode).intValue(); }

void KivPolarCoordinatesOperation::processCPU() {
    const auto& plain = plainStorage();
    const auto& output = outputStorage();
    // Width and height are divisors later, so an empty copy ends here.
    if (!plain || !output || plain->width() <= 0 || plain->height() <= 0) return;
    const auto plainLock = KivStorage2Lock::unlessLocked(*plain, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(*output, KivStorage2Lock::Access::Write);
    if (!plain->data8() || !output->data8()) return;

    Pass& p = pass_;
    p.mode = parameter(kCoordinateChange).intValue();
    p.width = plain->width();
    p.height = plain->height();
    p.hw = p.width / 2;
    p.hh = p.height / 2;
    // The aspect ratio, which lets an ellipse filling the copy be treated as a circle: 400 × 200
    // gives 2.
    p.k = p.hw / p.hh;
    p.scale = std::pow(2.0, output->level() - 1);
    const CGRect plainRect = plain->rectInDocumentSpace();
    const CGRect untrimmed = output->untrimmedRectInPixels();
    const CGRect trimmed = output->rectInPixels();
    // The copy's origin is brought to the output's level before subtracting. At scale 2, an output
    // origin of 64 and a copy origin of 100 give 14, so column 0 stands for x = 28 in the copy.
    p.offsetX = int(std::trunc(untrimmed.origin.x - plainRect.origin.x / p.scale));
    p.offsetY = int(std::trunc(untrimmed.origin.y - plainRect.origin.y / p.scale));
    p.firstRow = int(CGRectGetMinY(trimmed) - CGRectGetMinY(untrimmed));
    p.lastRow = int(CGRectGetMaxY(trimmed) - CGRectGetMinY(untrimmed));
    p.firstColumn = int(CGRectGetMinX(trimmed) - CGRectGetMinX(untrimmed));
    p.lastColumn = int(CGRectGetMaxX(trimmed) - CGRectGetMinX(untrimmed));
    const int cores = std::clamp(KivStorageManager::sharedInstance().cpuCores(), 1, kMaxWorkers);
    processOnCores(cores);
    output->setPlainColor(std::nullopt);
}

void KivPolarCoordinatesOperation::processCore(int core, int cores) {
    // Each worker has its own sampler and writer; the storages and pass_ are shared.
    const auto sampler = KivLinearSampler::initWithStorage(*plainStorage());
    const auto writer = KivWriter::initWithStorage(*outputStorage());
    if (!sampler || !writer) return;
    sampler->setEdgeMode(edgeMode());
    const Pass& p = pass_;
    const int step = cores < 1 ? 1 : cores;
    // Starts at the first row that belongs to this core: with firstRow 3 and two workers, core 0
    // starts at 4 and core 1 at 3.
    const int first = p.firstRow + ((cores < 1 ? 0 : core) - p.firstRow % step + step) % step;
    for (int i = first; i < p.lastRow; i += step) {
        const float y = std::trunc(float(p.scale) * float(i + p.offsetY));
        for (int j = p.firstColumn; j < p.lastColumn; ++j) {
            const float x = std::trunc(float(p.scale) * float(j + p.offsetX));
            double sx, sy;
            if (p.mode == 1) {
                // X grows to the left and Y upwards, measured from the pixel's centre. As atan2
                // takes X first, the angle is 0 straight up and a quarter turn at the left, which
                // reads a quarter of the way across.
                const double X = (p.hw - (x + 0.5)) / p.k, Y = p.hh - (y + 0.5);
                double theta = std::fmod(std::atan2(X, Y), kTwoPi);
                // atan2 goes down to -π. A pixel straight to the right gives -π/2, which becomes
                // 3π/2 and reads three quarters of the way across.
                if (theta < 0) theta += kTwoPi;
                sx = theta * p.width / kTwoPi;
                sy = std::sqrt(X * X + Y * Y) * p.height / p.hh;
            } else {
                // The added π makes column 0 point straight up, matching mode 1. In a 400 × 200
                // copy, x = 100 and y = 100 give rho 50 and read at (100, 100), left of the
                // centre.
                const double psi = kTwoPi * x / p.width + std::numbers::pi;
                const double rho = p.hh * y / p.height;
                sx = p.hw + p.k * rho * std::sin(psi);
                sy = p.hh + rho * std::cos(psi);
            }
            writer->storePixel(sampler->sampleAtX(sx, sy), j, i);
        }
    }
}
