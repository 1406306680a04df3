/*
 * Lets a touch select a guideline of the active document and slide it. The selection lives in the
 * document's guidelines object, while the tool keeps only the location at the touch, from which
 * moves are computed and to which a cancel returns. Picking a guideline opens an edit, and the
 * lift ends or cancels it.
 */
#include "engine/tools/KivGuidelinesTool.h"

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivToolDocument.h"

#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"

namespace {
// How near a touch picks a guideline, in screen points.
constexpr double kPickRadius = 20.0;

// A non-null result implies a non-null document, so callers use the document after checking only
// the guidelines.
std::shared_ptr<KivGuidelines> activeGuidelines(const std::shared_ptr<KivToolDocument>& document) {
    return document ? document->guidelines() : nullptr;
}

// A horizontal guideline shifts up and down, so its position is the y coordinate; otherwise it is
// x.
double alongAxis(const KivGuideline& guideline, CGPoint point) {
    return guideline.direction() == KivGuidelineDirectionHorizontal ? point.y : point.x;
}
}  // namespace

const KivToolClass& KivGuidelinesTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivGuidelinesTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivGuidelinesTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Guidelines), QStringLiteral("guidelines"));
    return c;
}

void KivGuidelinesTool::deactivate() {
    const auto document = KivToolDocument::active();
    const auto guidelines = activeGuidelines(document);
    if (guidelines && guidelines->isAnyGuidelineSelected()) {
        guidelines->deselect();
        document->fullRefreshSynchronously();
    }
    KivTool::deactivate();
}

void KivGuidelinesTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto document = KivToolDocument::active();
    const auto guidelines = activeGuidelines(document);
    if (!guidelines || !event) return;
    if (const auto picked = guidelines->nearestStaticGuidelineAtLocation(event->location(), kPickRadius)) {
        guidelines->startEditing();
        guidelines->selectGuideline(picked);
        startLocation_ = picked->location();
    } else {
        // A miss clears the selection, so the following move and lift find nothing to act on.
        guidelines->deselect();
    }
    document->fullRefreshSynchronously();
}

void KivGuidelinesTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    const auto document = KivToolDocument::active();
    const auto guidelines = activeGuidelines(document);
    const auto selected = guidelines ? guidelines->selectedGuideline() : nullptr;
    if (!selected || !event || !initialEvent()) return;
    // Measuring from the first touch keeps the gap between finger and guideline: a guideline at
    // 100 touched at 108 and dragged to 158 moves by 50 to 150.
    const double offset = alongAxis(*selected, event->location()) - alongAxis(*selected, initialEvent()->location());
    selected->setLocation(startLocation_ + offset);
    document->fullRefreshSynchronously();
}

void KivGuidelinesTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    (void)event;
    const auto document = KivToolDocument::active();
    const auto guidelines = activeGuidelines(document);
    const auto selected = guidelines ? guidelines->selectedGuideline() : nullptr;
    if (!selected) return;
    // A cancelled gesture leaves the guideline where it was.
    if (cancelled()) selected->setLocation(startLocation_);
    // A plain tap skips this and stays selected.
    if (cancelled() || moved()) {
        guidelines->deselect();
        document->fullRefreshSynchronously();
    }
    // Only a completed drag keeps its edit; a tap or a cancelled gesture discards it.
    if (moved() && !cancelled())
        guidelines->endEditing();
    else
        guidelines->cancelEditing();
}
