/*
 * Selects by colour at the point where the touch ends. While selecting is possible, beginning and
 * moving do nothing here, so a finger can slide to its target before lifting. Otherwise those
 * events go to KivSelectTool, which receives the end of the touch in both cases.
 */
#include "engine/tools/KivSelectMagicWandTool.h"

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivProperties.h"

const KivToolClass& KivSelectMagicWandTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSelectMagicWandTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSelectMagicWandTool>()); },
        &KivSelectTool::itemClass(), static_cast<qint64>(KivToolType::SelectMagicWand),
        QStringLiteral("selectmagicwand"));
    return c;
}

void KivSelectMagicWandTool::buildProperties() {
    KivSelectTool::buildProperties();
    // With the defaults, the wand takes the connected area at tolerance 0 with edge 2, the
    // anti-aliased one.
    KivAddToolOptions(*properties(),
                      {{"tolerance", "Tolerance", KivToolOption::Choice, 0, 255, 0, 10},
                       {"sample", "Sample", KivToolOption::Choice, 1, 2, 1, 0, "sampleSourcesContainer"},
                       {"contiguous", "Contiguous", KivToolOption::Choice, 0, 1, 1},
                       {"edge", "Edge", KivToolOption::Choice, 1, 3, 2, 0, "fillEdgesPresetContainer"}});
}

void KivSelectMagicWandTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!canSelectWithBeginEvent(event.get())) KivSelectTool::beginWithEvent(event);
}

void KivSelectMagicWandTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!canSelectWithBeginEvent(nullptr)) KivSelectTool::moveWithEvent(event);
}

void KivSelectMagicWandTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    KivSelectTool::endWithEvent(event);
    // The null argument asks whether selecting is possible without a begin event; this check keeps
    // a touch handled by the parent from also making a selection.
    if (!event || !canSelectWithBeginEvent(nullptr)) return;
    const auto document = KivToolDocument::active();
    const auto& own = properties();
    if (!document || !own) return;
    // Uses the plain location, not the snapped one the lasso tools use, so the colour is taken
    // from under the finger.
    document->selectMagicWandAtPoint(event->location(), static_cast<float>(own->integerForKey("tolerance")),
                                     own->integerForKey("contiguous") != 0, own->integerForKey("edge"),
                                     own->integerForKey("sample"));
}
