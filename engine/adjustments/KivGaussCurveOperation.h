#pragma once

#include "engine/adjustments/KivGaussCurveCache.h"
#include "engine/graph/KivGaussianPassLoops.h"
#include "engine/graph/KivOperation2.h"

#include <cstdint>
#include <memory>
#include <vector>

class KivStorage2;

// The base of the operations that blur inside their own program with the
// Gaussian blur's weight texture: the texture for the blur radius (pixels of
// level 1, halved per coarser level of the input) goes to the program as its
// auxiliary storage, with "curveLength" and "curveSum". "edgeMode" says how
// the input goes on beyond the layer.
//
// On a software renderer (or when set) a phase runs as CPU loops over the
// storages' RAM pixels instead, rows split across the worker pool: a phase
// that blurs sums each row with the same quantised weights as the program
// (along x in phase 1, along y in phase 2), and the subclass finishes the row.
class KivGaussCurveOperation : public KivOperation2 {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override;
    int processingMode() const override;
    void processGPU() override;
    void processCore(int core, int cores) override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }
    // A phase that blurs reads the clip widened by the curve along its axis.
    std::optional<CGRect> phaseInputClip(int phase, CGRect clip, int inLevel) const override;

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

    // The texels of the curve beyond its centre at the level: how far a
    // blurring phase reads on either side along its axis.
    int curveReach(int inLevel) const;

    // What a phase on the CPU reads and writes: inputs 1 and 2 and the output,
    // locked, over width × height pixels, of which it writes the draw clip's
    // columns [firstX, endX) of its rows.
    struct RowPass {
        int phase = 1;
        int width = 0, height = 0;
        int firstX = 0, endX = 0;
        const uint8_t* input = nullptr;
        std::ptrdiff_t inputBytesPerRow = 0;
        const uint8_t* original = nullptr;  // input 2, where the phase reads it
        std::ptrdiff_t originalBytesPerRow = 0;
        uint8_t* output = nullptr;
        std::ptrdiff_t outputBytesPerRow = 0;
        float curveSum = 0.0f;
    };
    // Whether the phase blurs its input (phases 1 and 2 here).
    virtual bool blursInPhase(int phase, float curveSum) const;
    // Whether the phase reads input 2.
    virtual bool readsOriginalInPhase(int) const { return false; }
    // Writes output row y over the pass's columns: `sums` holds their
    // premultiplied blur (from column firstX on) in a phase that blurs, null
    // in one that does not. Called on many threads at once. Here: the blur as
    // straight bytes, or the input row as it is.
    virtual void finishRow(const RowPass& pass, int y, const float* sums) const;

private:
    // The phase as CPU loops; false where it cannot run there (the program runs instead).
    bool runPhaseOnTheCPU();

    KivGaussCurveCache curve_;
    // The CPU loops' weights, for the radius they were made for.
    float loopsRadius_ = -1.0f;
    KivGaussianPassLoops loops_;
    RowPass pass_;
    int firstY_ = 0, endY_ = 0;  // the rows of the draw clip
    bool blurring_ = false;
    int stage_ = 0;  // 0: premultiplying the input, 1: finishing the rows
};
