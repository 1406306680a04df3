/*
 * Answers questions about the running filter by asking the shared KivFilterEdit at each call, so
 * the tool holds no filter state that could go stale. Switching the preview goes to the active
 * filter, and without one does nothing.
 */
#include "engine/adjustments/KivFilterTool.h"

#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterable.h"
#include "engine/properties/KivClassRegistry.h"

const KivToolClass& KivFilterTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivFilterTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivFilterTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Filter), QStringLiteral("filter"));
    return c;
}

void KivFilterTool::registerClass() { KivClassRegistry::shared().registerClass(itemClass()); }

std::optional<QString> KivFilterTool::controllerName() const {
    // A filter without a panel has an empty controller name and is reported like no filter at all.
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    if (!filter || filter->controllerName().isEmpty()) return std::nullopt;
    return filter->controllerName();
}

// cancelFilter() ends the edit without reactivating the previous tool, which would compete with
// the one taking over. It runs before the base class deactivates.
void KivFilterTool::deactivate() {
    // Another tool taking over drops the filter unapplied.
    if (KivFilterEdit::shared().isFiltering()) KivFilterEdit::shared().cancelFilter();
    KivTool::deactivate();
}

bool KivFilterTool::supportsPreview() const {
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    // A filter can be active without a preview, so both are tested.
    return filter && filter->preview();
}

void KivFilterTool::hideFilterPreview() {
    if (const auto& filter = KivFilterEdit::shared().activeFilterable()) filter->hideFilterPreview();
}

void KivFilterTool::showFilterPreview() {
    if (const auto& filter = KivFilterEdit::shared().activeFilterable()) filter->showFilterPreview();
}

QString KivFilterTool::filterName() const {
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    return filter ? filter->name() : QStringLiteral("???");
}

QString KivFilterTool::lastFilterName() const {
    const QString& last = KivFilterEdit::shared().lastFilterClass();
    if (last.isEmpty()) return QStringLiteral("Apply Last Filter");
    // A class that is not registered gives an empty name, which gets a title of its own below.
    const auto name = KivFilterEdit::shared().nameOfFilterClass(last);
    return name.isEmpty() ? QStringLiteral("Uknown Filter") : name;
}
