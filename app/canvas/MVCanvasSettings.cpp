/*
 * Looks up a canvas setting in the user defaults and falls back to a built-in table when no valid
 * value is found there. Both readers share that table, so a new key needs a row in it.
 */
#include "app/canvas/MVCanvasSettings.h"

#include "platform/UserDefaults.h"

#include <QVariantMap>

const QString MVCanvasSettings::EyedropperDelayKey = QStringLiteral("MVSettingEyedropperDelayKey");
const QString MVCanvasSettings::EyedropperPencilDelayKey = QStringLiteral("MVSettingEyedropperPencilDelayKey");
const QString MVCanvasSettings::MultitouchCanvasRotationKey = QStringLiteral("MVSettingMultitouchCanvasRotationKey");
const QString MVCanvasSettings::CanvasRotationThresholdKey = QStringLiteral("MVSettingCanvasRotationThresholdKey");
const QString MVCanvasSettings::TwoFingerUndoInPencilModeAllowedKey =
    QStringLiteral("MVSettingTwoFingerUndoInPencilModeAllowedKey");
const QString MVCanvasSettings::TwoFingerZoomInPencilModeAllowedKey =
    QStringLiteral("MVSettingTwoFingerZoomInPencilModeAllowedKey");
const QString MVCanvasSettings::ShowCursorKey = QStringLiteral("MVSettingShowCursorKey");

namespace {

const QVariantMap& defaults() {
    // Built on the first call, which must come after the key strings above are initialised, since
    // the table copies them.
    static const QVariantMap values{
        {MVCanvasSettings::EyedropperDelayKey, 0.4},
        {MVCanvasSettings::EyedropperPencilDelayKey, 0.4},
        {MVCanvasSettings::MultitouchCanvasRotationKey, true},
        {MVCanvasSettings::CanvasRotationThresholdKey, false},
        {MVCanvasSettings::TwoFingerUndoInPencilModeAllowedKey, false},
        {MVCanvasSettings::TwoFingerZoomInPencilModeAllowedKey, true},
        {MVCanvasSettings::ShowCursorKey, false},
    };
    return values;
}

}  // namespace

bool MVCanvasSettings::boolForKey(const QString& key) {
    const auto settings = UserDefaults::standardUserDefaults();
    // The validity test tells a stored false from no value: MultitouchCanvasRotationKey stored as
    // false stays false, but with no value gives true.
    return settings->objectForKey(key).isValid() ? settings->boolForKey(key) : defaults().value(key).toBool();
}

double MVCanvasSettings::doubleForKey(const QString& key) {
    const auto settings = UserDefaults::standardUserDefaults();
    // EyedropperDelayKey with no value gives 0.4; a key missing from the table too gives 0.0.
    return settings->objectForKey(key).isValid() ? settings->doubleForKey(key) : defaults().value(key).toDouble();
}
