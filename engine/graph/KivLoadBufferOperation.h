#pragma once

#include "engine/graph/KivOperation2.h"

// The leaf of a layer's content: it has no program; the graph processor loads the
// node's stored tile into the output instead of running anything (mode 5).
class KivLoadBufferOperation : public KivOperationClass<KivLoadBufferOperation> {
public:
    int processingMode() const override { return KivProcessingModeLoad; }
};
