#pragma once

#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivOperation2.h"

#include <optional>

// The stroke's accumulated coverage (input alpha) made its final alpha: the
// optional pattern ("patternWidth" 0 switches it off), dithering to
// "ditherStrength" levels, and with "wet" 1 the wet curve sampled from aux
// storage 2. With "applyInputColor" the colour becomes the input colour,
// otherwise the stroke keeps its own.
//
// On a software renderer (or when set) the graph still hands the pass its
// tiles as for a draw, but the pass runs as CPU loops over their RAM pixels,
// rows split across the worker pool; the GPU keeps it elsewhere.
class KivDrawFinalizeOperation : public KivOperationClass<KivDrawFinalizeOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return onTheCPU(); }
    void processCPU() override;
    void processCore(int core, int cores) override;

    bool onTheCPU() const;
    void setOnTheCPU(std::optional<bool> onTheCPU) { onTheCPU_ = onTheCPU; }

protected:
    void init() override;
    void setUniforms() override;

private:
    std::optional<bool> onTheCPU_;
    // The pass being run, read from the parameters on the calling thread.
    KivDabRasterizer::Finalize pass_;
};
