#include "engine/tools/KivBrushPreviewTool.h"

const KivToolClass& KivBrushPreviewTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivBrushPreviewTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivBrushPreviewTool>()); },
        &KivPaintTool::itemClass(), static_cast<qint64>(KivToolType::BrushPreview), QStringLiteral("brushpreview"));
    return c;
}
