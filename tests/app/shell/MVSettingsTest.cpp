/*
 * Checks the settings over UserDefaults: a registered default answers until a value is stored, and
 * answers again once that value is removed. ShellTest registers the defaults over a fresh folder
 * for each test, so nothing stored by one is seen by another. The first-launch test starts this
 * same program twice as a separate process, because there only what was written to disk can carry
 * over.
 */
#include "ShellFixtures.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

using shellfixtures::ShellTest;

class MVSettingsTest : public ShellTest {};

TEST_F(MVSettingsTest, AFreshInstallationReadsTheRegisteredDefaults) {
    EXPECT_EQ(MVSettings::integerForKey(MVSettingUndoStepsKey), 20);
    EXPECT_FLOAT_EQ(MVSettings::floatForKey(MVSettingDrawingOffsetYKey), 80.0f);
    EXPECT_FLOAT_EQ(MVSettings::floatForKey(MVSettingEyedropperDelayKey), 0.4f);
    EXPECT_FLOAT_EQ(MVSettings::floatForKey(MVSettingPencilForceForMaxPressureKey), 25.0f);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingOVStarsKey), -1);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingDocumentAutosavingPeriod), 5);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageBackground), 1);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingDocumentAutosavingInteractionBased));
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingFirstLaunchKey));
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingVideoRecordingKey));
    // The default size of a new image is that of the screen, so the expected numbers are asked for
    // at run time.
    const QSize screen = MVSettings::screenPixelSize();
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageWidth), screen.width());
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageHeight), screen.height());

    const std::optional<QVariantMap> groups = MVSettings::mutableDictionaryForKey(MVSettingBrushGroupIdentForToolKey);
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->isEmpty());
    // An unknown key gives no dictionary at all, unlike the registered one above, which gives an
    // empty dictionary.
    EXPECT_FALSE(MVSettings::mutableDictionaryForKey(QStringLiteral("MVSettingNoSuchKey")));
    // This key has no default, so the answer is an invalid QVariant until something is stored.
    EXPECT_FALSE(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).isValid());

    // Every default is registered and the registered keys stay out of the file.
    EXPECT_EQ(UserDefaults::standardUserDefaults()->dictionaryRepresentation().size(), 61);
}

TEST_F(MVSettingsTest, AStoredValueWinsUntilItIsRemoved) {
    MVSettings::setInteger(50, MVSettingUndoStepsKey);
    MVSettings::setFloat(12.5f, MVSettingDrawingOffsetYKey);
    MVSettings::setDictionary({{"brush", "g1"}}, MVSettingBrushGroupIdentForToolKey);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingUndoStepsKey), 50);
    EXPECT_FLOAT_EQ(MVSettings::floatForKey(MVSettingDrawingOffsetYKey), 12.5f);
    EXPECT_EQ(MVSettings::dictionaryForKey(MVSettingBrushGroupIdentForToolKey)->value("brush").toString(), "g1");

    // The engine reads the same store by key name.
    EXPECT_EQ(UserDefaults::standardUserDefaults()->integerForKey("MVSettingUndoStepsKey"), 50);

    // Removing a key and storing an invalid QVariant have the same effect: the default shows
    // again, so 50 goes back to 20 and 12.5 to 80.
    MVSettings::removeObjectForKey(MVSettingUndoStepsKey);
    MVSettings::setObject(QVariant(), MVSettingDrawingOffsetYKey);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingUndoStepsKey), 20);
    EXPECT_FLOAT_EQ(MVSettings::floatForKey(MVSettingDrawingOffsetYKey), 80.0f);
}

TEST_F(MVSettingsTest, TheUnitsPropertyStartsAtPixelsAndIsNeverStored) {
    const std::shared_ptr<KivProperty> units = MVSettings::sharedInstance()->properties()->propertyForKey("units");
    ASSERT_TRUE(units);
    EXPECT_EQ(units->value(), 0.0f);
    EXPECT_EQ(units->maximumValue(), 4.0f);
    EXPECT_EQ(units->title(), "Units");
    EXPECT_TRUE(units->dataObj());  // the units option list
    // The change lives only in the property object: the store has no "units" entry afterwards, and
    // the new shared instance made after the reset starts at 0 again.
    units->setValue(2);
    EXPECT_FALSE(UserDefaults::standardUserDefaults()->objectForKey("units").isValid());
    MVSettings::resetSharedInstance();
    EXPECT_EQ(MVSettings::sharedInstance()->properties()->propertyForKey("units")->value(), 0.0f);
}

TEST_F(MVSettingsTest, TheFirstLaunchIsReportedOnceAcrossProcesses) {
    // Both runs get this same folder, apart from the settings of this process but inside the
    // temporary folder, so it is removed with it.
    const QString root = folder.filePath("installation");
    QDir().mkpath(root);
    std::vector<QString> answers;
    // The first run finds the flag set, prints 1 and clears it; the second reads the cleared flag
    // from the folder and prints 0.
    for (int run = 0; run < 2; ++run) {
        QProcess process;
        // The test program itself is started; with this argument its main answers and returns
        // before any test runs.
        process.start(QCoreApplication::applicationFilePath(), {"--first-launch", root});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        answers.push_back(QString::fromUtf8(process.readAllStandardOutput()).trimmed());
    }
    EXPECT_EQ(answers, (std::vector<QString>{"1", "0"}));

    // Without a handler the flag is still cleared.
    MVSettings::sharedInstance()->runHandlerOnFirstLaunch(nullptr);
    // The two runs wrote to their own folder, so in this process the flag was still set until the
    // call above.
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingFirstLaunchKey));
}

}  // namespace
