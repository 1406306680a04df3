/*
 * Supplies the class description of a tool that has no behaviour here, built once on the first
 * itemClass() call.
 */
#include "engine/tools/KivFeatureTool.h"

const KivToolClass& KivFeatureTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivFeatureTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivFeatureTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Feature), QStringLiteral("feature"));
    return c;
}
