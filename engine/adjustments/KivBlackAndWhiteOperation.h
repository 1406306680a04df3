#pragma once

#include "engine/graph/KivOperation2.h"

// Black and white on the GPU, alpha kept: a grey by "method" (1 luminosity,
// 2 lightness, 3 average, 4 min, 5 max), lightened or darkened per hue family
// ("red", "yellow", "green", "cyan", "blue", "magenta", −1 to 1) in proportion
// to the pixel's chroma; with "tint" the grey is given the hue of "inputColor"
// at the same luminosity.
class KivBlackAndWhiteOperation : public KivOperationClass<KivBlackAndWhiteOperation> {
public:
    // The six hue-family weights, from red round the hue circle.
    static const QStringList& familyNames();

    int processingMode() const override { return KivProcessingModeGPU; }

protected:
    void init() override;
    void setUniforms() override;
};
