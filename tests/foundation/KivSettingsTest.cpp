/*
 * Checks how settings combine stored values with registered defaults. Each test uses a defaults
 * file in its own temporary directory, so nothing carries over from another test or from the
 * user's real settings. A stored value hides the registered default, and a key with neither reads
 * as invalid, false or zero depending on the accessor.
 */
#include "foundation/KivSettings.h"
#include "platform/UserDefaults.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class KivSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandardUserDefaultsPath(testsupport::makeTemporaryDirectory() + "/UserDefaults.json");
    }
    void TearDown() override { UserDefaults::setStandardUserDefaultsPath(QString()); }
};

TEST_F(KivSettingsTest, RecentColoursDefaultToAnEmptyListAndRecentBrushesToNothing) {
    KivSettings::registerDefaults();
    const QVariant colours = KivSettings::objectForKey(KivSettings::KivSettingRecentColorsKey);
    // An empty list is a valid value; a key without any default gives an invalid variant instead.
    // Callers can tell the two apart.
    ASSERT_TRUE(colours.isValid());
    EXPECT_TRUE(colours.toList().isEmpty());
    EXPECT_FALSE(KivSettings::objectForKey(KivSettings::KivSettingRecentBrushesKey).isValid());

    KivSettings::registerDefaults();  // a second registration changes nothing
    EXPECT_EQ(KivSettings::objectForKey(KivSettings::KivSettingRecentColorsKey), colours);
    // Recent colours are the only default registered, and registering twice adds no second entry.
    EXPECT_EQ(UserDefaults::standardUserDefaults()->dictionaryRepresentation().size(), 1);
}

TEST_F(KivSettingsTest, RemovingAStoredValueShowsTheRegisteredDefaultAgain) {
    KivSettings::registerDefaults();
    const QVariantList stored = {QVariantMap{{"red", 1.0}}};
    KivSettings::setObject(stored, KivSettings::KivSettingRecentColorsKey);
    EXPECT_EQ(KivSettings::objectForKey(KivSettings::KivSettingRecentColorsKey).toList().size(), 1);

    // A new launch reads the stored value back and registers the defaults anew.
    UserDefaults::resetStandardUserDefaults();
    KivSettings::registerDefaults();
    // Still the stored list: registering defaults must not overwrite what was read back.
    EXPECT_EQ(KivSettings::objectForKey(KivSettings::KivSettingRecentColorsKey).toList().size(), 1);

    // Setting an invalid variant removes the stored value; it doesn't store an empty one.
    KivSettings::setObject(QVariant(), KivSettings::KivSettingRecentColorsKey);
    const QVariant shown = KivSettings::objectForKey(KivSettings::KivSettingRecentColorsKey);
    ASSERT_TRUE(shown.isValid());
    EXPECT_TRUE(shown.toList().isEmpty());
}

TEST_F(KivSettingsTest, AbsentKeysReadAsNoAndZero) {
    EXPECT_FALSE(KivSettings::boolForKey("Missing"));
    EXPECT_EQ(KivSettings::integerForKey("Missing"), 0);
    KivSettings::setBool(true, "Flag");
    KivSettings::setInteger(42, "Count");
    EXPECT_TRUE(KivSettings::boolForKey("Flag"));
    EXPECT_EQ(KivSettings::integerForKey("Count"), 42);
}

}  // namespace
