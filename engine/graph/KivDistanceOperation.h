#pragma once

#include "engine/graph/KivDistanceField.h"
#include "engine/graph/KivOperation2.h"

// A distance field measured from the alpha edge of input 1, turned into an alpha
// falloff: a GPU program in two phases. Phase 1 finds, for every pixel, the
// nearest covered pixel along its row (red: whole pixels / 255, green: that
// pixel's uncovered fraction) and along its column (blue, alpha); phase 2 takes
// the smallest Euclidean distance D over the rows and columns within the radius
// and writes alpha v = 1 − D / (r + 1), made harder by "hardness" (v at or
// above 1 − hardness reads 1) and anti-aliased over the last pixel.
//
// Parameters: "radius" r (whole pixels of level 1; radii 1 and 2 keep their
// size at coarser levels), "hardness" (0–1), "position" (1 outside the shape,
// 2 inside it, 3 a band centred on its edge with half the radius; any other
// value reads as 1), "invertOutput" (1: 1 − v). Distances travel as whole
// pixels in 8-bit channels, so the radius is kept below 244.
//
// On a software renderer (or when set) the work runs as CPU loops over the
// worker pool in one phase instead: a distance field found in time linear in
// the pixels whatever the radius (KivDistanceField), then the same falloff.
class KivDistanceOperation : public KivOperationClass<KivDistanceOperation> {
public:
    static constexpr int kMaxRadius = 243;

    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    int processingPhases() const override { return pixelLoopsOnTheCPU() ? 1 : 2; }
    bool needsOutputStorageDetails() const override { return true; }
    bool needsRGBAInput1() const override { return true; }
    bool needsRGBAOutput() const override { return true; }
    int edgeMode() const override { return KivEdgeModeTransparent; }
    int processingMode() const override;
    void setUniforms() override;
    void processGPU() override;
    void processCore(int core, int cores) override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }

    // The radius the program uses at a level: r scaled to it, but never below r
    // for radii 1 and 2.
    double levelRadius(int level) const;

    // Draws the first two phases of an operation's program in turn (phase 1
    // into a storage shaped like the output, phase 2 from it into the output):
    // where CPU loops stand in for both in one phase but cannot run.
    static void drawFirstTwoPhasesInTurn(KivOperation2& operation);

    // The program "<name>.glsl" with the shared searches of the distance
    // programs in place of "_DISTANCE_FUNCTIONS_".
    static QString programWithDistanceFunctions(const QString& name);

protected:
    void init() override;

private:
    int integerRadius() const;
    // How far the two phases read around an output pixel at the level, in pixels.
    double reachInPixels(int level) const;
    // The position as the programs take it: 2 or 3, else 1.
    int position() const;
    // The falloff as CPU loops; false where they cannot run (nothing drawn).
    bool runOnTheCPU();

    KivDistanceField field_;
    float reach_ = 1.0f;
    float smoothness_ = 1.0f;
    bool invert_ = false;
};
