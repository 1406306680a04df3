/*
 * Registers the operation tool's class description, built on first call, whose maker returns each
 * new instance as a KivPresetItem.
 */
#include "engine/tools/KivOperationTool.h"

const KivToolClass& KivOperationTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivOperationTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivOperationTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Operation), QStringLiteral("operation"));
    return c;
}
