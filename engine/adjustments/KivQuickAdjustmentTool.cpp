/*
 * Forwards colour, touches and preview switching to the adjustment held by the shared
 * KivAdjustmentEdit, keeping no adjustment of its own. Each call looks the adjustment up afresh,
 * so the tool follows whatever is being edited and does nothing, or gives a fallback, when there
 * is none. Colour goes to an adjustment layer or a quick adjustment, while touches, names and
 * preview concern the quick adjustment alone.
 */
#include "engine/adjustments/KivQuickAdjustmentTool.h"

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/tools/KivEvent.h"

namespace {

// The adjustment the tool serves: the edited layer, else the quick adjustment.
std::shared_ptr<KivAdjustment2> edited() {
    // May return null, so callers check the result before using it.
    const KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    return edit.isLayerAdjusting() ? edit.activeAdjustmentLayer() : edit.activeQuickAdjustment();
}

}  // namespace

const KivToolClass& KivQuickAdjustmentTool::itemClass() {
    // The local static is built on the first call, so the parent's class object, fetched in its
    // arguments, exists before this one is complete.
    static const KivToolClass c(
        QStringLiteral("KivQuickAdjustmentTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivQuickAdjustmentTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::QuickAdjustment), QStringLiteral("quickadjustment"));
    return c;
}

void KivQuickAdjustmentTool::registerClass() { KivClassRegistry::shared().registerClass(itemClass()); }

bool KivQuickAdjustmentTool::needsColor() const {
    const auto adjustment = edited();
    return adjustment && adjustment->needsColor();
}

std::optional<QString> KivQuickAdjustmentTool::controllerName() const {
    const auto& adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
    // An adjustment with an empty controller name counts as having no panel, just like no
    // adjustment at all.
    if (!adjustment || adjustment->controllerName().isEmpty()) return std::nullopt;
    return adjustment->controllerName();
}

void KivQuickAdjustmentTool::deactivate() {
    // Another tool taking over leaves the layer as it was.
    if (KivAdjustmentEdit::shared().isQuickAdjusting()) KivAdjustmentEdit::shared().cancelQuickAdjustment();
    KivTool::deactivate();
}

void KivQuickAdjustmentTool::setColor(const std::shared_ptr<KivPresetItem>& color) {
    // Passing this check also means edited() is not null, which the call on the next line relies
    // on. An item that is not a KivColorPresetItem skips the adjustment but still reaches the base
    // class.
    if (!needsColor()) return;
    if (const auto item = std::dynamic_pointer_cast<KivColorPresetItem>(color)) edited()->setColor(item);
    KivTool::setColor(color);
}

void KivQuickAdjustmentTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto& adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
    // The adjustment gets just the event's location, and a null event is ignored, as in the move
    // and end handlers.
    if (adjustment && event) adjustment->beginWithEvent(event->location());
}

void KivQuickAdjustmentTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto& adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
    if (adjustment && event) adjustment->moveWithEvent(event->location());
}

void KivQuickAdjustmentTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto& adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
    if (adjustment && event) adjustment->endWithEvent(event->location());
}

QString KivQuickAdjustmentTool::adjustmentName() const {
    const auto& adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment();
    return adjustment ? adjustment->adjustmentName() : QStringLiteral("???");
}

void KivQuickAdjustmentTool::showQuickAdjustmentPreview() {
    if (const auto& adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment()) adjustment->switchPreview(true);
}

void KivQuickAdjustmentTool::hideQuickAdjustmentPreview() {
    if (const auto& adjustment = KivAdjustmentEdit::shared().activeQuickAdjustment()) adjustment->switchPreview(false);
}
