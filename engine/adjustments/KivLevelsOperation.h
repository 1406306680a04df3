#pragma once

#include "engine/graph/KivOperation2.h"

// Levels on the GPU: each of red, green, blue (and alpha when "processAlpha"
// is set and the pixel is not fully transparent) through its own input range,
// gamma and output range, then the three colour channels through the master
// ones. Levels are 0 to 1, gammas as the user sets them.
class KivLevelsOperation : public KivOperationClass<KivLevelsOperation> {
public:
    // The 25 float uniforms, in the order the program declares them.
    static const QStringList& levelNames();

    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
