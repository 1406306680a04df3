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
    static const QString DrawingOffsetKey;                 // "MVSettingDrawingOffsetKey", NO
    static const QString DrawingOffsetXKey;                // "MVSettingDrawingOffsetXKey", 0
    static const QString DrawingOffsetYKey;                // "MVSettingDrawingOffsetYKey", 80
    static const QString EyedropperOffsetKey;              // "MVSettingEyedropperOffsetKey", YES
    static const QString EyedropperPencilOffsetKey;        // "MVSettingEyedropperPencilOffsetKey", NO
    static const QString EyedropperOffsetXKey;             // "MVSettingEyedropperOffsetXKey", 0
    static const QString EyedropperOffsetYKey;             // "MVSettingEyedropperOffsetYKey", 80
    static const QString SelectionMovingKey;               // "MVSettingSelectionMovingKey", YES

    static bool boolForKey(const QString& key);
    static double doubleForKey(const QString& key);
    static float floatForKey(const QString& key) { return static_cast<float>(doubleForKey(key)); }
    static void setFloat(float value, const QString& key);

private:
    KivToolSettings() = delete;
};
