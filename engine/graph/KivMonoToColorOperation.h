#pragma once

#include "engine/graph/KivOperation2.h"

// Turns a one-channel mask in RAM into pixels of the "inputColor" parameter whose
// alpha is the mask value (or, for a one-channel output, into the value itself).
// CPU only: rows are striped over the storage manager's cores, row y to core y mod n.
// Input and output must hold RAM pixels of the same size.
class KivMonoToColorOperation : public KivOperationClass<KivMonoToColorOperation> {
public:
    void processCPU() override;
    void processCore(int core, int cores) override;
};
