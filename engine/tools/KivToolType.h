#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The fixed type numbers of the tool classes, as tool files and settings store them.
enum class KivToolType : std::int64_t {
    None = 0,
    Move = 1,
    Paint = 2,
    Pencil = 3,
    Eraser = 4,
    Smudge = 5,
    SelectRect = 6,
    BucketFill = 7,
    Guidelines = 8,
    Zoom = 9,
    Pan = 10,
    Rotate = 11,
    Transform = 12,
    Filter = 13,
    Feature = 14,
    Operation = 15,
    Text = 16,
    SelectEllipse = 17,
    Eyedropper = 18,
    SelectLasso = 19,
    SelectPolygon = 20,
    Crop = 21,
    Fill = 22,
    PatternFill = 23,
    PatternBucketFill = 24,
    SelectMagicWand = 25,
    GradientFill = 26,
    WetPaint = 27,
    Blur = 28,
    Sharpen = 29,
    Dodge = 30,
    Burn = 31,
    Sponge = 32,
    Clone = 33,
    Heal = 34,
    Elastify = 35,
    QuickAdjustment = 999,
    BrushPreview = 1001,
    Null = 1002,
    Adjustment = 1003,
};

// The type name a tool file writes for a type ("paint"), none for a number no tool has.
std::optional<QString> KivToolTypeName(std::int64_t type);
// The name of the class of that type ("KivPaintTool"), none for a number no tool has.
std::optional<QString> KivToolTypeClassName(std::int64_t type);
// The type of a type name, by exact comparison; 0 for any other text.
std::int64_t KivToolTypeFromName(const QString& name);

// What a tool needs of the active layer.
// What a tool needs of the active layer.
enum class KivRequiredLayerMode : int {
    Any = 0,
    Raster = 1,
    RasterOrText = 2,
    Visible = 3,
    Adjustment = 4,
};

// Why the active layer does not suit a tool (None: it does).
enum class KivLayerError : int {
    None = 0,
    NotRaster = 1,
    NotRasterOrText = 2,
    Hidden = 3,
    Refused = 4,
    NotAdjustment = 5,
};

// How a tool paints: through no drawable, or through one the active layer makes.
enum class KivDrawableMode : int {
    None = 1,
    Fill = 2,
    Paint = 5,
    Processing = 6,
    Clone = 8,
};
