#pragma once

#include "engine/graph/KivBoxBlurLoops.h"
#include "engine/graph/KivOperation2.h"

#include <memory>
#include <optional>
#include <vector>

// A box blur along one axis per pass, on the GPU. Parameters: "radius" r in pixels
// of level 1 (divided by 2^(level − 1) of the input), "phase" (1 along x, 2 along
// y), "textureWidth" and "textureHeight" (the input's size in pixels: one texel
// step), and "edgeMode" (only reported through edgeMode(), for graph processing).
// Each output pixel is the premultiplied sum of the input pixel at its place and
// of the pixels at distances 1 … ceil(r) on both sides along the axis, the
// outermost pair weighted r − (ceil(r) − 1), divided by 2r + 1 and then by its
// alpha. Taps beyond the input repeat its edge pixels. Running phase 1 into one
// buffer and phase 2 from it into another gives a box blur of size 2r + 1; an
// output area needs the input grown by ceil(r) on every side.
//
// On a software renderer (or when set) a pass runs as CPU loops over the
// storages' RAM pixels instead, rows split across the worker pool, each output
// pixel from a window sum slid along the axis, with the program's weights
// (KivBoxBlurLoops); a pass writes only the pixels of its draw clip.
class KivBoxBlurOperation : public KivOperationClass<KivBoxBlurOperation> {
public:
    // The largest radius in pixels one pass reaches; larger radii are cut to it.
    static constexpr int kMaxRadius = 4096;

    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    int processingPhases() const override { return 2; }
    // The pass along y reads the clip widened by ceil(r) along y.
    std::optional<CGRect> phaseInputClip(int phase, CGRect clip, int inLevel) const override;
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override;
    void setUniforms() override;
    void processGPU() override;
    void processCore(int core, int cores) override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }

protected:
    void init() override;

private:
    double levelRadius() const;
    // The pass on the CPU; false where it cannot run there (the program runs instead).
    bool runPassOnTheCPU();

    // The pass being run on the CPU over the draw clip's pixels.
    struct Pass {
        int width = 0, height = 0;
        PixelSpan span{};
        bool alongY = false;
        KivBoxBlurLoops loops{0.0};
    };
    Pass pass_;
    int stage_ = 0;
};
