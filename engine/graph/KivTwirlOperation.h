#pragma once

#include "engine/graph/KivCenteredDistortOperation.h"

// Turns the pixels about "twirlCenter" by "angle" (radians) times (1 − d)²,
// d the distance from the centre in units of the area's half-axes: the full
// angle at the centre, none on the rim and beyond. The area's basis is
// "twirlWidth" × "twirlHeight"; see KivCenteredDistortOperation.
class KivTwirlOperation : public KivOperationClass<KivTwirlOperation, KivCenteredDistortOperation> {
protected:
    void init() override;
    const Names& names() const override;
    bool mapNormalised(double angle, double, double& nx, double& ny) const override;
};
