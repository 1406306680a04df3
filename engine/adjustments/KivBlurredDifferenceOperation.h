#pragma once

#include "engine/adjustments/KivGaussCurveOperation.h"

// The base of the operations that set a pixel against its Gaussian blur: a
// horizontal pass ("phase" 1) and a vertical one (phase 2) blur the input by
// "radius", colour averaged premultiplied; phase 2 then hands the blur B and
// the unblurred pixel O, kept by the graph as input 2, to the subclass's
// formula. On the CPU (see the base) phase 2 hands the subclass's loop the
// original row and the blurred one.
class KivBlurredDifferenceOperation : public KivGaussCurveOperation {
public:
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    CGRect processingRectFromRect(CGRect rect, int inLevel) const override;
    int processingPhases() const override { return 2; }
    bool needsOriginalStorageInAllPhases() const override { return true; }
    void setUniforms() override;

protected:
    QString blurRadiusKey() const override { return QStringLiteral("radius"); }
    // Adds the shared uniforms, then `extraUniforms`, and builds the program
    // around `combine`: GLSL of a function
    // `highp vec4 combine(highp vec4 original, highp vec4 blurred)` over
    // straight colours, which may read the uniforms "amount" and "threshold".
    void initWithCombination(const char* combine, const QStringList& extraUniforms);

    bool readsOriginalInPhase(int phase) const override { return phase == 2; }
    void finishRow(const RowPass& pass, int y, const float* sums) const override;
    // The formula as a CPU loop over one row: `original` straight bytes,
    // `blurred` straight colour in 0 … 1 (4 floats a pixel), `to` bytes.
    virtual void combineRow(const uint8_t* original, const float* blurred, uint8_t* to, int width) const = 0;
};
