#pragma once

#include "engine/graph/KivDistanceField.h"
#include "engine/graph/KivOperation2.h"

#include <cstdint>
#include <memory>
#include <vector>

class KivStorage2;

// The bevel and emboss shading of a shape's alpha edge, a GPU program in five
// phases, or six with a blur: (1, 2) a distance field from the edge as in the
// distance operation, kept as whole pixels and fraction; (3) the edge direction
// from a Sobel gradient of the distances, turned by the light "angle" into a
// shadow (red) and a highlight (green) amount, with "offset" narrowing the lit
// half; (4) flat spots smoothed and the band extended outwards by twice the
// blur radius; (5, 6) the amounts blurred along x and then y by a Gaussian
// curve, then "contrast", "hardEdges" and the two opacities applied.
//
// Parameters: "radius", "blurRadius" (whole pixels of level 1, scaled to the
// level), "position" (1 outside, 2 inside), "angle" (radians), "offset",
// "contrast", "hardEdges" (0 or 1), "shadowsOpacity", "highlightsOpacity".
// The operation sets "curveLength" and "curveSum" itself.
//
// On a software renderer (or when set) the first two phases are one, CPU
// loops over the worker pool that find the distances in time linear in the
// pixels (KivDistanceField); the program draws the rest, each phase one on.
class KivDistanceAngleOperation : public KivOperationClass<KivDistanceAngleOperation> {
public:
    static constexpr int kMaxRadius = 250;
    static constexpr int kMaxCurveLength = 1024;

    ~KivDistanceAngleOperation() override;

    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    int processingPhases() const override;
    void processCore(int core, int cores) override;
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override { return KivEdgeModeTransparent; }
    int processingMode() const override;
    void processGPU() override;
    void setUniforms() override;

    // The Gaussian curve for the blur radius scaled to the input's level, made
    // again when that radius changes: texel 0 weight 1, texel i ≥ 1
    // exp(−i² / 2σ²) − 1/255, each as round(w × 65535) with its high byte in red
    // and its low byte in green.
    const std::shared_ptr<KivStorage2>& gaussCurveStorage();
    float curveSum() const { return curveSum_; }
    // The weights of the curve for a blur radius (as many as reach 1/255 at
    // radius + 1); `curveSum` receives the sum of the unquantised ones past the centre.
    static std::vector<uint16_t> makeGaussianCurve(float blurRadius, float* curveSum);

protected:
    void init() override;

private:
    double levelValue(const QString& name, int level) const;
    // How far the phases together read around an output pixel at the level, in pixels.
    double reachInPixels(int level) const;
    // The program's phase for the one the graph asks for: one on where the
    // loops did the program's first two.
    int programPhase() const;
    // The distances of the program's phase 2 as CPU loops; false where they
    // cannot run (nothing drawn).
    bool runDistancesOnTheCPU();

    std::shared_ptr<KivStorage2> gaussCurveStorage_;
    float gaussRadius_ = 0.0f;
    float curveSum_ = 0.0f;
    KivDistanceField field_;
    bool programsInTurn_ = false;
};
