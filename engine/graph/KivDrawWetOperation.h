#pragma once

#include "engine/graph/KivOperation2.h"

// What the four wet dab operations share: one dab of the wet paint brush into
// one tile. Input 1 is the destination, the aux storage an optional pattern;
// the tip and the wet content (the paint carried on the brush, centred on the
// dab) are input 2 and auxiliary 2 in one order or the other. The tip's
// coverage times "inputAlpha" mixes the wet content into the destination;
// "inputAlpha2" above 0 then deposits "inputColor" by that much paint load, and
// below 0 (the mono family only) smudges: premultiplied mixing, no colour.
// "wetScaleX", "wetScaleY" and "wetAngle" place the wet content under the dab.
// Half-packed inputs are read unpacked. GPU only.
class KivDrawWetOperation : public KivOperation2 {
public:
    bool needsOutputStorageDetails() const override { return true; }
    void processCPU() override {}

protected:
    void init() override;
    void setUniforms() override;
    // The tip is input 2 and the wet content auxiliary 2 (else the other way round).
    virtual bool monoFamily() const = 0;
    // The program reads the destination from the framebuffer when drawn in
    // place and writes half-packed pixels.
    virtual bool fetchVariant() const = 0;

private:
    const KivStorage2* wetStorage() const;
};
