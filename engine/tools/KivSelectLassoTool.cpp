/*
 * Collects a freehand stroke and turns it into a selection. beginWithEvent creates the outline
 * helper, moveWithEvent adds snapped points to it, and endWithEvent passes those points to the
 * active document. The helper is the sole store of the stroke, so it must outlive the selection
 * call and is dropped right after it.
 */
#include "engine/tools/KivSelectLassoTool.h"

#include "engine/tools/KivClosedLineHelper.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/properties/KivCurvature.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"

const QString KivSelectLassoTool::ClosedLineKey = QStringLiteral("closedLine");
// This key and the blur radius key are also read by KivSelectPolyLassoTool, which gets its edge
// options from addEdgeOptions.
const QString KivSelectLassoTool::HardEdgesKey = QStringLiteral("hardEdges");
const QString KivSelectLassoTool::BlurRadiusKey = QStringLiteral("blurRadius");

namespace {
constexpr qint64 kBlurRadiusCurve = 3;
}  // namespace

const KivToolClass& KivSelectLassoTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivSelectLassoTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivSelectLassoTool>()); },
        &KivSelectTool::itemClass(), static_cast<qint64>(KivToolType::SelectLasso), QStringLiteral("selectlasso"));
    return c;
}

// Static so that the polygon lasso can add the same two options; a new range or default here
// changes both tools.
void KivSelectLassoTool::addEdgeOptions(KivProperties& properties) {
    KivAddToolOptions(properties, {{"hardEdges", "Hard Edges", KivToolOption::Choice, 0, 1, 0}});
    auto blur = KivProperty::property();
    blur->setTitle(QStringLiteral("Blur Radius"));
    blur->setToolTipName(QStringLiteral("Blur Radius"));
    blur->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    blur->setMinimumValue(0);
    blur->setMaximumValue(250);
    blur->setDefaultValue(0);
    blur->setConversionFactor(1);
    blur->setDefaultUnit(KivUnitPixel);
    blur->setDisplayUnit(KivUnitPixel);
    blur->setPxUnitDecimalPlaces(1);
    blur->setIncrementStep(1);
    // The curve is built from the property's own limits, so the minimum and maximum must be set
    // before this line.
    blur->setCurvature(KivCurvature::initWithType(kBlurRadiusCurve, blur->minimumValue(), blur->maximumValue()));
    properties.addProperty(blur, BlurRadiusKey);
}

void KivSelectLassoTool::buildProperties() {
    KivSelectTool::buildProperties();
    KivAddToolOptions(*properties(), {{"closedLine", "Closed Line", KivToolOption::Choice, 0, 1, 0}});
    addEdgeOptions(*properties());
}

void KivSelectLassoTool::deactivate() {
    KivSelectTool::deactivate();
    removeHelpersIfExist();
}

void KivSelectLassoTool::removeHelpersIfExist() {
    if (!lineHelper_) return;
    removeHelper(lineHelper_);
    lineHelper_.reset();
}

void KivSelectLassoTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    // When selecting is not possible for this touch, the parent handles it and no outline is
    // started.
    if (!canSelectWithBeginEvent(event.get())) {
        KivSelectTool::beginWithEvent(event);
        return;
    }
    // Clears an outline left by a stroke that never reached its end, so the tool holds at most
    // one.
    removeHelpersIfExist();
    const auto& own = properties();
    // The option chooses just the helper class; endWithEvent reads the points the same way from
    // either. No point is added yet: the first comes from the first move.
    lineHelper_ = own && own->integerForKey(ClosedLineKey) != 0 ? std::make_shared<KivClosedLineHelper>()
                                                                 : std::make_shared<KivLineHelper>();
    addHelper(lineHelper_);
}

void KivSelectLassoTool::moveWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!canSelectWithBeginEvent(nullptr)) {
        KivSelectTool::moveWithEvent(event);
        return;
    }
    if (event && lineHelper_) lineHelper_->addPoint(event->snappedLocation());
}

void KivSelectLassoTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    // The parent sees the end of every touch, including those that drew no outline.
    KivSelectTool::endWithEvent(event);
    if (!lineHelper_) return;
    const auto document = KivToolDocument::active();
    const auto& own = properties();
    if (document && own) {
        // Three points, the fewest that enclose an area, make a selection. With two, a tap
        // deselects, while a short drag that is no tap leaves the selection as it was.
        if (lineHelper_->numberOfPoints() >= 3)
            document->selectLasso(lineHelper_->points(), own->integerForKey(HardEdgesKey) != 0,
                                  own->floatForKey(BlurRadiusKey));
        else if (event && isTapWithEndEvent(*event))
            document->deselect();
    }
    // Also reached without a document or properties, so the outline goes away even when nothing
    // was selected.
    removeHelpersIfExist();
}
