#pragma once

#include "engine/graph/KivOperation2.h"

// What the motion, zoom and radial blurs share: one GPU pass that asks for the
// output storage's details and the tile-geometry uniforms, averages
// premultiplied bilinear samples along a streak, and reports the "edgeMode"
// parameter. An output area needs the input grown by ceil("radius") (pixels of
// level 1) on every side.
class KivStreakBlurOperation : public KivOperation2 {
public:
    // The most sample pairs one pixel takes.
    static constexpr int kMaxSteps = 8192;

    CGRect destRectFromRect(CGRect rect) const override { return sourceRectFromRect(rect, 1); }
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override { return sourceRectFromRect(rect, inLevel); }
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    KivStreakBlurOperation() = default;
    // The program "<name>.glsl" with the sampling functions in place.
    void buildProgram(const QString& name);
    // The "radius" parameter, no less than 0.
    double radius() const;
};
