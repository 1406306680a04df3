#pragma once

#include <QString>
#include <QVariant>

// The engine's persistent settings, read and written through the standard
// user defaults. Class methods only.
class KivSettings {
public:
    static const QString KivSettingRecentColorsKey;   // "KivSettingRecentColorsKey"
    static const QString KivSettingRecentBrushesKey;  // "KivSettingRecentBrushesKey"

    // Registers the engine's defaults; called once at launch before any key is read.
    static void registerDefaults();
    static void registerDefaultsALL();
    static void registerDefaultsIOS();

    static bool boolForKey(const QString& key);
    static void setBool(bool value, const QString& key);
    static qint64 integerForKey(const QString& key);
    static void setInteger(qint64 value, const QString& key);
    // The stored value, else the registered default, else an invalid value.
    static QVariant objectForKey(const QString& key);
    // An invalid value removes the stored one.
    static void setObject(const QVariant& value, const QString& key);

private:
    KivSettings() = delete;
};
