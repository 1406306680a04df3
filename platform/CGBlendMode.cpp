/*
 * Maps a blend mode number to a painter composition mode with one stateless switch.
 */
#include "platform/CGBlendMode.h"

// Takes a plain int, so a stored or computed number needs no check or cast first; the result is a
// usable mode for every input, which means a caller cannot tell an unknown number from normal.
QPainter::CompositionMode compositionModeForCGBlendMode(int mode) {
    switch (mode) {
        case kCGBlendModeMultiply: return QPainter::CompositionMode_Multiply;
        case kCGBlendModeScreen: return QPainter::CompositionMode_Screen;
        case kCGBlendModeOverlay: return QPainter::CompositionMode_Overlay;
        case kCGBlendModeDarken: return QPainter::CompositionMode_Darken;
        case kCGBlendModeLighten: return QPainter::CompositionMode_Lighten;
        case kCGBlendModeColorDodge: return QPainter::CompositionMode_ColorDodge;
        case kCGBlendModeColorBurn: return QPainter::CompositionMode_ColorBurn;
        case kCGBlendModeSoftLight: return QPainter::CompositionMode_SoftLight;
        case kCGBlendModeHardLight: return QPainter::CompositionMode_HardLight;
        case kCGBlendModeDifference: return QPainter::CompositionMode_Difference;
        case kCGBlendModeExclusion: return QPainter::CompositionMode_Exclusion;
        case kCGBlendModeClear: return QPainter::CompositionMode_Clear;
        // Source replaces the destination's alpha as well as its colour: a half-transparent source
        // leaves a half-transparent pixel, where SourceOver would blend the two.
        case kCGBlendModeCopy: return QPainter::CompositionMode_Source;
        case kCGBlendModeSourceIn: return QPainter::CompositionMode_SourceIn;
        case kCGBlendModeSourceOut: return QPainter::CompositionMode_SourceOut;
        case kCGBlendModeSourceAtop: return QPainter::CompositionMode_SourceAtop;
        case kCGBlendModeDestinationOver: return QPainter::CompositionMode_DestinationOver;
        case kCGBlendModeDestinationIn: return QPainter::CompositionMode_DestinationIn;
        case kCGBlendModeDestinationOut: return QPainter::CompositionMode_DestinationOut;
        case kCGBlendModeDestinationAtop: return QPainter::CompositionMode_DestinationAtop;
        case kCGBlendModeXOR: return QPainter::CompositionMode_Xor;
        // Plus adds the channels and stops at full intensity, so 200 + 100 gives 255.
        case kCGBlendModePlusLighter: return QPainter::CompositionMode_Plus;
        // Normal (0) has no case of its own and lands here too, along with 12 to 15 and 26.
        default: return QPainter::CompositionMode_SourceOver;
    }
}
