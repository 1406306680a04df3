#pragma once

#include <QString>

// The user settings the canvas's touch handling reads, each read at its use.
// A key nobody stored or registered reads as the application's default, so
// the canvas behaves the same before the shell has registered its defaults.
class MVCanvasSettings {
public:
    static const QString EyedropperDelayKey;                   // finger long press, 0.4 s
    static const QString EyedropperPencilDelayKey;             // stylus long press, 0.4 s
    static const QString MultitouchCanvasRotationKey;          // YES
    static const QString CanvasRotationThresholdKey;           // NO
    static const QString TwoFingerUndoInPencilModeAllowedKey;  // NO
    static const QString TwoFingerZoomInPencilModeAllowedKey;  // YES
    static const QString ShowCursorKey;                        // NO

    static bool boolForKey(const QString& key);
    static double doubleForKey(const QString& key);

private:
    MVCanvasSettings() = delete;
};
