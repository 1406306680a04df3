#pragma once

#include <QString>

class KivOperation2;

// The shader texts of the blend-mode operations: the colour formula of every
// blend mode, the colour functions the formulas use, the hash noise of the
// dither and dissolve decisions, and the program templates the formulas go into.
//
// A formula is a statement that sets the vec3 `B` from the bottom colour `b` and
// the top colour `t` (straight colour, 0 to 1). The templates hold the two tags
// "_BLENDING_FORMULA_" and "_BLENDING_FUNCTIONS_".
namespace KivBlendShaders {

// The formula of a blend number; Normal (B = t) for every number outside 3 to 27
// (Dissolve blends its colour as Normal).
const QString& blendingFormula(int blending);

// Luminosity, saturation, clipping, setSaturation and setLuminosity, the
// per-channel helpers of the formulas that divide, and exactLevels(c, eightBit)
// with its uniforms "bottomIs8Bit" and "topIs8Bit" (set by
// setEightBitInputUniforms), which put colours sampled from 8-bit inputs back on
// exact multiples of 1/255.
const QString& blendingFunctions();
// Declares (add) and sets the two uniforms from the operation's inputs 1 and 2.
void addEightBitInputUniforms(KivOperation2& operation);
void setEightBitInputUniforms(KivOperation2& operation);

// noiseRand(co): the hash noise fract(sin(12.9898 h(co.x) + 78.233 h(co.y)) ·
// 43758.5453) with h(n) = fract(sin(n) · 43758.5453), or, seeded, with
// h(n) = fract(sin(n) · 43758.5453 · ditherSeed) (which then declares the
// "ditherSeed" uniform).
QString noiseFunctions(bool seeded);

// The start of a two-input fragment program: precision, both texture coordinates
// ("textureCoordinate" of input 1, "textureCoordinate2" of input 2), both samplers
// and the "inputAlpha" uniform.
const QString& twoInputHeader();

// The bottom pixel as `bottom`: sampled from input 1, or, in the variant with
// framebuffer reads, read from the output itself.
const QString& bottomRead();

// drawOver(bottom, colour, k, keepAlpha): the colour drawn source-over the bottom
// with coverage k (alpha mix(bottom.a, 1, k), colour mix(bottom, colour, k / alpha),
// the bottom's colour where nothing covers); with keepAlpha the colour mixed by k
// and the bottom's alpha kept.
const QString& drawOverFunction();

// ditherCoverage(k, levels): the coverage k snapped to one of `levels` levels,
// rounding up with a probability of its fraction (seeded noise at input 1's
// coordinate); unchanged when levels is 0.1 or less or k is about 0. Needs the
// seeded noiseFunctions.
const QString& ditherCoverageFunction();

// The tone weights of the dodge, burn and sponge tools: sinusLow (a bump from 0
// at 0 to 1 at 0.25 and back to 0 at 0.75), sinusMid (peak 1 at 0.5), sinusHigh
// (sinusLow mirrored) and linearHigh (0 below 0.3, then rising to 1).
const QString& toneFunctions();

// The stroke and fill template: the top is drawn into the bottom with the mode's
// colour, opacity "inputAlpha", alpha dithering and locked alpha.
const QString& strokeTemplate();
// The layer template: the layer (top) composited onto its backdrop (bottom) with
// the merge and result modes, optional dissolve and a forced opaque top.
const QString& layerTemplate();

// A template with both tags filled for one formula.
QString fillTemplate(const QString& shaderTemplate, const QString& formula);

}  // namespace KivBlendShaders
