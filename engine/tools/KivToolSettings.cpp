/*
 * Reads the tools' settings out of the user defaults and converts them to the type asked for. Both
 * readers go through one lookup, which turns to a table of defaults kept here when the user
 * defaults have no value. Writing goes straight to the user defaults, so the next read sees the
 * stored value before the table.
 */
#include "engine/tools/KivToolSettings.h"

#include "platform/UserDefaults.h"

#include <QVariantMap>

// These strings are the names values are stored under; changing one makes the settings already
// saved under it read as the default.
const QString KivToolSettings::ShowCursorKey = QStringLiteral("MVSettingShowCursorKey");
const QString KivToolSettings::PencilMinPressureKey = QStringLiteral("MVSettingPencilMinPressureKey");
const QString KivToolSettings::PencilMaxPressureKey = QStringLiteral("MVSettingPencilMaxPressureKey");
const QString KivToolSettings::PencilForceForMinPressureKey = QStringLiteral("MVSettingPencilForceForMinPressureKey");
const QString KivToolSettings::PencilForceForMaxPressureKey = QStringLiteral("MVSettingPencilForceForMaxPressureKey");
const QString KivToolSettings::ThreeDTouchPressureKey = QStringLiteral("MVSetting3dTouchPressureKey");
const QString KivToolSettings::DrawDistance1Key = QStringLiteral("MVSettingDrawDistance1Key");
const QString KivToolSettings::DrawDistance2Key = QStringLiteral("MVSettingDrawDistance2Key");
const QString KivToolSettings::DrawingOffsetKey = QStringLiteral("MVSettingDrawingOffsetKey");
const QString KivToolSettings::DrawingOffsetXKey = QStringLiteral("MVSettingDrawingOffsetXKey");
const QString KivToolSettings::DrawingOffsetYKey = QStringLiteral("MVSettingDrawingOffsetYKey");
const QString KivToolSettings::EyedropperOffsetKey = QStringLiteral("MVSettingEyedropperOffsetKey");
const QString KivToolSettings::EyedropperPencilOffsetKey = QStringLiteral("MVSettingEyedropperPencilOffsetKey");
const QString KivToolSettings::EyedropperOffsetXKey = QStringLiteral("MVSettingEyedropperOffsetXKey");
const QString KivToolSettings::EyedropperOffsetYKey = QStringLiteral("MVSettingEyedropperOffsetYKey");
const QString KivToolSettings::SelectionMovingKey = QStringLiteral("MVSettingSelectionMovingKey");

namespace {

const QVariantMap& defaults() {
    // Built at the first read instead of at load, because its entries copy the key constants,
    // which have to be constructed by then.
    static const QVariantMap d{
        {KivToolSettings::ShowCursorKey, false},
        {KivToolSettings::PencilMinPressureKey, 0.0},
        {KivToolSettings::PencilMaxPressureKey, 100.0},
        {KivToolSettings::PencilForceForMinPressureKey, 0.0},
        {KivToolSettings::PencilForceForMaxPressureKey, 25.0},
        {KivToolSettings::ThreeDTouchPressureKey, false},
        {KivToolSettings::DrawDistance1Key, 0.0},
        {KivToolSettings::DrawDistance2Key, 0.0},
        {KivToolSettings::DrawingOffsetKey, false},
        {KivToolSettings::DrawingOffsetXKey, 0.0},
        {KivToolSettings::DrawingOffsetYKey, 80.0},
        {KivToolSettings::EyedropperOffsetKey, true},
        {KivToolSettings::EyedropperPencilOffsetKey, false},
        {KivToolSettings::EyedropperOffsetXKey, 0.0},
        {KivToolSettings::EyedropperOffsetYKey, 80.0},
        {KivToolSettings::SelectionMovingKey, true},
    };
    return d;
}

// The stored or registered value, else the tools' default.
QVariant valueForKey(const QString& key) {
    const QVariant value = UserDefaults::standardUserDefaults()->objectForKey(key);
    // A key that is missing from the table as well gives an invalid variant, which the readers
    // turn into false or 0.
    return value.isValid() ? value : defaults().value(key);
}

}  // namespace

bool KivToolSettings::boolForKey(const QString& key) {
    const QVariant value = valueForKey(key);
    // Text is judged here because its own conversion to bool would take "NO" for true. "YES",
    // "true", "1" and "0.5" are true; "NO", "false" and "0" are false, and the words are compared
    // with their case, so "yes" is false.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text == QLatin1String("YES") || text == QLatin1String("true") || text.toDouble() != 0.0;
    }
    return value.toBool();
}

double KivToolSettings::doubleForKey(const QString& key) {
    bool ok = false;
    // A stored value that is no number, such as the text "abc", reads as 0 and not as the table's
    // default.
    const double value = valueForKey(key).toDouble(&ok);
    return ok ? value : 0.0;
}

void KivToolSettings::setFloat(float value, const QString& key) {
    UserDefaults::standardUserDefaults()->setDouble(static_cast<double>(value), key);
}
