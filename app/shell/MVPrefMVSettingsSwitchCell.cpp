/*
 * Ties a switch to one boolean setting and passes on the changes that need action at once.
 * updateValue copies the setting to the switch, and valueChanged stores the user's change before
 * it calls the active document or the app controller. Subclasses call this valueChanged first and
 * add their own step.
 */
#include "app/shell/MVPrefMVSettingsSwitchCell.h"

#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVSettings.h"

#include <QCheckBox>

MVPrefMVSettingsSwitchCell::MVPrefMVSettingsSwitchCell(const QString& caption, const QString& settingsName,
                                                       QWidget* parent)
    : MVPrefSwitchCell(caption, parent) {
    setSettingsName(settingsName);
}

void MVPrefMVSettingsSwitchCell::setSettingsName(const QString& settingsName) {
    settingsName_ = settingsName;
    updateValue();
}

void MVPrefMVSettingsSwitchCell::updateValue() {
    if (settingsName_.isEmpty()) return;
    // setChecked does not emit clicked, the signal the base class listens to, so showing a setting
    // does not write it back.
    switchControl()->setChecked(MVSettings::boolForKey(settingsName_));
}

void MVPrefMVSettingsSwitchCell::valueChanged(bool on) {
    if (settingsName_.isEmpty()) return;
    MVSettings::setBool(on, settingsName_);
    if (settingsName_ == MVSettingVideoRecordingKey) {
        // Only switching recording on needs a first frame; switching it off ends with the stored
        // setting.
        if (!on) return;
        const auto documents = MVDocumentControllerInterface::shared();
        if (const auto active = documents ? documents->activeDocument() : nullptr)
            active->createFirstMovieFrameIfPossible();
    } else if (settingsName_ == MVSettingShowRedoKey) {
        if (const MVAppController* app = MVAppController::sharedInstance()) app->settingDidChange(settingsName_);
    }
}
