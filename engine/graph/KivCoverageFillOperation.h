#pragma once

#include "engine/graph/KivOperation2.h"

#include <cstdint>
#include <initializer_list>

// The scheme of the render filters (stripes, checkerboard, vignette): a colour
// k laid over the input with a coverage α computed per pixel from the
// document location of its centre. Where α is 0 the pixel stays as it is;
// elsewhere, in straight colour, a′ = a + (1 − a) · α and
// rgb′ = ((1 − α) · rgb · a + α · k) / a′.
//
// The program always runs, also where the layer is empty, so the pattern
// reaches transparent areas. On a software renderer (or when set) the work
// runs as CPU loops over the worker pool instead, with the same coverage.
class KivCoverageFillOperation : public KivOperation2 {
public:
    int processingMode() const override;
    bool needsOutputStorageDetails() const override { return true; }
    void processGPU() override;
    void processCPU() override;
    void processCore(int core, int cores) override;
    bool writesOutputOnTheCPU() const override { return pixelLoopsOnTheCPU(); }

    // One pixel's coverage and colour, each 0 … 1.
    struct Fill {
        double alpha = 0;
        double red = 0, green = 0, blue = 0;
    };
    // The colour laid over one straight-colour RGBA8 pixel.
    static void composite(const Fill& fill, const uint8_t* in, uint8_t* out);

protected:
    // The program's file and its own uniforms; its text may use coverageFill(pixel, colour, coverage).
    void initWithProgram(const QString& fragmentShader, std::initializer_list<QString> uniforms);
    // Reads the parameters once before the CPU loops run.
    virtual void preparePass() = 0;
    // The fill at the document location of a pixel's centre, after preparePass.
    virtual Fill fillAt(double x, double y) const = 0;

private:
    bool runOnTheCPU();
};
