#pragma once

#include "engine/graph/KivOperation2.h"

// The base of the stroke and fill blends: input 1 (bottom) is a layer's current
// content, input 2 (top) the freshly drawn stroke or fill, the output the layer's
// new content. Each blend mode is a subclass that builds the stroke program with
// its colour formula. Parameters: "inputAlpha" (opacity of the top; the
// operation's own inputAlpha when set, 1 when neither is given), "lockAlpha"
// (1 keeps the bottom's alpha), "ditherStrength" (number of alpha levels the
// coverage is dithered to; none at 0.1 or less). An empty or missing top passes
// the bottom through without a draw.
//
// The Normal mode has CPU loops too (KivDabRasterizer::merge): where pixel
// loops run on the CPU they stand in for the draw over the input rectangle.
class KivBlendOperation : public KivOperationClass<KivBlendOperation> {
public:
    // Registers the uniforms and builds the stroke program with the formula.
    void setGPUProgramWithBlendingFormula(const QString& formula) override;
    void processGPU() override;
    bool writesOutputOnTheCPU() const override { return normal_ && !glBlending() && pixelLoopsOnTheCPU(); }

    // Where the loops merge into an output held in RAM, a bottom of the
    // document's own that holds its pixels in a texture is moved into RAM for
    // good first, so that the next merges over the tile read it there instead
    // of reading the clip's rows back from the texture each time (the stroke
    // drawables turn it on where their dabs are laid on the CPU).
    void setMovesBottomIntoRAM(bool moves) override { movesBottomIntoRAM_ = moves; }
    // That move for any merge of a bottom (input 1) into an output: done only
    // where the loops merge into an output in RAM, so that whether the loops
    // or the program merge is the same with the bottom in RAM or not.
    static void moveBottomIntoRAM(KivOperation2& merge);

protected:
    void setUniforms() override;
    // The move setMovesBottomIntoRAM asks for, before a merge by the loops.
    void moveBottomIntoRAMIfAsked();

private:
    bool normal_ = false;
    bool movesBottomIntoRAM_ = false;
};
