/*
 * Checks what the cloud object decides when it looks for the synced folder. The inputs are the
 * folder on disk, the storage setting, the introduction flag and the stored token. A test sets
 * these, calls checkiCloudAvailability or enableiCloud, and settles before reading the results.
 * The alerts pile up in order over a whole test, so a later check compares the full list and also
 * catches an alert shown twice.
 */
#include "CloudFixtures.h"

using cloudfixtures::CloudTest;
using cloudfixtures::entries;
using cloudfixtures::read;
using cloudfixtures::write;

namespace {

// Title, line break and message, in the form alerts() returns them. The whole text is compared, so
// new wording in the program has to be entered here too.
const QString signedOut = QStringLiteral(
    "You're Not Using the Synced Folder\nYour documents were removed from this Computer but remain stored in the synced folder.");
const QString noAccount = QStringLiteral("You're Not Using the Synced Folder\nYou need to turn on the synced folder first to sync your "
                                         "Morvessan Pro documents (Help > Preferences > Storage).");
const QString becameAvailable = QStringLiteral("Synced Folder is Available\nAutomatically store your documents in the cloud "
                                               "to keep them up-to-date across all your devices and the web.");

}  // namespace

// One row of the decision taken on each availability result.
struct DecisionCase {
    const char* name;
    bool accountThere;
    bool storageOn;
    // Chooses the way in: true calls enableiCloud(true) as a user's request, false only runs an
    // availability check.
    bool userAsked;
    bool documentMoves;
    // The complete list expected, so an empty one means that no alert at all may appear.
    QStringList alerts;
    bool storageOnAfter;
};

class CloudDecisionTest : public CloudTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(CloudDecisionTest, EachAvailabilityResultTakesItsRow) {
    const DecisionCase& row = GetParam();
    write(local + "/Sketch.morvessan/Document.json", "{}");
    MVSettings::setBool(row.storageOn, MVSettingStorageOptionUseiCloudKey);
    MVSettings::setObject(QStringLiteral("Sketch.morvessan"), MVSettingLastActiveDocumentKey);
    if (!row.accountThere) {
        // Taking the folder away is how these tests make the account disappear. If the removal
        // failed, the row would test the wrong case, so the test stops.
        ASSERT_TRUE(QDir(synced).removeRecursively());
    }

    if (row.userAsked) {
        cloud->enableiCloud(true);
    } else {
        // The result tells only whether the folder is there. In the row
        // "AvailableAndOffDoesNothing" it is true although storage stays off.
        EXPECT_EQ(cloud->checkiCloudAvailability(), row.accountThere);
    }
    settle();

    EXPECT_EQ(QFileInfo::exists(cloudDocuments() + "/Sketch.morvessan/Document.json"), row.documentMoves);
    // The opposite of the check above: the document is in one place or the other, never in both
    // and never lost.
    EXPECT_EQ(QFileInfo::exists(local + "/Sketch.morvessan"), !row.documentMoves);
    EXPECT_EQ(alerts(), row.alerts);
    EXPECT_EQ(useiCloud(), row.storageOnAfter);
    // The folder the user took away is not made again.
    EXPECT_EQ(QFileInfo::exists(synced), row.accountThere);
    if (!row.alerts.isEmpty()) {
        // Stops the test before the next line would follow a null pointer.
        ASSERT_NE(shownAlert(), nullptr);
        EXPECT_TRUE(shownAlert()->isVisible());
    }
    // A further check without a new request repeats no alert.
    (void)cloud->checkiCloudAvailability();
    // After "UnavailableAndOnSignsOut" storage is already off, so this second check falls under
    // "UnavailableAndOffUnasked" and has nothing to say.
    settle();
    EXPECT_EQ(alerts(), row.alerts);
}

// The values follow the order of the fields. The third row reads: no account, storage on, not
// asked, document stays local, signedOut shown, storage off afterwards. No row marks the
// introduction as completed, so the offer of the synced folder is not expected even where the
// folder is there.
INSTANTIATE_TEST_SUITE_P(
    Rows, CloudDecisionTest,
    ::testing::Values(DecisionCase{"AvailableAndOnMovesLocalDocumentsIn", true, true, false, true, {}, true},
                      DecisionCase{"AvailableAndOffDoesNothing", true, false, false, false, {}, false},
                      DecisionCase{"UnavailableAndOnSignsOut", false, true, false, false, {signedOut}, false},
                      DecisionCase{"UnavailableAndOffAfterTheUserAsked", false, false, true, false, {noAccount}, false},
                      DecisionCase{"UnavailableAndOffUnasked", false, false, false, false, {}, false},
                      DecisionCase{"TurningOnWithAnAccountMovesIn", true, false, true, true, {}, true}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST_F(CloudTest, SigningOutForgetsTheLastActiveDocumentAndTheOfferCanComeAgain) {
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    (void)cloud->checkiCloudAvailability();
    settle();
    EXPECT_EQ(cloud->iCloudToken(), "account-1");
    // Needed for the second half of the test, since the offer is made only after the introduction.
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);
    MVSettings::setObject(QStringLiteral("Sketch.morvessan"), MVSettingLastActiveDocumentKey);

    ASSERT_TRUE(QDir(synced).removeRecursively());
    (void)cloud->checkiCloudAvailability();
    settle();
    EXPECT_EQ(alerts(), QStringList{signedOut});
    EXPECT_FALSE(useiCloud());
    // An invalid value means the key holds nothing, which differs from holding an empty name.
    EXPECT_FALSE(MVSettings::objectForKey(MVSettingLastActiveDocumentKey).isValid());
    // The token goes too, so the folder made again below is not taken for the account already in
    // use.
    EXPECT_TRUE(cloud->iCloudToken().isEmpty());

    // The folder comes back (a new account): the offer is made again, once.
    ASSERT_TRUE(QDir().mkpath(synced));
    (void)cloud->checkiCloudAvailability();
    (void)cloud->checkiCloudAvailability();
    settle();
    // Two checks ran before settle, yet the offer is in the list once.
    EXPECT_EQ(alerts(), (QStringList{signedOut, becameAvailable}));
}

TEST_F(CloudTest, AFirstAccountIsOfferedOnceAndUseiCloudTurnsStorageOn) {
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);
    write(local + "/Sketch.morvessan/Document.json", "{}");
    (void)cloud->checkiCloudAvailability();
    settle();
    (void)cloud->checkiCloudAvailability();
    settle();
    // The button is pressed on this alert, so the test can't go on without it. Two checks, settled
    // one after the other, still give a single offer.
    ASSERT_EQ(alerts(), QStringList{becameAvailable});
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingStorageOptioniCloudAvailableAlertPresentedKey));

    // One press does three things checked below: it turns storage on, records that a choice was
    // made, and moves the local document in.
    press(shownAlert(), QStringLiteral("Use Synced Folder"));
    settle();
    EXPECT_TRUE(useiCloud());
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingStorageOptionChosenKey));
    EXPECT_EQ(read(cloudDocuments() + "/Sketch.morvessan/Document.json"), "{}");
    // The move's progress alert came and went.
    EXPECT_TRUE(progressTitles().empty());
    EXPECT_FALSE(cloud->shouldShowiCloudMigrationProgressAlert());
}

TEST_F(CloudTest, TurningStorageOnAfterTheIntroductionMakesNoOfferOfIt) {
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);
    write(local + "/Sketch.morvessan/Document.json", "{}");
    cloud->enableiCloud(true);
    settle();
    EXPECT_TRUE(useiCloud());
    EXPECT_EQ(read(cloudDocuments() + "/Sketch.morvessan/Document.json"), "{}");
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join(QLatin1Char('|')).toStdString();
    // The account is recorded on this path as well, although the folder was never offered.
    EXPECT_EQ(cloud->iCloudToken(), "account-1");
}

TEST_F(CloudTest, NoOfferBeforeTheIntroductionIsCompleted) {
    (void)cloud->checkiCloudAvailability();
    settle();
    EXPECT_TRUE(alerts().isEmpty());
    // The token is stored even while the offer is held back.
    EXPECT_FALSE(cloud->iCloudToken().isEmpty());
}

TEST_F(CloudTest, PointingTheSettingAtAnotherFolderIsAnAccountChange) {
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    (void)cloud->checkiCloudAvailability();
    settle();
    ASSERT_EQ(cloud->iCloudToken(), "account-1");
    MVSettings::setBool(true, MVSettingIntroductionCompletedKey);

    const QString other = root.filePath("Other Synced");
    ASSERT_TRUE(QDir().mkpath(other));
    // Only the setting changes here; the old folder stays on disk, so the change must be noticed
    // from the new folder's account and not from a missing one.
    MVSettings::setObject(other, MVSettingCloudFolderKey);
    write(local + "/Later.morvessan/Document.json", "later");
    (void)cloud->checkiCloudAvailability();
    settle();

    EXPECT_EQ(cloud->iCloudToken(), "account-2");
    // The new folder is available and storage was already on, so the switch is silent.
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(useiCloud());
    // Documents now go to the new folder; the old one keeps what it had.
    EXPECT_EQ(read(other + "/Documents/Later.morvessan/Document.json"), "later");
    EXPECT_FALSE(QFileInfo::exists(cloudDocuments() + "/Later.morvessan"));
    // The account's name lies in a file at the top of the synced folder, and the switch leaves the
    // old folder's file as it was.
    EXPECT_EQ(read(synced + "/.morvessan-account"), "account-1");
}

TEST_F(CloudTest, TurningOnWithOnlyInboxAndUserResourcesMovesNothingAndShowsNoProgress) {
    write(local + "/Inbox/a.png", "a");
    write(local + "/User Resources/b.abr", "b");
    // Both folders hold files, but neither counts as something to move, so the question is
    // answered before storage is turned on.
    EXPECT_FALSE(cloud->shouldMigrateLocalFilesToiCloud());
    cloud->enableiCloud(true);
    settle();
    EXPECT_TRUE(useiCloud());
    EXPECT_EQ(entries(local), (QStringList{"Inbox", "User Resources"}));
    EXPECT_TRUE(entries(cloudDocuments()).isEmpty());
}

TEST_F(CloudTest, TheIntroductionsChoiceHearsWhetherTheFolderWasFound) {
    std::vector<bool> found;
    cloud->setCompletionHandler([&found](bool containerFound) { found.push_back(containerFound); });
    cloud->enableiCloud(true);
    settle();
    EXPECT_EQ(found, std::vector<bool>{true});

    ASSERT_TRUE(QDir(synced).removeRecursively());
    // The handler is set again before the second request. The same vector collects both answers,
    // so {true, false} also proves that each request was answered once.
    cloud->setCompletionHandler([&found](bool containerFound) { found.push_back(containerFound); });
    cloud->enableiCloud(true);
    settle();
    EXPECT_EQ(found, (std::vector<bool>{true, false}));
}

// The stored values fall back to the older keys until the current ones hold a value.
TEST_F(CloudTest, OlderKeysAreReadUntilTheCurrentKeysHoldAValue) {
    const auto defaults = UserDefaults::standardUserDefaults();
    defaults->setBool(true, MVCloudController::LegacyUseiCloudKey);
    // The older key holds the token as Base64 text, so reading it must decode it: "old" is stored
    // encoded and comes back as "old".
    defaults->setObject(QString::fromLatin1(QByteArray("old").toBase64()), MVCloudController::LegacyTokenKey);
    EXPECT_TRUE(cloud->iCloudSettingsUseiCloud());
    EXPECT_EQ(cloud->iCloudToken(), "old");

    // Writing a current value also removes the older one, as checked below, so a stale value can't
    // come back later.
    cloud->setiCloudSettingsUseiCloud(true);
    cloud->setiCloudToken("new");
    EXPECT_TRUE(cloud->iCloudSettingsUseiCloud());
    EXPECT_EQ(cloud->iCloudToken(), "new");
    EXPECT_FALSE(defaults->objectForKey(MVCloudController::LegacyUseiCloudKey).isValid());
    EXPECT_FALSE(defaults->objectForKey(MVCloudController::LegacyTokenKey).isValid());

    // With the older key gone, an empty token reads back as empty and doesn't fall back to "old".
    cloud->setiCloudToken({});
    EXPECT_TRUE(cloud->iCloudToken().isEmpty());
}
