#pragma once

#include <QString>

class KivOperation2;

// The shader texts of the dab and finalize operations, assembled from their
// sources, and the pattern uniforms they share.
//
// A program template may hold the tags "_BOTTOM_READ_" (the pixel beneath as
// `bottom`), "_PATTERN_FUNCTIONS_" (patternCoverage(c, coordinate): a coverage
// modulated by a pattern anchored to the document), "_ACCUMULATION_" (a statement
// that may adjust the accumulated alpha `A`) and the shared ones that
// KivOperationShaders::program fills ("_TWO_INPUT_HEADER_",
// "_SEEDED_NOISE_FUNCTIONS_" …).
namespace KivDrawShaders {

// How the pixel beneath is read.
enum class BottomRead {
    Texture,          // from input 1 only
    FramebufferToo,   // from input 1, or from the framebuffer in the program that reads it
};

// The template "<name>.glsl" with its tags filled.
QString program(const QString& name, BottomRead read, const QString& accumulation = QString());

// Declares the pattern uniforms and the tile geometry the pattern needs.
void addPatternUniforms(KivOperation2& operation);
// Sets them from the parameters "patternWidth", "patternHeight", "patternScale",
// "patternInvert", "patternBrightness", "patternContrast" (turned into the slope
// "patternContrastSlant") and "patternBlending", and the output tile's geometry.
// A "patternWidth" below 1 switches the pattern off and sets nothing else of it.
// The opacity comes from the operation's own pattern opacity when
// `opacityFromField` and that is set, else from the parameter "patternOpacity".
void setPatternUniforms(KivOperation2& operation, bool opacityFromField);

// The slope of a pattern contrast: c + 1 up to 1, tan((c + 1) π / 4) above.
double patternContrastSlant(double contrast);

}  // namespace KivDrawShaders
