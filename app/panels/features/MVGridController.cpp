/*
 * Edits the grid through number rows bound to the feature's document properties, so a finished
 * value takes effect at once and cancelling has to undo it.
 */
#include "app/panels/features/MVGridController.h"

#include "app/panels/features/KivGridFeature.h"
#include "app/panels/features/MVFeatureRows.h"

MVGridController::MVGridController(QWidget* parent) : MVFeatureController(parent) {
    setWindowTitle(QStringLiteral("Grid"));
}

std::shared_ptr<KivGridFeature> MVGridController::gridFeature() const {
    return std::dynamic_pointer_cast<KivGridFeature>(featurable());
}

std::shared_ptr<KivProperties> MVGridController::boundProperties() const {
    const auto feature = gridFeature();
    return feature ? feature->documentProperties() : nullptr;
}

void MVGridController::viewDidLoad() {
    MVFeatureController::viewDidLoad();
    resize(300, 140);
}

void MVGridController::configure() {
    MVFeatureController::configure();
    // Without a grid feature there is no set to bind, and the dialog stays without rows.
    if (!boundProperties()) return;
    rows().addNumberRow(QStringLiteral("gridSpacing"));
    rows().addNumberRow(QStringLiteral("gridSubdivisions"));
}

void MVGridController::cancel() {
    // The old values are put back before the base class handles the cancel.
    if (const auto feature = gridFeature()) feature->restoreInitialGridSettings();
    MVFeatureController::cancel();
}
