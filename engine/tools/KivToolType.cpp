/*
 * Converts between a tool's type number, its type name and its class name by scanning one constant
 * table. The two lookups by number share a helper that finds the row or gives null, and turn that
 * into a string or an empty optional. The lookup by name scans the rows itself and answers with a
 * number. Nothing here changes at run time, so the calls may come in any order.
 */
#include "engine/tools/KivToolType.h"

#include <array>

namespace {

// The strings are literals, so these pointers stay valid for the whole run of the program.
struct Entry {
    std::int64_t type;
    const char* name;
    const char* className;
};

// The row count is part of the type, so a new tool needs it raised together with its row, and its
// number must match KivToolType. The numbers jump from 35 to 999 and skip 1000, so a row's
// position cannot stand in for its type.
constexpr std::array<Entry, 39> Table{{
    {1, "move", "KivMoveTool"},
    {2, "paint", "KivPaintTool"},
    {3, "pencil", "KivPencilTool"},
    {4, "eraser", "KivEraserTool"},
    {5, "smudge", "KivSmudgeTool"},
    {6, "selectrect", "KivSelectRectTool"},
    {7, "bucketfill", "KivBucketFillTool"},
    {8, "guidelines", "KivGuidelinesTool"},
    {9, "zoom", "KivZoomTool"},
    {10, "pan", "KivPanTool"},
    {11, "rotate", "KivRotateTool"},
    {12, "transform", "KivFreeTransformTool"},
    {13, "filter", "KivFilterTool"},
    {14, "feature", "KivFeatureTool"},
    {15, "operation", "KivOperationTool"},
    {16, "text", "KivTextTool"},
    {17, "selectellipse", "KivSelectEllipseTool"},
    {18, "eyedropper", "KivEyedropperTool"},
    {19, "selectlasso", "KivSelectLassoTool"},
    {20, "selectpolygon", "KivSelectPolyLassoTool"},
    {21, "crop", "KivCropTool"},
    {22, "fill", "KivFillTool"},
    {23, "patternfill", "KivPatternFillTool"},
    {24, "patternbucketfill", "KivPatternBucketFillTool"},
    {25, "selectmagicwand", "KivSelectMagicWandTool"},
    {26, "gradientfill", "KivGradientFillTool"},
    {27, "wetpaint", "KivWetPaintTool"},
    {28, "blur", "KivBlurTool"},
    {29, "sharpen", "KivSharpenTool"},
    {30, "dodge", "KivDodgeTool"},
    {31, "burn", "KivBurnTool"},
    {32, "sponge", "KivSpongeTool"},
    {33, "clone", "KivCloneTool"},
    {34, "heal", "KivHealTool"},
    {35, "elastify", "KivElastifyTool"},
    {999, "quickadjustment", "KivQuickAdjustmentTool"},
    {1001, "brushpreview", "KivBrushPreviewTool"},
    {1002, "null", "KivNullTool"},
    {1003, "adjustment", "KivAdjustmentTool"},
}};

// Gives a pointer into Table, so the caller owns nothing. 7 finds the "bucketfill" row, while 36
// and 1000 match no row and give null.
const Entry* entryForType(std::int64_t type) {
    for (const Entry& e : Table)
        if (e.type == type) return &e;
    return nullptr;
}

}  // namespace

std::optional<QString> KivToolTypeName(std::int64_t type) {
    const Entry* e = entryForType(type);
    // The optional type is spelled out because QString and nullopt have no common type for the
    // conditional operator.
    return e ? std::optional<QString>(QString::fromLatin1(e->name)) : std::nullopt;
}

std::optional<QString> KivToolTypeClassName(std::int64_t type) {
    const Entry* e = entryForType(type);
    return e ? std::optional<QString>(QString::fromLatin1(e->className)) : std::nullopt;
}

// Case counts: "paint" gives 2 but "Paint" gives 0. The text "null" is a real tool name and gives
// 1002.
std::int64_t KivToolTypeFromName(const QString& name) {
    for (const Entry& e : Table)
        if (name == QLatin1String(e.name)) return e.type;
    // No row uses 0, so it cannot be confused with a match; it equals KivToolType::None.
    return 0;
}
