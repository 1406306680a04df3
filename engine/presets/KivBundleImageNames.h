#pragma once

#include <array>
#include <string_view>

// The pictures of the application bundle that the stamp and pattern libraries'
// built-in groups and the built-in brushes name. The preset images generator
// (tools/presetimages) draws every one of them at build time; the libraries
// load them by these names.
namespace KivBundleImageNames {

// The built-in stamp group, in its order.
inline constexpr std::array<std::string_view, 82> Stamps = {
    "Abstract1.png", "AcrylStamp.png", "AcrylStamp2.png", "ChalkStamp.png", "Circle1.png", "Circle2.png",
    "Circle3.png", "Circle4.png", "Circle4RoughTransp.png", "Circle4SemiTransp.png", "Circle4Transp.png",
    "Circle5.png", "Circle6.png", "Circle7.png", "Circle8.png", "Cloud.png", "CoalStamp.png", "DiamondStamp.png",
    "Dots.png", "Dots10.png", "Dots2.png", "Dots3.png", "Dots4.png", "Dots5.png", "Dots6.png", "Dots7.png",
    "Dots8.png", "Dots9.png", "Dust1Stamp.png", "EmptyPattern.png", "EmptyStamp.png", "Flame.png", "FurStamp.png",
    "GrungeStamp.png", "GrungeStamp2.png", "GrungeStamp3.png", "GrungeStamp4.png", "GrungeStamp5.png",
    "GrungeStamp6.png", "GrungeStamp7.png", "GrungeStamp8.png", "InkingAuxStamp.png", "InkingStamp.png",
    "Leaves.png", "Legacy.png", "Marker1Stamp.png", "Marker2Stamp.png", "Marker3Stamp.png", "Marker4Stamp.png",
    "MediumRectStamp.png", "MessStamp1.png", "MessStamp2.png", "NoiseStamp1.png", "NoiseStamp2.png",
    "Pencil1.png", "Pencil2.png", "Quads.png", "RakeStamp.png", "ShadingPencil.png", "ShadingStamp.png",
    "SmallRectStamp.png", "SmallRoundGrayStamp.png", "Specks1.png", "Specks1Rough.png", "Specks2.png",
    "Specks2Rough.png", "Specks3.png", "Specks3Rough.png", "Specks4.png", "Specks4Rough.png", "Specks5.png",
    "Specks6.png", "Specks7.png", "Splat.png", "SplatterStamp.png", "SpongeAuxStamp.png", "SpongeStamp.png",
    "Stain.png", "Stains.png", "Strokes.png", "StrokesStamp.png", "ThinFlame2.png"};

// The built-in pattern group, in its order.
inline constexpr std::array<std::string_view, 16> Patterns = {
    "PerlinNoisePattern.png", "PerlinStretchPattern.png", "NoisePattern.png", "Paper2Pattern.png",
    "FabricPattern.png", "PerlinGainedWithDust.png", "EmptyPattern.png", "GrungePattern.png",
    "GrungePattern2.png", "GrungePattern3.png", "GrungePattern4.png", "GrungePattern5.png",
    "GrungePattern6.png", "GrungePattern7.png", "GrungePattern9.png", "PerlinGained2.png"};

// Tips the built-in brushes name that no group holds.
inline constexpr std::array<std::string_view, 1> OtherTips = {"Watercolor.png"};

// The tile of a pattern made where none is chosen.
inline constexpr std::string_view DefaultPattern = "PatternDefault.png";

}  // namespace KivBundleImageNames
