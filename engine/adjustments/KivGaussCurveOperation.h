#pragma once

#include "engine/adjustments/KivGaussCurveCache.h"
#include "engine/graph/KivOperation2.h"

#include <memory>

class KivStorage2;

// The base of the operations that blur inside their own program with the
// Gaussian blur's weight texture: the texture for the blur radius (pixels of
// level 1, halved per coarser level of the input) goes to the program as its
// auxiliary storage, with "curveLength" and "curveSum". "edgeMode" says how
// the input goes on beyond the layer. The program runs on whatever renderer
// there is.
class KivGaussCurveOperation : public KivOperation2 {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override;
    void processGPU() override;

    // The cached weight texture for the current level-scaled radius, built
    // again when that radius changes.
    const std::shared_ptr<KivStorage2>& gaussCurveStorage();

protected:
    // The parameter holding the blur radius.
    virtual QString blurRadiusKey() const = 0;
    double blurRadius() const;
    float levelScaledRadius() const;
    // Sets "curveLength" and "curveSum" on the program.
    void setCurveUniforms();

private:
    KivGaussCurveCache curve_;
};
