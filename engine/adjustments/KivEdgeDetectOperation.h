#pragma once

#include "engine/adjustments/KivGaussCurveOperation.h"

// Edge detection in three phases: a Gaussian blur of "blurRadius" (pixels of
// level 1, halved per coarser level; 0 skips it) along x, then along y, then
// the strongest luminance difference between opposite neighbours of each
// pixel, times 5 · "amount", softly cut below "threshold" (0 … 100). The edges
// are drawn dark on white, or with "black" light on black, with "color" in
// the pixel's colour; the alpha is the pixel's. "edgeMode" says how the input
// goes on beyond the layer. On the CPU (see the base) the gradient is a loop
// over the rows too.
class KivEdgeDetectOperation : public KivOperationClass<KivEdgeDetectOperation, KivGaussCurveOperation> {
public:
    // How far the phases read around an output pixel: the blur's curve less
    // its centre, and one more for the gradient.
    static int reach(double radius);

    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    int processingPhases() const override { return 3; }
    // The gradient reads one pixel around the clip; the blur as the base says.
    std::optional<CGRect> phaseInputClip(int phase, CGRect clip, int inLevel) const override;
    void setUniforms() override;

protected:
    void init() override;
    QString blurRadiusKey() const override { return QStringLiteral("blurRadius"); }
    bool blursInPhase(int phase, float curveSum) const override { return phase < 3 && curveSum != 0.0f; }
    void finishRow(const RowPass& pass, int y, const float* sums) const override;
};
