#pragma once

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivOperation2.h"

// Renders a layer deformed by a displacement field: every output pixel takes the
// source pixel found at its own normalised layer position plus the field's vector
// there (a fraction of the layer's width and height).
//
// The field is the auxiliary storage (a Wv × 2Hv buffer of stored numbers, see
// KivElastifyPaintOperation), the source pixels the second auxiliary storage.
// Parameters: "vectorsSize" (the grid size Wv × Hv), "elastifyScale",
// "clampedEdges" (reads beyond the source take its edge instead of
// transparency), "interpolation" (1 nearest, smooth otherwise) and
// "highestQuality" (the CPU road, which supersamples smooth interpolation 2 × 2).
// The layer's place comes through "layerOriginX", "layerOriginY", "layerWidth"
// and "layerHeight".
class KivElastifyOperation : public KivOperationClass<KivElastifyOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override { return KivEdgeModeTransparent; }
    bool forceProcessingWholeOutput() const override { return true; }
    bool allowGPUProcessing() const override { return !highestQuality(); }
    bool allowCPUProcessing() const override { return true; }
    int processingMode() const override;

    void setUniforms() override;
    // Runs processCore once per CPU core and waits.
    void processCPU() override;
    void processCore(int core, int cores) override;

    // The program "<name>.glsl" with the shared texts and the field functions in place.
    static QString shaderProgram(const QString& name);

protected:
    void init() override;

private:
    bool highestQuality() const;
};
