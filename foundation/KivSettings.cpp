/*
 * Forwards each typed read and write straight to the standard user defaults and keeps no copy, so
 * a value set elsewhere under the same key is seen at the next read. Registration only supplies
 * fallbacks.
 */
#include "foundation/KivSettings.h"

#include "platform/UserDefaults.h"

// Built during static initialisation, so static initialisers in other source files must not rely
// on these keys.
const QString KivSettings::KivSettingRecentColorsKey = QStringLiteral("KivSettingRecentColorsKey");
const QString KivSettings::KivSettingRecentBrushesKey = QStringLiteral("KivSettingRecentBrushesKey");

void KivSettings::registerDefaults() {
    registerDefaultsALL();
    registerDefaultsIOS();
}

// With the empty list registered, a first read of the recent colors gives a list and not an
// invalid value.
void KivSettings::registerDefaultsALL() {
    // No default for the recent brushes: the brush library only extends a list
    // that is already stored.
    UserDefaults::standardUserDefaults()->registerDefaults({{KivSettingRecentColorsKey, QVariantList{}}});
}

void KivSettings::registerDefaultsIOS() {}

bool KivSettings::boolForKey(const QString& key) { return UserDefaults::standardUserDefaults()->boolForKey(key); }

void KivSettings::setBool(bool value, const QString& key) { UserDefaults::standardUserDefaults()->setBool(value, key); }

qint64 KivSettings::integerForKey(const QString& key) {
    return UserDefaults::standardUserDefaults()->integerForKey(key);
}

void KivSettings::setInteger(qint64 value, const QString& key) {
    UserDefaults::standardUserDefaults()->setInteger(value, key);
}

QVariant KivSettings::objectForKey(const QString& key) {
    return UserDefaults::standardUserDefaults()->objectForKey(key);
}

void KivSettings::setObject(const QVariant& value, const QString& key) {
    UserDefaults::standardUserDefaults()->setObject(value, key);
}
