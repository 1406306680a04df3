#pragma once

#include "engine/graph/KivOperation2.h"

// The first step of a seed fill: turns the sampled image (input 1) into a
// distance map (the output, one byte per pixel of the same size) saying how far
// each pixel's colour is from "seedColor", 0 being the seed colour itself.
//
// For a one-byte input the distance is the difference from the seed's alpha.
// For 8-bit RGBA it is the larger of the alpha difference and the largest
// colour difference scaled by the pixel's own alpha, so fully transparent
// pixels differ only by alpha. Components are taken on the 0…255 scale, the
// seed's truncated. CPU only: rows are striped over the storage manager's
// cores, row y to core y mod n. Input and output must hold RAM pixels; other
// pixel formats are left alone.
class KivPrepareToBucketFillOperation : public KivOperationClass<KivPrepareToBucketFillOperation> {
public:
    void processCPU() override;
    void processCore(int core, int cores) override;
};
