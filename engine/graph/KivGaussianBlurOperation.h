#pragma once

#include "engine/graph/KivGaussianPassLoops.h"
#include "engine/graph/KivOperation2.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KivStorage2;

// The Gaussian blur: a horizontal pass ("phase" 1) and a vertical one ("phase"
// 2) whose weights come from a one-row "Gauss Curve" texture built for the
// radius. Parameters: "radius" in pixels of level 1 (halved per coarser level
// of the input), "hardness" (above 0 the second pass divides alpha by
// 1 − hardness), "invertAlpha" 1 (the first pass reads 1 − alpha),
// "sourceOffset" (a point shifting the result; absent: none) and "edgeMode".
// Colour is averaged premultiplied and divided by the averaged alpha.
//
// On a software renderer (or when set) the passes run as CPU loops over the
// tiles' RAM pixels, rows split across the worker pool, with the same
// quantised weights and divider as the program.
class KivGaussianBlurOperation : public KivOperationClass<KivGaussianBlurOperation> {
public:
    // The weights of a curve for the radius: texel i holds round(w_i × 65535),
    // w_0 = 1 and w_i = exp(−i² / 2σ²) − 1/255, with as many texels as reach
    // 1/255 at distance radius + 1. `curveSum` receives the sum of the
    // unquantised weights without the centre.
    static std::vector<uint16_t> gaussianCurveWeights(float radius, float* curveSum);
    // A new weight texture ("Gauss Curve", n × 1 RGBA bytes: red the high byte
    // of each weight, green the low one); the caller owns it.
    static std::shared_ptr<KivStorage2> gaussianCurveStorageWithRadius(float radius, float* curveSum);

    ~KivGaussianBlurOperation() override;

    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    int processingPhases() const override { return 2; }
    // The pass along y reads the clip widened by the curve along y.
    std::optional<CGRect> phaseInputClip(int phase, CGRect clip, int inLevel) const override;
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override;
    void processGPU() override;
    void processCPU() override;
    void processCore(int core, int cores) override;
    void setUniforms() override;

    // The cached weight texture for the current level-scaled radius, built
    // again when that radius changes.
    const std::shared_ptr<KivStorage2>& gaussCurveStorage();
    float curveSum() const { return curveSum_; }

    bool onTheCPU() const;
    void setOnTheCPU(std::optional<bool> onTheCPU) { onTheCPU_ = onTheCPU; }

protected:
    void init() override;

private:
    float levelScaledRadius() const;

    std::shared_ptr<KivStorage2> gaussCurveStorage_;
    float gaussRadius_ = 0.0f;
    float curveSum_ = 0.0f;
    std::vector<uint16_t> curveWeights_;
    std::optional<bool> onTheCPU_;

    // The pass being run on the CPU.
    KivGaussianPassLoops loops_;
    float hardness_ = 0.0f;
    int stage_ = 0;  // 0: premultiplying the input, 1: summing into the output
    // The output pixels the pass writes: the draw clip's.
    PixelSpan span_{};
};
