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

// How the two-input fragment shaders read input 1 as "b": from its texture, or
// with a variant that reads the pixel under the fragment from the framebuffer
// (for drawing in place where framebuffer reads exist).
enum class Input1Read { Texture, WithFramebufferVariant };

// A fragment shader template: high precision, the declarations, then main() with
// `body`. The one-input form has "b" = input 1 at "textureCoordinate"; the
// two-input form also has "t" = input 2 at "textureCoordinate2".
QString noInputFragmentShader(const QString& declarations, const QString& body);
QString oneInputFragmentShader(const QString& declarations, const QString& body);
QString twoInputFragmentShader(const QString& declarations, const QString& body,
                               Input1Read read = Input1Read::Texture);

}  // namespace KivOperationShaders
