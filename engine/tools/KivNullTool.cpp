/*
 * Describes the do-nothing tool once, on first use, with its maker, parent class, type and short
 * name.
 */
#include "engine/tools/KivNullTool.h"

const KivToolClass& KivNullTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivNullTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivNullTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Null), QStringLiteral("null"));
    return c;
}
