/*
 * Stores the switch through the base class first, then reports the setting's name to the app
 * controller; an unnamed row reports nothing.
 */
#include "app/shell/MVPrefGroupToolsSwitchCell.h"

#include "app/shell/MVAppController.h"

void MVPrefGroupToolsSwitchCell::valueChanged(bool on) {
    MVPrefMVSettingsSwitchCell::valueChanged(on);
    if (settingsName().isEmpty()) return;
    if (const MVAppController* app = MVAppController::sharedInstance()) app->settingDidChange(settingsName());
}
