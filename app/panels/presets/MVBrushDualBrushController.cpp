/*
 * Edits the second tip a brush holds in secondStamp and keeps the auxStampEnabled flag in step
 * with whether that tip exists. Turning the switch on creates a missing tip, and a change of the
 * brush's secondStamp sets the flag from the tip's presence; both paths end in reloadData() so the
 * rows follow the new state. A pushed tip editor is remembered, so a later setBrush() reaches it
 * too.
 */
#include "app/panels/presets/MVBrushDualBrushController.h"

#include "app/controls/MVNavigationController.h"
#include "app/panels/presets/MVStampEditorController.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"

MVBrushDualBrushController::MVBrushDualBrushController(QWidget* parent) : MVBrushPageController(parent) {
    setObjectName(QStringLiteral("MVBrushDualBrushController"));
    using K = RowKind;
    // This must stay section 0: sectionsHiddenWhileDisabled() names sections 1 and 2, which are
    // the two titled groups added next.
    addRows({}, {{QStringLiteral("auxStampEnabled"), QStringLiteral("Dual Tip"), K::Switch}});
    const int tip = addRows(QStringLiteral("Second Tip"),
                            {{QStringLiteral("auxSpacing"), QStringLiteral("Spacing")},
                             {QStringLiteral("auxKeepSizeRatio"), QStringLiteral("Keep Size Ratio"), K::Switch},
                             {QStringLiteral("auxBlending"), QStringLiteral("Blending"), K::Option},
                             {QStringLiteral("auxFlow"), QStringLiteral("Flow")}});
    addDisclosureRow(tip, QStringLiteral("Tip"), [this] { showStampEditor(); });
    addRows(QStringLiteral("Scatter"), {{QStringLiteral("auxScatterX"), QStringLiteral("Scatter X")},
                                        {QStringLiteral("auxScatterY"), QStringLiteral("Scatter Y")},
                                        {QStringLiteral("auxJitterCount"), QStringLiteral("Count")},
                                        {QStringLiteral("auxJitterAngle"), QStringLiteral("Angle")}});
}

MVBrushDualBrushController::~MVBrushDualBrushController() = default;

MVStampEditorController* MVBrushDualBrushController::stampEditorController() const { return stampEditor_; }

void MVBrushDualBrushController::setBrush(const std::shared_ptr<KivBrushPresetItem>& brush) {
    MVBrushPageController::setBrush(brush);
    // The QPointer is null before the first showStampEditor() and again once the page is deleted,
    // so a closed editor is skipped.
    if (stampEditor_) stampEditor_->setBrush(brush);
}

void MVBrushDualBrushController::showStampEditor() {
    MVNavigationController* navigation = navigationController();
    if (!navigation || !brush()) return;
    auto* page = new MVStampEditorController;
    // The page is told to work on the second tip before it gets the brush, so that setBrush()
    // already finds the right tip chosen.
    page->setSecondStamp(true);
    page->setBrush(brush());
    stampEditor_ = page;
    navigation->pushViewController(page, false);
}

void MVBrushDualBrushController::enablingSwitchChanged(bool on) {
    // The engine never sees a dual brush without its second tip.
    if (on && brush() && !brush()->secondStamp()) brush()->setSecondStamp(KivCircleStamp::stamp());
    reloadData();
}

void MVBrushDualBrushController::presetItemChanged(const QVariantMap& change) {
    if (!isObjectChangeOfBrush(change, QStringLiteral("secondStamp"))) return;
    // The value comes first, then the key. A tip given to the brush elsewhere therefore turns the
    // switch on, just as a removed one turns it off.
    brush()->properties()->setBool(brush()->secondStamp() != nullptr, QStringLiteral("auxStampEnabled"));
    reloadData();
}
