/*
 * Lists brush recipes as data, so that a caller can loop over them instead of naming the library's
 * methods one by one. Each entry pairs labels with a callable that holds no library: the caller
 * hands over a container and a name, and only then is the recipe method run and a brush made.
 * Recipes that take just a name get the caller's, through a small adapter; those with further
 * arguments are wrapped in lambdas that fix them. Several of these lambdas ignore the caller's
 * name, so the name asked for and the name the recipe is given can differ.
 */
#pragma once

#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Every built-in brush recipe, called as the library's groups call it, with
// the tool kind it paints with and the set of recipes it belongs to.
namespace builtinbrushes {

// The kind is written by hand for each entry and not read from the brush, so a recipe that changes
// its tool needs its entry changed too. Smudge occurs only among the PaintingAndDrawing entries.
enum class ToolKind { Wet, Smudge, Paint };
// The entries below stand in this order, all of one set before the next, so filtering by set keeps
// a contiguous run of the list.
enum class Set { PaintingAndDrawing, Assorted, Textured };

// Built by aggregate initialisation in catalogue(), so the order of the fields is part of every
// row there; a field added in the middle shifts them all.
struct Entry {
    Set set;
    ToolKind tool;
    // The entry's own label. It is not passed to make by itself, and it need not equal the text
    // inside the recipe call: "Hard 30" passes "Hard" to roundBrushWithSize.
    QString name;
    // Takes the container by reference at call time, so an entry can be kept while libraries come
    // and go. The name is a request: a lambda with an unnamed second parameter drops it, as the
    // one for "Pen" does, while "Big Sponge" hands it on.
    std::function<std::shared_ptr<KivBrushPresetItem>(KivBrushesPresetContainer&, const QString& name)> make;
};

// Builds a new vector on each call, so a caller can filter or reorder its copy freely. It must be
// inline because the header may be included in several test sources, which would otherwise each
// define it.
inline std::vector<Entry> catalogue() {
    using C = KivBrushesPresetContainer;
    // One-letter names keep each row to a readable width. They are used only to fill in the
    // entries, outside the lambdas, which capture nothing.
    const auto W = ToolKind::Wet, S = ToolKind::Smudge, P = ToolKind::Paint;
    const auto A = Set::PaintingAndDrawing, B = Set::Assorted, T = Set::Textured;
    // Turns a pointer to a method taking only a name into a callable of the type make needs. A
    // method with more parameters can't go through it, since a member pointer carries no default
    // arguments; such a recipe needs its own lambda.
    const auto named = [](auto method) {
        // The pointer is captured by value, because the returned callable outlives this function's
        // locals. The brackets around c.*method are required: a call binds tighter than .*, and
        // without them the line doesn't compile.
        return [method](C& c, const QString& name) { return (c.*method)(name); };
    };
    // The list keeps its written order. A recipe with fixed arguments states them here, so "Wet
    // Oil Paint" is oilPaint2WithWet with true and 125, and changing the numbers here changes what
    // is made without touching the library.
    return {
        {A, W, "Wet Mixer", [](C& c, const QString&) { return c.wetMixerWithName("Wet Mixer", true); }},
        {A, W, "Rough Mixer", named(&C::wetRoughMixerWithName)},
        {A, W, "Oil Grunge", named(&C::wetOilGrunge1WithName)},
        {A, W, "Oil Paint", [](C& c, const QString&) { return c.wetOilPaint2WithWet(true, 90, "Oil Paint"); }},
        {A, W, "Oil Bristle", [](C& c, const QString&) { return c.oilBristleWithStamp("Specks4.png", 130, true, "Oil Bristle"); }},
        {A, W, "Colored Diffuse", [](C& c, const QString&) { return c.wetDiffuseWithStamp("Specks5.png", 80, 2, "Colored Diffuse"); }},
        {A, W, "Canvas Strokes", named(&C::wetCanvasStrokesWithName)},
        {A, W, "Perfect Colorizer", named(&C::wetPerfectColorizerWithName)},
        {A, S, "Fast Smudge", named(&C::fastSmudgeWithName)},
        {A, S, "Noisy Smudge", named(&C::wetNoisySmudgeWithName)},
        {A, W, "Wet Oil", named(&C::wetOilWithName)},
        {A, S, "Acryl Mixer", [](C& c, const QString&) { return c.smudgeMixerWithStamp("AcrylStamp.png", 70, "Acryl Mixer"); }},
        {A, S, "Bristle Smudge",
         [](C& c, const QString&) { return c.smudgeBristleWithStamp("Specks4.png", 200, true, 0.05f, "Bristle Smudge"); }},
        {A, S, "Water", named(&C::smudgeWaterWithName)},
        {A, S, "Diffuse", [](C& c, const QString&) { return c.smudgeDiffuseWithStamp("Specks5.png", 80, 2, "Diffuse"); }},
        {A, S, "Grainer", named(&C::smudgeGrainerWithName)},
        {A, S, "Basic Smudge", [](C& c, const QString&) { return c.smudgeBrushWithHardness(0, 0.02f, 0.3f, 0.05f, "Basic Smudge"); }},
        {A, P, "Taper", [](C& c, const QString&) { return c.legacyMorvessanBrush(); }},
        {A, P, "Legacy Morvessan 2", [](C& c, const QString&) { return c.legacyMorvessan2Brush(); }},
        {A, P, "Calligraphy", [](C& c, const QString&) { return c.calligraphyBrush(); }},
        {A, P, "Calligraphy Arabic", [](C& c, const QString&) { return c.calligraphyArabicBrush(); }},
        {A, P, "Hard 30", [](C& c, const QString&) { return c.roundBrushWithSize(30, 2000, 1, 0.25f, 2, 1, 1, "Hard"); }},
        {A, P, "Natural Pencil HB", [](C& c, const QString&) { return c.realPencilBrushHB(); }},
        {A, P, "Natural Pencil 3B", [](C& c, const QString&) { return c.realPencilBrush5B(); }},
        {A, P, "Sharp Pencil (Tilt)", [](C& c, const QString&) { return c.sharpPencilBrush(); }},
        {A, P, "Dull Pencil (Tilt)", [](C& c, const QString&) { return c.dullPencilBrush(); }},
        {A, P, "Shading Pencil",
         [](C& c, const QString&) { return c.shadingPencilWithPattern("PerlinNoisePattern.png", 0.7f, "Shading Pencil"); }},
        {A, P, "Airbrush", [](C& c, const QString&) { return c.airbrushBrush(); }},
        {A, P, "Noisy Airbrush", [](C& c, const QString&) { return c.noisyAirbrushBrush(); }},
        {A, P, "Shading Airbrush", [](C& c, const QString&) { return c.shadingAirbrushBrush(); }},
        {A, P, "Shading", [](C& c, const QString&) { return c.shadingWithPattern("PerlinNoisePattern.png", 0.7f, "Shading"); }},
        {A, P, "Wax Crayon", [](C& c, const QString&) { return c.charcoalWithPattern("PerlinStretchPattern.png", "Circle2.png", "Wax Crayon"); }},
        {A, P, "Pencil Crayon (Tilt)", [](C& c, const QString&) { return c.pencilCrayonBrush(); }},
        {A, P, "Crayon", [](C& c, const QString&) { return c.crayonBrush(); }},
        {A, P, "Pen", [](C& c, const QString&) { return c.inkPenBrush(); }},
        {A, P, "Precise Pen", [](C& c, const QString&) { return c.sensitiveInkPenBrush(); }},
        {A, P, "Ink", [](C& c, const QString&) { return c.inkingBrushWithSqueeze(1, 20, true, true, "Ink"); }},
        {B, P, "Coal", named(&C::coal3BrushWithName)},
        {B, P, "Neon", named(&C::neonWithName)},
        {B, P, "Round Thin Marker", named(&C::marker1WithName)},
        {B, P, "Real Marker (Tilt)", named(&C::marker2WithName)},
        {B, P, "Old Marker", named(&C::marker3WithName)},
        {B, P, "Dry Marker", named(&C::marker4WithName)},
        {B, P, "Clean Marker", named(&C::marker5WithName)},
        {B, P, "Special Ink", named(&C::specialInkWithName)},
        {B, P, "Grunge", named(&C::grunge3WithName)},
        {B, P, "Dots", named(&C::dots1WithName)},
        {B, P, "Specks", named(&C::dots2WithName)},
        {B, P, "Splatters", named(&C::splatters2WithName)},
        {B, P, "Watercolor", [](C& c, const QString&) { return c.watercolorWithName("Watercolor", false); }},
        {B, P, "Acryl", named(&C::acryl1WithName)},
        {B, W, "Soft Acryl", named(&C::acryl2WithName)},
        {B, P, "Acryl 3", named(&C::acryl3WithName)},
        {B, W, "Rough Acryl", named(&C::acryl4WithName)},
        {B, P, "Acryl 5", named(&C::acryl5WithName)},
        {B, W, "Color Acryl", named(&C::acryl6WithName)},
        {B, P, "Stains", named(&C::stainsWithName)},
        {B, P, "Flame", named(&C::flame1WithName)},
        {B, P, "Thin Flame", named(&C::flame2WithName)},
        {B, P, "Quads", named(&C::quadsWithName)},
        {B, P, "Rects", named(&C::rectsWithName)},
        {B, P, "Lines", named(&C::linesWithName)},
        {B, P, "Clouds", named(&C::cloudsWithName)},
        {B, P, "Abstract 1", named(&C::abstract1WithName)},
        {B, P, "Abstract 2", named(&C::abstract2WithName)},
        {B, P, "Abstract 3", named(&C::abstract3WithName)},
        {B, P, "Abstract 4", named(&C::abstract4WithName)},
        {B, P, "Stroke", named(&C::strokeWithName)},
        {T, P, "Big Sponge", [](C& c, const QString& n) { return c.spongeBrushWithScale(1, n); }},
        {T, W, "Wet Pen", named(&C::wetInkPenWithName)},
        {T, P, "Fur", named(&C::furBrushWithName)},
        {T, P, "Grunge 1", named(&C::grunge1WithName)},
        {T, P, "Grunge Hollowed", named(&C::grunge2WithName)},
        {T, P, "Grunge 4", named(&C::grunge4WithName)},
        {T, P, "Splatters With Fog", named(&C::splatters1WithName)},
        {T, P, "Dust", named(&C::dust1WithName)},
        {T, P, "Paint", named(&C::paint1WithName)},
        {T, P, "Chalk", named(&C::chalkWithName)},
        {T, P, "Specks 1", [](C& c, const QString& n) { return c.specksWithStamp("Specks1.png", 256, n); }},
        {T, P, "Dry Ink 1 (Tilt)", named(&C::dryInk1WithName)},
        {T, P, "Dry Ink 2 (Tilt)", named(&C::dryInk2WithName)},
        {T, P, "Dry Paint 1", named(&C::dryBrush1WithName)},
        {T, P, "Rake Ink", named(&C::rakeInk1WithName)},
        {T, P, "Lines Ink", named(&C::lineInk1WithName)},
        {T, P, "Old Ink", named(&C::blottyInk1WithName)},
        {T, P, "Wet Crayon (Tilt)", [](C& c, const QString&) { return c.crayon2Brush(); }},
        {T, P, "Colored Oil Paint", named(&C::oilPaint1WithName)},
        {T, W, "Wet Oil Paint", [](C& c, const QString& n) { return c.oilPaint2WithWet(true, 125, n); }},
        {T, P, "Small Aquarel", [](C& c, const QString& n) { return c.oilPaint3WithSize(100, n); }},
        {T, P, "Grunge Aquarel", named(&C::oilGrunge1WithName)},
        {T, P, "Wet Aquarel", named(&C::oilGrunge2WithName)},
        {T, P, "Color Leaves", [](C& c, const QString& n) { return c.leavesWithImage("Leaves.png", n); }},
        {T, P, "Natural Pencil", named(&C::pencil2WithName)},
        {T, P, "Thick Coal", named(&C::coal1BrushWithName)},
        {T, P, "Thin Coal", named(&C::coal2BrushWithName)},
    };
}

}  // namespace builtinbrushes
