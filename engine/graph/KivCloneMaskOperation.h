#pragma once

#include "engine/graph/KivDabRasterizer.h"
#include "engine/graph/KivMaskOperation.h"

#include <optional>

// The clone's finalize pass: the moved source (input 1) with its alpha times
// the stroke's coverage (input 2's alpha) times "inputAlpha", as the mask
// program computes it.
//
// On a software renderer (or when set) the pass runs as CPU loops over the
// storages' RAM pixels instead of the program: only over the draw's clip (the
// changed part of the tile), rows split across the worker pool when there are
// enough of them. An input holding no RAM pixels is read as its plain colour,
// from its copy kept elsewhere (`ramPixelsOfInputs`), or its rows of the clip
// read back; a tile of the document's own that holds its pixels in a texture
// is moved into RAM for good first, so that the next samples read it there.
// Where the loops cannot stand in for the draw (a missing input, storages of
// other sizes or formats than RGBA bytes or half floats, packed, a draw through
// part of a texture) the program runs.
class KivCloneMaskOperation : public KivOperationClass<KivCloneMaskOperation, KivMaskOperation> {
public:
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return onTheCPU(); }
    void processCore(int core, int cores) override;

    bool onTheCPU() const;
    void setOnTheCPU(std::optional<bool> onTheCPU) { onTheCPU_ = onTheCPU; }
    // Runs the loops over the draw's clip; false, with the output untouched,
    // where they cannot stand in for the program.
    [[nodiscard]] bool processOnTheCPU();

    // Masks the columns [left, right) of the rows [first, end): the source's
    // colour with its alpha times the coverage's alpha times the opacity (each
    // target RGBA bytes or half floats, rounded as a framebuffer of the output's
    // format rounds).
    static void mask(const KivDabRasterizer::Target& source, const KivDabRasterizer::Target& coverage,
                     const KivDabRasterizer::Target& output, float opacity, int left, int right, int first, int end);

private:
    std::optional<bool> onTheCPU_;
    // The pass being run, set on the calling thread for the workers.
    struct Pass {
        KivDabRasterizer::Target source, coverage, output;
        float opacity = 1;
        int left = 0, right = 0, first = 0, end = 0;
    };
    Pass pass_;
};
