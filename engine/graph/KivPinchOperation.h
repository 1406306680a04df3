#pragma once

#include "engine/graph/KivCenteredDistortOperation.h"

// Pulls the pixels of the area towards "pinchCenter" ("amount" > 0) or pushes
// them out (< 0, the amount doubled): a pixel at distance d < 1 from the
// centre, in units of the area's half-axes, samples at d · sin(π/2 · d)^−e.
// The centre itself samples the centre. The area's basis is "pinchWidth" ×
// "pinchHeight"; see KivCenteredDistortOperation.
class KivPinchOperation : public KivOperationClass<KivPinchOperation, KivCenteredDistortOperation> {
protected:
    void init() override;
    const Names& names() const override;
    double mappingValue(double amount) const override { return amount < 0 ? 2.0 * amount : amount; }
    bool mapNormalised(double exponent, double, double& nx, double& ny) const override;
};
