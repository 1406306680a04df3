#pragma once

#include "engine/graph/KivOperation2.h"

// An edge-keeping blur on the GPU: each output pixel averages the pixels of the
// square of half-width ρ around it whose colour and alpha lie within the
// threshold of its own, each weighted by how far inside the threshold it lies.
// Parameters: "radius" (whole pixels of level 1; ρ is it halved per coarser
// level of the input, rounded, at least 1), "threshold" (1 … 255, in levels of
// 255), "highestQuality" (sampling every ceil(radius / 25)th offset instead of
// every ceil(ρ / 10)th, for the final result), "edgeMode" and the output
// storage's "textureWidth" and "textureHeight". Where no sampled pixel lies
// within the threshold the pixel keeps its colour (or alpha).
class KivSurfaceBlurOperation : public KivOperationClass<KivSurfaceBlurOperation> {
public:
    // The largest radius a draw reaches; larger ones are cut to it.
    static constexpr int kMaxRadius = 50;

    // The radius in pixels of the level, and the distance between sampled offsets.
    static int levelRadius(int radius, int level);
    static int samplingStep(int radius, int levelRadius, bool highestQuality);

    CGRect destRectFromRect(CGRect rect) const override { return sourceRectFromRect(rect, 1); }
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override { return sourceRectFromRect(rect, inLevel); }
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override { return KivProcessingModeGPU; }
    void setUniforms() override;

protected:
    void init() override;

private:
    int radius() const;
};
