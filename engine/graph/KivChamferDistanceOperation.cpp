/*
 * Drives the chamfer transform from processCPU: it locks the pixels, records contentBounds_, then
 * seeds, sweeps and finalizes once for each side wanted. rectToRender and rectToPrepare derive
 * from the recorded bounds, so before the first run they are null. The document rectangles grow by
 * the unscaled radius, the pixel rectangles by the radius at the input's level.
 */
#include "engine/graph/KivChamferDistanceOperation.h"

#include "engine/graph/KivChamferTransform.h"
#include "engine/graph/KivEffectAlphaPixels.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kPosition = QStringLiteral("position");
const QString kHardness = QStringLiteral("hardness");

}  // namespace

CGRect KivChamferDistanceOperation::sourceRectFromRect(CGRect rect, int) const {
    const double margin = parameter(KivParameterKey::radius).intValue();
    return CGRectInset(rect, -margin, -margin);
}

CGRect KivChamferDistanceOperation::destRectFromRect(CGRect rect) const { return sourceRectFromRect(rect, 1); }

CGRect KivChamferDistanceOperation::processingRectFromRect(CGRect rect, int inLevel) const {
    return sourceRectFromRect(rect, inLevel);
}

int KivChamferDistanceOperation::mipmappedRadiusForLevel(int level) const {
    // Radius 5 at level 2 is 2.5 pixels, which rounds up to 3.
    return int(std::ceil(value(parameter(KivParameterKey::radius).intValue(), level)));
}

CGRect KivChamferDistanceOperation::rectGrownBy(int margin) const {
    const auto& input = inputStorage1();
    if (!input || CGRectIsNull(contentBounds_)) return CGRectNull;
    return CGRectIntersection(CGRectInset(contentBounds_, -margin, -margin),
                              CGRectMake(0, 0, input->width(), input->height()));
}

CGRect KivChamferDistanceOperation::rectToRender() const {
    return rectGrownBy(mipmappedRadiusForLevel(mipmapLevelOfInputStorage()));
}

CGRect KivChamferDistanceOperation::rectToPrepare() const {
    // The seeds reach further than the rendered rectangle because the sweep also reads neighbours
    // just outside it.
    return rectGrownBy(2 * mipmappedRadiusForLevel(mipmapLevelOfInputStorage()));
}

void KivChamferDistanceOperation::processCPU() {
    error_ = Error();
    const auto pixels = KivEffectAlphaPixels::lock(inputStorage1().get(), outputStorage().get(), &error_);
    if (!pixels) return;
    contentBounds_ = inputStorage1()->contentBounds();
    const int position = parameter(kPosition).intValue();
    const double radius = value(parameter(KivParameterKey::radius).intValue(), mipmapLevelOfInputStorage());
    const double smoothness = 1.0 - std::clamp(parameter(kHardness).doubleValue(), 0.0, 1.0);
    // Clearing comes before the early return, so an empty input still gives a transparent output,
    // and finalize, which only raises alpha, starts from 0.
    pixels->fillOutput(0);
    if (CGRectIsNull(contentBounds_)) return;
    const auto render = [&](bool outside, double r) {
        KivChamferTransform::prepare(*pixels, rectToPrepare(), outside);
        KivChamferTransform::sweep(*pixels, rectToRender(), outside);
        KivChamferTransform::finalize(*pixels, rectToRender(), r, smoothness);
    };
    if (position == 1) {
        render(true, radius);
    } else if (position == 2) {
        render(false, radius);
    } else {
        // The second round reseeds the distances but keeps the first band's alpha. Radius 10 gives
        // 5 on each side.
        render(true, radius / 2);
        render(false, radius / 2);
    }
}
