#pragma once

#include <QString>

// Shared shader text that every fragment shader of a pixel operation can pull in
// through its template tags ("_HALFPACK_FUNCTIONS_", "_FILTER_LOCATIONS_FUNCTIONS_").
namespace KivOperationShaders {

// halfPack(v) and halfUnpack(h) for float, vec3 and vec4: values in [0, 1] spread
// evenly over the 30 binades of half floats, the sign of 2v − 1 in the sign bit.
const QString& halfPackFunctions();

// The tile-geometry uniforms and the fil… functions that map fragment and texture
// coordinates to document and layer locations and sample there.
const QString& filterLocationFunctions();

// The program "<name>.glsl" with the shared texts in place: "_ONE_INPUT_HEADER_"
// (high precision, "textureCoordinate" and the sampler "inputImageTexture"),
// "_SECOND_INPUT_HEADER_" ("textureCoordinate2" and "inputImageTexture2"),
// "_INPUT_1_READ_" (input 1 as `b`, read from the framebuffer in the variant with
// framebuffer reads), and "_TWO_INPUT_HEADER_", "_BOTTOM_READ_",
// "_NOISE_FUNCTIONS_", "_SEEDED_NOISE_FUNCTIONS_", "_DRAW_OVER_FUNCTION_",
// "_DITHER_COVERAGE_FUNCTION_" and "_TONE_FUNCTIONS_" (see KivBlendShaders). The
// tags filled when a program is built (prepareFragmentShader) stay.
QString program(const QString& name);
// The same for a text already loaded.
QString fill(QString text);

}  // namespace KivOperationShaders
