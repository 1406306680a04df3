#pragma once

#include "engine/graph/KivOperation2.h"

// Takes each pixel from a random place at most "amount" document pixels
// away: with R1, R2 the location's hashes under "randomSeed", ρ = R1 · amount
// and α = R2 · 2π, the pixel at q (the location truncated) becomes the input
// pixel at q + (int(ρ cos α + 0.5), int(ρ sin α + 0.5)), read at its centre.
// "edgeMode" fills the input beyond the layer.
class KivDiffuseOperation : public KivOperationClass<KivDiffuseOperation> {
public:
    static constexpr int kMaxAmount = 500;

    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    // The rectangle grown by amount + 1 on every side.
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect destRectFromRect(CGRect rect) const override { return sourceRectFromRect(rect, 1); }
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override { return sourceRectFromRect(rect, inLevel); }
    void setUniforms() override;

protected:
    void init() override;

private:
    int amount() const;
};
