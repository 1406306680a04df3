#pragma once

#include "engine/graph/KivOperation2.h"

// A 3 × 3 sharpen on the GPU. Parameter "strength" s in 0 … 0.99: the centre
// pixel weighs 1 / (1 − s) and each of its eight neighbours (1 − 1 / (1 − s)) / 8,
// so the weights add up to 1 and a flat area is unchanged. Each neighbour's
// colour is first pulled towards the centre's by its own transparency (a
// transparent neighbour counts as the centre's colour); the alpha is the
// centre's. Nothing is clamped here: the output format limits the result.
// "edgeMode" says how the input is continued beyond the layer (1 transparent,
// 2 clamp, 3 repeat, 4 black); "textureWidth" and "textureHeight" are filled from
// the output storage, which has the input's size. On a software renderer (or
// when set) the program's work runs as CPU loops over the worker pool instead.
class KivSharpenOperation : public KivOperationClass<KivSharpenOperation> {
public:
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    int edgeMode() const override;
    int processingMode() const override;
    bool needsOutputStorageDetails() const override { return true; }
    void setUniforms() override;
    void processGPU() override;
    void processCore(int core, int cores) override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }

protected:
    void init() override;

private:
    float strength() const;
    // The draw as CPU loops; false where it cannot run there (the program runs instead).
    bool runOnTheCPU();

    float passStrength_ = 0.0f;
};
