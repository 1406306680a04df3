#pragma once

#include "engine/graph/KivOperation2.h"

// Copies its one input with the alpha times "inputAlpha" (1.0 when unset),
// unpacking a half-packed input. In the graph an opacity of 1 passes the input
// through untouched and 0 clears; run directly it is the plain GPU copy.
class KivPassthroughOperation : public KivOperationClass<KivPassthroughOperation> {
public:
    int processingMode() const override;
    // Whether its opacity gives any input back untouched (PassInput1 once it has one).
    bool passesInputOn() const;

protected:
    void init() override;
    void setUniforms() override;
};
