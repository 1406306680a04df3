#pragma once

#include <QString>

// The user settings the tools read, with the defaults the application registers
// for them. A key nobody stored or registered reads as its default here, so the
// tools behave the same before the application has registered its defaults.
class KivToolSettings {
public:
    static const QString ShowCursorKey;                    // "MVSettingShowCursorKey", NO
    static const QString PencilMinPressureKey;             // "MVSettingPencilMinPressureKey", 0
    static const QString PencilMaxPressureKey;             // "MVSettingPencilMaxPressureKey", 100
    static const QString PencilForceForMinPressureKey;     // "MVSettingPencilForceForMinPressureKey", 0
    static const QString PencilForceForMaxPressureKey;     // "MVSettingPencilForceForMaxPressureKey", 25
    static const QString ThreeDTouchPressureKey;           // "MVSetting3dTouchPressureKey", NO
    static const QString DrawDistance1Key;                 // "MVSettingDrawDistance1Key", 0
    static const QString DrawDistance2Key;                 // "MVSettingDrawDistance2Key", 0

    static bool boolForKey(const QString& key);
    static double doubleForKey(const QString& key);
    static float floatForKey(const QString& key) { return static_cast<float>(doubleForKey(key)); }
    static void setFloat(float value, const QString& key);

private:
    KivToolSettings() = delete;
};
