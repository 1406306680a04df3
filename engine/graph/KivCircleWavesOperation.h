#pragma once

#include "engine/graph/KivCenteredDistortOperation.h"

// Turns concentric rings of the area alternately one way and the other: a
// pixel at distance d < 1 from "circleWavesCenter", in units of the area's
// half-axes, turns by "angle" · sin(2π · "count" · d) · (1 − d)², so "count"
// waves run across the radius, fading towards the rim. The area's basis is
// "circleWavesWidth" × "circleWavesHeight"; see KivCenteredDistortOperation.
class KivCircleWavesOperation : public KivOperationClass<KivCircleWavesOperation, KivCenteredDistortOperation> {
protected:
    void init() override;
    const Names& names() const override;
    bool mapNormalised(double angle, double count, double& nx, double& ny) const override;
};
