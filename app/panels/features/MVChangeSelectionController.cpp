/*
 * Shows a single radius row for whichever selection change is attached. The feature must be set
 * before the dialog is loaded: its name goes into the window title and the Done button, and its
 * properties fill the row.
 */
#include "app/panels/features/MVChangeSelectionController.h"

#include "app/panels/features/KivChangeSelectionFeature.h"
#include "app/panels/features/MVFeatureRows.h"

MVChangeSelectionController::MVChangeSelectionController(QWidget* parent) : MVFeatureController(parent) {}

QString MVChangeSelectionController::doneButtonTitle() const {
    const auto feature = std::dynamic_pointer_cast<KivChangeSelectionFeature>(featurable());
    return feature ? feature->featureName() : QString();
}

void MVChangeSelectionController::viewDidLoad() {
    setWindowTitle(QStringLiteral("%1 Selection").arg(doneButtonTitle()));
    MVFeatureController::viewDidLoad();
    resize(300, 140);
}

void MVChangeSelectionController::configure() {
    MVFeatureController::configure();
    if (boundProperties()) rows().addNumberRow(QStringLiteral("radius"));
}
