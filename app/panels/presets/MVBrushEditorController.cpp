/*
 * Shows the main brush settings and opens the detail pages on the same brush. A disclosure row
 * calls showPage(), which creates a page, stores it in a QPointer, gives it the brush and pushes
 * it on the navigation stack. setBrush() later passes a new brush to the pages still alive, and
 * bindControls() adapts the size row to the brush's tip. The rows for the dual tip and wet paint
 * are enabled by the active tool, which is asked again at each show event.
 */
#include "app/panels/presets/MVBrushEditorController.h"

#include "app/controls/MVNavigationController.h"
#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/panels/presets/MVBrushDualBrushController.h"
#include "app/panels/presets/MVBrushDynamicsController.h"
#include "app/panels/presets/MVBrushJitterController.h"
#include "app/panels/presets/MVBrushOthersController.h"
#include "app/panels/presets/MVBrushPatternController.h"
#include "app/panels/presets/MVStampEditorController.h"
#include "engine/brush/KivStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"

MVBrushEditorController::MVBrushEditorController(QWidget* parent) : MVBrushPageController(parent) {
    setObjectName(QStringLiteral("MVBrushEditorController"));
    using K = RowKind;
    // The size row takes the tip's size key when a brush is bound.
    const int tip = addRows(QStringLiteral("Brush"), {{QStringLiteral("diameter"), QStringLiteral("Size")},
                                                      {QStringLiteral("spacing"), QStringLiteral("Spacing")},
                                                      {QStringLiteral("smoothing"), QStringLiteral("Smoothing")},
                                                      {QStringLiteral("drawingMode"), QStringLiteral("Drawing Mode"), K::Option},
                                                      {QStringLiteral("maxSize"), QStringLiteral("Max Size")},
                                                      {QStringLiteral("airbrush"), QStringLiteral("Airbrush"), K::Switch},
                                                      {QStringLiteral("preferOpacitySlider"),
                                                       QStringLiteral("Prefer Opacity Slider"), K::Switch}});
    // Looked up by its first key, "diameter", and kept as a pointer because bindControls() may
    // rename the property, after which that key need not find the row.
    sizeCell_ = dynamic_cast<MVSliderNumerWideTableViewCell*>(cellForKey(QStringLiteral("diameter")));
    addDisclosureRow(tip, QStringLiteral("Tip"), [this] { showPage(StampPage); });
    const int more = addSection(QStringLiteral("More"));
    // This cell and wetnessCell_ are kept because updateEditorCellsForCurrentTool() uses both
    // without a null check, so they must exist before the call that ends the constructor.
    auxStampCell_ = addDisclosureRow(more, QStringLiteral("Dual Tip"), [this] { showPage(DualBrushPage); });
    addDisclosureRow(more, QStringLiteral("Pattern"), [this] { showPage(PatternPage); });
    addDisclosureRow(more, QStringLiteral("Jitter"), [this] { showPage(JitterPage); });
    addDisclosureRow(more, QStringLiteral("Dynamics"), [this] { showPage(DynamicsPage); });
    wetnessCell_ = addDisclosureRow(more, QStringLiteral("Wet Paint and Autoset"), [this] { showPage(OthersPage); });
    updateEditorCellsForCurrentTool();
}

MVBrushEditorController::~MVBrushEditorController() = default;

MVStampEditorController* MVBrushEditorController::stampEditorController() const { return stampEditor_; }
MVBrushPatternController* MVBrushEditorController::brushPatternController() const { return patternPage_; }
MVBrushDualBrushController* MVBrushEditorController::brushDualBrushController() const { return dualPage_; }
// Returns whichever of the jitter, dynamics and wet paint pages was opened last, as the three
// share one pointer.
MVBrushOthersController* MVBrushEditorController::brushOthersController() const { return othersPage_; }

MVSliderNumerWideTableViewCell* MVBrushEditorController::spacingSlider() const {
    return dynamic_cast<MVSliderNumerWideTableViewCell*>(cellForKey(QStringLiteral("spacing")));
}

void MVBrushEditorController::setBrush(const std::shared_ptr<KivBrushPresetItem>& brush) {
    MVBrushPageController::setBrush(brush);
    // A page left on the stack follows the new brush.
    if (stampEditor_) stampEditor_->setBrush(brush);
    // Each pointer clears itself when its page is deleted, so pages that are gone are skipped.
    if (patternPage_) patternPage_->setBrush(brush);
    if (dualPage_) dualPage_->setBrush(brush);
    if (othersPage_) othersPage_->setBrush(brush);
}

// Needs a bound brush, as brush() is used without a check. A brush without a tip keeps the size
// row's present property name.
void MVBrushEditorController::bindControls() {
    const auto stamp = brush()->stamp();
    // The name is set before the base class binds the controls, so that the size row is bound
    // under this tip's key and not under the one left from an earlier tip.
    if (stamp) sizeCell_->setPropertyName(stamp->sizePropertyName());
    MVBrushPageController::bindControls();
    // The tip's properties adjust the table last, after the rows have been bound.
    if (stamp && stamp->properties()) stamp->properties()->configureTableViewController(*this);
}

// A new page is made on each call, even if one of the same kind was opened before; the pointer
// then follows the newer one.
MVBrushPageController* MVBrushEditorController::showPage(Page page) {
    MVNavigationController* navigation = navigationController();
    if (!navigation || !brush()) return nullptr;
    MVBrushPageController* shown = nullptr;
    switch (page) {
    case StampPage: shown = stampEditor_ = new MVStampEditorController; break;
    case PatternPage: shown = patternPage_ = new MVBrushPatternController; break;
    case DualBrushPage: shown = dualPage_ = new MVBrushDualBrushController; break;
    // Jitter, dynamics and wet paint pages all derive from MVBrushOthersController and share
    // othersPage_, so opening one replaces the record of another and setBrush() reaches the
    // latest.
    case JitterPage: shown = othersPage_ = new MVBrushJitterController; break;
    case DynamicsPage: shown = othersPage_ = new MVBrushDynamicsController; break;
    case OthersPage: shown = othersPage_ = new MVBrushOthersController; break;
    }
    // The page has its brush before it is pushed, so it is filled by the time it appears.
    shown->setBrush(brush());
    navigation->pushViewController(shown, false);
    return shown;
}

void MVBrushEditorController::updateEditorCellsForCurrentTool() {
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    // The result is null without a tools container, without an active tool, or when the active
    // tool is not a KivTool; each case leaves both rows enabled below.
    const auto tool = std::dynamic_pointer_cast<KivTool>(tools ? tools->activeTool() : nullptr);
    auxStampCell_->setEnabled(!tool || tool->allowsAuxStamp());
    wetnessCell_->setEnabled(!tool || tool->allowWetness());
}

void MVBrushEditorController::showEvent(QShowEvent* event) {
    MVBrushPageController::showEvent(event);
    // The active tool can change while this page is hidden, so the two rows are brought up to date
    // whenever it is shown.
    updateEditorCellsForCurrentTool();
}
