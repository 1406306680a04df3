/*
 * Defines the rows of the fixed option lists and the lookups over them. Small helpers build rows
 * and sections, and a macro turns each definition into an accessor that builds its list on the
 * first call and returns the same object from then on. The addresses are therefore stable, which
 * lets all() collect pointers and lets containers keep references. Searches by name and by
 * blending number run over these shared lists, which are constant once built. Row order is the
 * order in which rows are shown and written, while the number identifies an option wherever it
 * stands.
 */
#include "engine/properties/KivOptionLists.h"

#include <algorithm>
#include <initializer_list>

namespace {

using Base = KivOptionList::Base;

// A row whose key is its name.
KivOptionRow row(int number, const char* name) {
    // The key follows the name here, so changing the shown text also changes the key. Use keyed()
    // where the two have to differ, as for "PassThrough", shown as "Pass Through".
    return KivOptionRow{QString::fromUtf8(name), QString::fromUtf8(name), number};
}
// A row with a key of its own.
KivOptionRow keyed(int number, const char* key, const char* name) {
    // The number comes first in the call but last in the row, whose members are filled in order:
    // key, name, number.
    return KivOptionRow{QString::fromUtf8(key), QString::fromUtf8(name), number};
}
KivOptionRow separator() {
    // The number marks the row as a separator. The container writes such a row with addSeparator()
    // rather than as an item, and the lookups by number skip it.
    return KivOptionRow{QStringLiteral("Separator"), QStringLiteral("Separator"), KivOptionRow::SeparatorNumber};
}

KivOptionList list(const char* containerClassName, const char* name, Base base, const char* itemClassName,
                   const char* itemProperty, std::vector<KivOptionRow> rows) {
    // The values fill the members of KivOptionList in their order, so a member added or moved
    // there has to be matched here. The rows are taken by value and moved in, which avoids a
    // second copy of them.
    return KivOptionList{QString::fromUtf8(containerClassName), QString::fromUtf8(name), base,
                         QString::fromUtf8(itemClassName), QString::fromUtf8(itemProperty), std::move(rows)};
}

// Rows with separators where `sections` break: each inner list is one section.
std::vector<KivOptionRow> sections(std::initializer_list<std::vector<KivOptionRow>> parts) {
    // The six parts of the image sizes, for example, hold 1, 3, 6, 4, 4 and 6 rows, which gives 24
    // options, 5 separators and 29 rows in all.
    std::vector<KivOptionRow> rows;
    for (const auto& part : parts) {
        // Testing the rows gathered so far, not the part, puts separators between parts and none
        // at the start. Parts after the first must not be empty: an empty one would still add its
        // separator and leave two in a row, or one at the end.
        if (!rows.empty()) rows.push_back(separator());
        // Copied, because the elements of an initializer list are constant and cannot be moved
        // from.
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

// The layer blend modes in their six sections.
std::vector<KivOptionRow> layerBlendingRows() {
    // The modes are numbered 1 to 27 without gaps. With the five separators between the sections
    // the list has 32 rows, so a row's index is not its number less one: Darken is number 3 but
    // stands at index 3, after two modes and a separator.
    return sections({
        {row(1, "Normal"), row(2, "Dissolve")},
        {row(3, "Darken"), row(4, "Multiply"), row(5, "Color Burn"), row(6, "Linear Burn"), row(7, "Darker Color")},
        {row(8, "Lighten"), row(9, "Screen"), row(10, "Color Dodge"), row(11, "Linear Dodge - Add"),
         row(12, "Lighter Color")},
        {row(13, "Overlay"), row(14, "Soft Light"), row(15, "Hard Light"), row(16, "Vivid Light"),
         row(17, "Linear Light"), row(18, "Pin Light"), row(19, "Hard Mix")},
        {row(20, "Difference"), row(21, "Exclusion"), row(22, "Subtract"), row(23, "Divide")},
        {row(24, "Hue"), row(25, "Saturation"), row(26, "Color"), row(27, "Luminosity")},
    });
}

// One first section, then the whole layer list with its separators.
std::vector<KivOptionRow> layerBlendingRowsAfter(KivOptionRow first) {
    // The extra option leads the list although its number is higher than those that follow: Pass
    // Through is 28 and Disabled is 31. The result has 34 rows, of which 28 are options and 6 are
    // separators.
    std::vector<KivOptionRow> rows{std::move(first), separator()};
    const auto layer = layerBlendingRows();
    rows.insert(rows.end(), layer.begin(), layer.end());
    return rows;
}

// The short, unsectioned blend lists of brush tips and textures.
std::vector<KivOptionRow> brushTipBlendingRows(bool texture) {
    // The modes shared with the layer list keep the numbers they have there, so Multiply is 4 in
    // both and a stored number means the same mode whichever list it came from. Only the order
    // differs. Without the texture rows the list has 8 entries, with them 10.
    std::vector<KivOptionRow> rows{row(4, "Multiply"),    row(3, "Darken"),   row(5, "Color Burn"),
                                   row(6, "Linear Burn"), row(10, "Color Dodge"), row(13, "Overlay"),
                                   row(19, "Hard Mix")};
    // Added at this point, not after the others, because the order of the calls is the order of
    // the rows: Subtract stands before Linear Height and Height comes last.
    if (texture) rows.push_back(row(22, "Subtract"));
    rows.push_back(row(29, "Linear Height"));
    if (texture) rows.push_back(row(30, "Height"));
    return rows;
}

}  // namespace

const KivOptionRow* KivOptionList::rowForNumber(int number) const {
    // Separators are ruled out explicitly, so asking for SeparatorNumber finds nothing rather than
    // the first dividing row. Numbers are unique within each list below, so the first match is the
    // only one.
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [number](const KivOptionRow& r) { return !r.isSeparator() && r.number == number; });
    // The pointer leads into the list's own rows and holds only while they stay unchanged, which
    // the constant lists below ensure. It is null when no option has the number.
    return found == rows.end() ? nullptr : &*found;
}

std::optional<QString> KivOptionList::nameForNumber(int number) const {
    // Gives a copy of the shown name, not the key: 3 in the interpolations list gives "Cubic
    // Smooth", not "CubicSmooth". An unknown number gives no value, which a caller can tell from
    // an empty name.
    if (const KivOptionRow* found = rowForNumber(number)) return found->name;
    return std::nullopt;
}

int KivOptionList::separatorCount() const {
    // Counted from the rows on each call, so there is no stored total to keep in step with them.
    return int(std::count_if(rows.begin(), rows.end(), [](const KivOptionRow& r) { return r.isSeparator(); }));
}

int KivOptionList::optionCount() const {
    // The move modes, for example, have 5 rows of which 1 is a separator, which leaves 4 options.
    return int(rows.size()) - separatorCount();
}

namespace KivOptionLists {

// The local static is built once, on the first call, and C++ makes that safe when several threads
// call at the same time. The arguments are variadic because the preprocessor splits a braced row
// list at its commas; __VA_ARGS__ puts the pieces back together for list().
#define KIV_OPTION_LIST(accessor, ...)              \
    const KivOptionList& accessor() {               \
        static const KivOptionList value = list(__VA_ARGS__); \
        return value;                               \
    }

// In the definitions below rows may be reordered freely, but a number is the option's identity and
// goes into the written group with its key and name. Numbers need not be in order or without gaps:
// Crop is tool 21 yet stands second. Zero is a real number too, used for "px" in the units, so it
// cannot stand for a missing choice. The four dynamics lists draw on one numbering, with Off as 1
// in each and no other number used twice, so a new dynamic needs a number free in all four.
KIV_OPTION_LIST(layerBlendings, "KivLayerBlendingsPresetContainer", "Layer Blendings", Base::KeyNumber,
                "KivBlendingPresetItem", "blending", layerBlendingRows())
KIV_OPTION_LIST(groupBlendings, "KivGroupBlendingsPresetContainer", "Group Blendings", Base::KeyNumber,
                "KivBlendingPresetItem", "blending", layerBlendingRowsAfter(keyed(28, "PassThrough", "Pass Through")))
KIV_OPTION_LIST(brushAutosetBlendings, "KivBrushAutosetBlendingsPresetContainer", "Brush Blendings", Base::KeyNumber,
                "KivBlendingPresetItem", "blending", layerBlendingRowsAfter(row(31, "Disabled")))
KIV_OPTION_LIST(auxStampBlendings, "KivAuxStampBlendingsPresetContainer", "AuxStamp Blendings", Base::KeyNumber,
                "KivBlendingPresetItem", "blending", brushTipBlendingRows(false))
KIV_OPTION_LIST(patternBlendings, "KivPatternBlendingsPresetContainer", "Pattern Blendings", Base::KeyNumber,
                "KivBlendingPresetItem", "blending", brushTipBlendingRows(true))

KIV_OPTION_LIST(layerMaskings, "KivLayerMaskingsPresetContainer", "Layer Maskings", Base::KeyNumber,
                "KivLayerMaskingPresetItem", "layerMasking", {row(1, "Off"), row(2, "Mask"), row(3, "Clipping Mask")})
KIV_OPTION_LIST(interpolations, "KivInterpolationsPresetContainer", "Interpolations", Base::KeyNumber,
                "KivInterpolationPresetItem", "interpolation",
                {row(1, "Nearest"), row(2, "Linear"), keyed(3, "CubicSmooth", "Cubic Smooth"), row(4, "CubicSharp"),
                 keyed(5, "CubicSharper", "Cubic Sharper")})
KIV_OPTION_LIST(edgeModes, "KivEdgeModesPresetContainer", "Edge Modes", Base::Plain, "KivEdgeModePresetItem",
                "edgeMode", {row(1, "Transparent"), row(2, "Clamp"), row(3, "Repeat (Seamless)"), row(4, "Black")})
KIV_OPTION_LIST(coordinateChanges, "KivCoordinateChangesPresetContainer", "Coordinate Changes", Base::Plain,
                "KivCoordinateChangePresetItem", "coordinateChange",
                {row(1, "Rectangular To Polar"), row(2, "Polar To Rectangular")})
KIV_OPTION_LIST(units, "KivUnitsPresetContainer", "Units", Base::KeyNumber, "KivUnitPresetItem", "unit",
                {row(0, "px"), row(1, "in"), row(2, "cm"), row(3, "mm"), row(4, "pt")})
KIV_OPTION_LIST(imageSizes, "KivImageSizesPresetContainer", "Image Sizes", Base::KeyNumber, "KivImageSizePresetItem",
                "imageSize",
                sections({
                    {row(1, "Custom")},
                    {row(10000, "This Device"), row(2, "Current Document"), row(3, "Clipboard")},
                    {keyed(4, "Screen_SVGA", "SVGA (800 x 600px @ 72ppi)"),
                     keyed(5, "Screen_XGA", "XGA (1024 x 768px @ 72ppi)"),
                     keyed(6, "Screen_HD720", "HD720 (1280 x 720px @ 72ppi)"),
                     keyed(7, "Screen_UXGA", "UXGA (1600 x 1200px @ 72ppi)"),
                     keyed(8, "Screen_FullHD", "FullHD (1920 x 1080px @ 72ppi)"),
                     keyed(9, "Screen_4K", "4K (3840 x 2160px @ 72ppi)")},
                    {keyed(10, "Photo_2x3", "2x3 (2 x 3in @ 300ppi)"), keyed(11, "Photo_4x6", "4x6 (4 x 6in @ 300ppi)"),
                     keyed(12, "Photo_5x7", "5x7 (5 x 7in @ 300ppi)"),
                     keyed(13, "Photo_8x10", "8x10 (8 x 10in @ 300ppi)")},
                    {keyed(14, "Icon_128", "Square 128 (128 x 128px @ 72ppi)"),
                     keyed(15, "Icon_256", "Square 256 (256 x 256px @ 72ppi)"),
                     keyed(16, "Icon_512", "Square 512 (512 x 512px @ 72ppi)"),
                     keyed(17, "Icon_1024", "Square 1024 (1024 x 1024px @ 72ppi)")},
                    {keyed(21, "Print_Letter", "Letter (8 x 11in @ 300ppi)"),
                     keyed(22, "Print_Legal", "Legal (8 x 14in @ 300ppi)"),
                     keyed(23, "Print_Tabloid", "Tabloid (11 x 17in @ 300ppi)"),
                     keyed(18, "Print_A3", "A3 (297 x 420mm @ 300ppi)"),
                     keyed(19, "Print_A4", "A4 (210 x 297mm @ 300ppi)"),
                     keyed(20, "Print_A5", "A5 (148 x 210mm @ 300ppi)")},
                }))
KIV_OPTION_LIST(backgroundTypes, "KivBackgroundTypesPresetContainer", "Background Types", Base::Plain,
                "KivBackgroundTypePresetItem", "backgroundType",
                {row(1, "White"), row(2, "Black"), row(3, "50% Gray"), row(4, "Transparent"),
                 row(5, "White+Transparent")})
KIV_OPTION_LIST(canvasAnchors, "KivCanvasAnchorsPresetContainer", "Canvas Anchors", Base::KeyNumber,
                "KivCanvasAnchorPresetItem", "canvasAnchor",
                {row(1, "Center"), row(2, "Top Left"), row(3, "Top"), row(4, "Top Right"), row(5, "Left"),
                 row(6, "Right"), row(7, "Bottom Left"), row(8, "Bottom"), row(9, "Bottom Right")})
KIV_OPTION_LIST(orientationTypes, "KivOrientationTypesPresetContainer", "Orientation Types", Base::Plain,
                "KivOrientationTypePresetItem", "orientationType", {row(1, "Portrait"), row(2, "Landscape")})
KIV_OPTION_LIST(printPaperTypes, "KivPrintPaperTypesPresetContainer", "Print Paper Types", Base::Plain,
                "KivPrintPaperTypePresetItem", "orientationType",
                {row(1, "Plain"), row(2, "Photo"), row(3, "Plain Grayscale"), row(4, "Photo Grayscale")})
KIV_OPTION_LIST(grayscaleMethods, "KivGrayscaleMethodsPresetContainer", "Grayscale Methods", Base::Plain,
                "KivGrayscaleMethodPresetItem", "grayscaleMethod",
                {row(1, "Luminosity"), row(2, "Lightness"), row(3, "Average"), row(4, "Min"), row(5, "Max")})
KIV_OPTION_LIST(rgbaChannels, "KivRGBAChannelsPresetContainer", "RGBA Channels", Base::Plain,
                "KivRGBAChannelPresetItem", "rgbaChannel",
                {row(1, "Master"), row(2, "Red"), row(3, "Green"), row(4, "Blue"), row(5, "Alpha")})
KIV_OPTION_LIST(toneRanges, "KivToneRangesPresetContainer", "Tone Ranges", Base::Plain, "KivToneRangePresetItem",
                "toneRange", {row(1, "Shadows"), row(2, "Midtones"), row(3, "Highlights"), row(4, "All")})
KIV_OPTION_LIST(effectAlgorithms, "KivEffectAlgorithmsPresetContainer", "Effect Algorithms", Base::KeyNumber,
                "KivEffectAlgorithmPresetItem", "effectAlgorithm", {row(1, "Distance"), row(2, "Blur")})
KIV_OPTION_LIST(glowPositions, "KivGlowPositionsPresetContainer", "Glow Positions", Base::KeyNumber,
                "KivGlowPositionPresetItem", "glowPosition", {row(1, "Edge"), row(2, "Center")})
KIV_OPTION_LIST(bevelPositions, "KivBevelPositionsPresetContainer", "Bevel Positions", Base::KeyNumber,
                "KivBevelPositionPresetItem", "bevelPosition", {row(1, "Outside"), row(2, "Inside")})
KIV_OPTION_LIST(strokePositions, "KivStrokePositionsPresetContainer", "Stroke Positions", Base::KeyNumber,
                "KivStrokePositionPresetItem", "strokePosition", {row(1, "Outside"), row(2, "Inside"), row(3, "Center")})
KIV_OPTION_LIST(gradientShapes, "KivGradientShapesPresetContainer", "Gradient Shapes", Base::KeyNumber,
                "KivGradientShapePresetItem", "gradientShape",
                {row(1, "Linear"), row(2, "Bilinear"), row(3, "Radial"), row(4, "Square"), row(5, "Radar"),
                 row(6, "Conical")})
KIV_OPTION_LIST(gradientRepeats, "KivGradientRepeatsPresetContainer", "Gradient Repeats", Base::KeyNumber,
                "KivGradientRepeatPresetItem", "gradientRepeat", {row(1, "None"), row(2, "Normal"), row(3, "Mirrored")})
KIV_OPTION_LIST(textAlignments, "KivTextAlignmentsPresetContainer", "Text Alignments", Base::KeyNumber,
                "KivTextAlignmentPresetItem", "textAlignment",
                {row(1, "Left"), row(2, "Center"), row(3, "Right"), row(4, "Justified")})

KIV_OPTION_LIST(toolTypes, "KivToolTypesPresetContainer", "Tool Types", Base::KeyNumber, "KivToolTypePresetItem",
                "toolType",
                {row(1, "Move"),          row(21, "Crop"),          row(2, "Paint"),          row(27, "Wet Paint"),
                 row(3, "Pencil"),        row(4, "Eraser"),         row(5, "Smudge"),         row(28, "Blur"),
                 row(29, "Sharpen"),      row(30, "Dodge"),         row(31, "Burn"),          row(32, "Sponge"),
                 row(33, "Clone"),        row(34, "Heal"),          row(6, "Select Rect"),    row(17, "Select Ellipse"),
                 row(19, "Lasso"),        row(20, "Polygon Lasso"), row(25, "Magic Wand"),    row(7, "Bucket Fill"),
                 row(8, "Guidelines"),    row(9, "Zoom"),           row(10, "Pan"),           row(11, "Rotate Canvas"),
                 row(12, "Free Transform"), row(22, "Fill"),        row(13, "Filter"),        row(14, "Feature"),
                 row(15, "Operation"),    row(16, "Text")})
KIV_OPTION_LIST(stampTypes, "KivStampTypesPresetContainer", "Stamp Types", Base::KeyNumber, "KivStampTypePresetItem",
                "stampType", {row(1, "Circle"), row(2, "Square"), row(3, "Image")})
KIV_OPTION_LIST(drawingModes, "KivDrawingModesPresetContainer", "Drawing Modes", Base::KeyNumber,
                "KivDrawingModePresetItem", "drawingMode",
                {row(1, "Freehand"), row(2, "Line"), row(3, "Rectangle"), row(4, "Ellipse"), row(5, "Polygon")})
KIV_OPTION_LIST(dynamicsSize, "KivDynamicsSizePresetContainer", "Dynamics Size", Base::KeyNumber,
                "KivDynamicPresetItem", "dynamic",
                {row(1, "Off"), row(2, "Velocity"), row(3, "Velocity Inverted"), row(4, "Stroke End"),
                 row(5, "Stroke Start/End"), row(6, "Touch Radius")})
KIV_OPTION_LIST(dynamicsSizeStylus, "KivDynamicsSizeStylusPresetContainer", "Dynamics Size Stylus", Base::KeyNumber,
                "KivDynamicPresetItem", "dynamic",
                {row(1, "Off"), row(10, "Pressure"), row(11, "Pressure Inverted"), row(12, "Tilt")})
KIV_OPTION_LIST(dynamicsAngle, "KivDynamicsAnglePresetContainer", "Dynamics Angle", Base::KeyNumber,
                "KivDynamicPresetItem", "dynamic",
                {row(1, "Off"), row(7, "Stroke Direction"), row(8, "Initial Direction")})
KIV_OPTION_LIST(dynamicsAngleStylus, "KivDynamicsAngleStylusPresetContainer", "Dynamics Angle Stylus", Base::KeyNumber,
                "KivDynamicPresetItem", "dynamic", {row(1, "Off"), row(13, "Rotation")})
KIV_OPTION_LIST(sampleSources, "KivSampleSourcesPresetContainer", "Sample Sources", Base::KeyNumber,
                "KivSampleSourcePresetItem", "sampleSource", {row(1, "Current Layer"), row(2, "All Layers")})
KIV_OPTION_LIST(fillEdges, "KivFillEdgesPresetContainer", "Fill Edges", Base::KeyNumber, "KivFillEdgePresetItem",
                "fillEdge", {row(1, "Hard"), row(2, "Antialias"), row(3, "Smart")})
KIV_OPTION_LIST(combines, "KivCombinesPresetContainer", "Combines", Base::KeyNumber, "KivCombinePresetItem",
                "combineMode", {row(1, "New"), row(2, "Add"), row(3, "Subtract"), row(4, "Intersect")})
KIV_OPTION_LIST(spongeModes, "KivSpongeModesPresetContainer", "Sponge Modes", Base::Plain, "KivSpongeModePresetItem",
                "spongeMode", {row(1, "Desaturate"), row(2, "Saturate"), row(3, "Devibrance"), row(4, "Vibrance")})
KIV_OPTION_LIST(moveModes, "KivMoveModesPresetContainer", "Move Modes", Base::Plain, "KivMoveModePresetItem",
                "moveMode",
                sections({{row(1, "Pick")},
                          {row(2, "Move"), row(3, "Pick Layer And Move"), row(4, "Pick Top Group And Move")}}))
KIV_OPTION_LIST(transformModes, "KivTransformModesPresetContainer", "Transform Modes", Base::KeyNumber,
                "KivTransformModePresetItem", "transformMode",
                {row(1, "Scale"), row(2, "Rotate"), row(3, "Move"), row(4, "Skew"), row(5, "Perspective"),
                 row(6, "Free")})
KIV_OPTION_LIST(transformPoints, "KivTransformPointsPresetContainer", "Transform Points", Base::KeyNumber,
                "KivTransformPointPresetItem", "transformPoint",
                {row(1, "P1"), row(2, "P2"), row(3, "P3"), row(4, "P4"), row(5, "Pivot")})
KIV_OPTION_LIST(aspectRatios, "KivAspectRatiosPresetContainer", "Aspect Ratios", Base::KeyNumber,
                "KivAspectRatioModePresetItem", "aspectRatio",
                sections({{row(1, "Free"), row(2, "Original"), row(3, "Custom")},
                          {row(4, "1 : 1"), row(5, "3 : 2"), row(6, "5 : 4"), row(7, "7 : 5"), row(8, "16 : 9")}}))
KIV_OPTION_LIST(elastifyModes, "KivElastifyModesPresetContainer", "Elastify Modes", Base::KeyNumber,
                "KivElastifyModePresetItem", "elastifyMode",
                sections({{row(1, "Smudge"), row(2, "Grow"), row(3, "Shrink"), row(4, "Twirl Right"),
                           row(5, "Twirl Left"), row(6, "Shift")},
                          {row(7, "Remove"), row(8, "Smooth")}}))
KIV_OPTION_LIST(wetPaintConfigurations, "KivWetPaintConfigurationsPresetContainer", "Wet Paint Configurations",
                Base::KeyNumber, "KivWetPaintConfigurationPresetItem", "wetPaintConfiguration",
                sections({{row(1, "Custom")},
                          {row(2, "Dry Full Transparent"), row(3, "Dry Full Opaque"), row(4, "Dry Empty Transparent"),
                           row(5, "Dry Empty Opaque")},
                          {row(6, "Wet Full Transparent"), row(7, "Wet Full Opaque"), row(8, "Wet Empty Transparent"),
                           row(9, "Wet Empty Opaque")}}))

#undef KIV_OPTION_LIST

const std::vector<const KivOptionList*>& all() {
    // The first call builds every list named here, 42 in all, and keeps only their addresses. The
    // table is filled by hand: a list defined above but not added here still works through its
    // accessor, yet listNamed() cannot find it.
    static const std::vector<const KivOptionList*> lists{
        &layerBlendings(),   &groupBlendings(),     &brushAutosetBlendings(), &auxStampBlendings(),
        &patternBlendings(), &layerMaskings(),      &interpolations(),        &edgeModes(),
        &coordinateChanges(), &units(),             &imageSizes(),            &backgroundTypes(),
        &canvasAnchors(),    &orientationTypes(),   &printPaperTypes(),       &grayscaleMethods(),
        &rgbaChannels(),     &toneRanges(),         &effectAlgorithms(),      &glowPositions(),
        &bevelPositions(),   &strokePositions(),    &gradientShapes(),        &gradientRepeats(),
        &textAlignments(),   &toolTypes(),          &stampTypes(),            &drawingModes(),
        &dynamicsSize(),     &dynamicsSizeStylus(), &dynamicsAngle(),         &dynamicsAngleStylus(),
        &sampleSources(),    &fillEdges(),          &combines(),              &spongeModes(),
        &moveModes(),        &transformModes(),     &transformPoints(),       &aspectRatios(),
        &elastifyModes(),    &wetPaintConfigurations(),
    };
    return lists;
}

// Accepts either the container's class name or the list's own name, so "KivUnitsPresetContainer"
// and "Units" both lead to the units. The comparison is exact, upper and lower case included, and
// a name that matches neither gives null.
const KivOptionList* listNamed(const QString& name) {
    for (const KivOptionList* candidate : all())
        if (candidate->containerClassName == name || candidate->name == name) return candidate;
    return nullptr;
}

// Together the four lists cover the numbers 1 to 31. The layer list answers 1 to 27, the group
// list adds 28 (Pass Through), the brush list 31 (Disabled) and the pattern list 29 and 30 (Linear
// Height and Height). The auxStamp list can be left out because all its modes are in the pattern
// list as well. A number shared by several lists has the same name in each, so the order of the
// search does not affect the result. Any other number, such as 0 or 32, gives no value.
std::optional<QString> blendingName(int blending) {
    for (const KivOptionList* source : {&layerBlendings(), &groupBlendings(), &brushAutosetBlendings(),
                                        &patternBlendings()})
        if (auto name = source->nameForNumber(blending)) return name;
    return std::nullopt;
}

}  // namespace KivOptionLists
