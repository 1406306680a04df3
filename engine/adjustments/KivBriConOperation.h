#pragma once

#include "engine/graph/KivOperation2.h"

// Brightness and contrast on the GPU, per colour channel, alpha kept: in
// linear mode a straight contrast line about 0.5 then the brightness added; in
// curve mode brightness bends the tones towards a dark or a light curve, then
// contrast steepens them along a sine. "brightness" and "contrast" are −1 to 1,
// "linear" chooses the mode.
class KivBriConOperation : public KivOperationClass<KivBriConOperation> {
public:
    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
