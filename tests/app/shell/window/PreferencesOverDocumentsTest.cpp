// The preferences dialog over real open documents: the numbers typed reach
// their histories and their autosave, the thumbnail switches their layers.
#include "tests/app/documents/DocumentControllerFixtures.h"
#include "tests/app/shell/PreferencesRows.h"

#include "app/shell/MVPrefGenericTextFieldCell.h"
#include "app/shell/MVPrefLayerThumbnailsSwitchCell.h"
#include "app/shell/MVPreferencesViewController.h"
#include "engine/document/KivMerger.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

using preferencesrows::type;

using documentfixtures::ControllerTest;

// Opens two documents before the dialog, so each test can see whether a changed setting reaches
// all open documents and not just one of them.
class PreferencesOverDocumentsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        for (auto& document : open) {
            document = newDocument();
            ASSERT_TRUE(document && document->kivImage());
        }
        preferences = std::make_unique<MVPreferencesViewController>();
        preferences->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences.get()));
    }
    // The dialog is destroyed first, while the documents and the surroundings set up by the base
    // class still exist.
    void TearDown() override {
        preferences.reset();
        ControllerTest::TearDown();
    }

    // Finds a row by its cell type and settings key. The tests check the result for null before
    // they use it.
    template <class Cell>
    Cell* rowFor(const QString& settingsName) const {
        return preferencesrows::rowFor<Cell>(*preferences, settingsName);
    }



    std::shared_ptr<MVDocument> open[2];
    std::unique_ptr<MVPreferencesViewController> preferences;
};

TEST_F(PreferencesOverDocumentsTest, TypingTooManyUndoStepsKeepsAHundredInBothDocuments) {
    for (const auto& document : open) {
        // Set to 0 before the 150 steps are added, so that the count of 100 further down comes
        // from the typed limit.
        document->imageUndoManager()->setLevelsOfUndo(0);
        preferencesrows::addSteps(*document->imageUndoManager(), 150);
    }
    auto* row = rowFor<MVPrefGenericTextFieldCell>(MVSettingUndoStepsKey);
    ASSERT_NE(row, nullptr);
    // 250 is above the limit, so the field, the stored setting and both histories must all show
    // 100; the oldest steps beyond that are dropped.
    type(row->textField(), QStringLiteral("250"));
    EXPECT_EQ(row->textField()->text(), "100");
    EXPECT_EQ(MVSettings::integerForKey(MVSettingUndoStepsKey), 100);
    for (const auto& document : open) {
        EXPECT_EQ(document->imageUndoManager()->levelsOfUndo(), 100);
        EXPECT_EQ(document->imageUndoManager()->undoCount(), 100u);
    }
    // Zero is raised to 1, so the level 0 used above cannot be chosen from this row.
    type(row->textField(), QStringLiteral("0"));
    EXPECT_EQ(row->textField()->text(), "1");
    EXPECT_EQ(MVSettings::integerForKey(MVSettingUndoStepsKey), 1);
    for (const auto& document : open) EXPECT_EQ(document->imageUndoManager()->undoCount(), 1u);
}

TEST_F(PreferencesOverDocumentsTest, ANewAutosavePeriodReArmsThePendingAutosaveWithIt) {
    // A change at t = 0 would be saved after the five minutes of the default period.
    for (const auto& document : open) document->updateChangeCount(Document::ChangeDone);
    auto* row = rowFor<MVPrefGenericTextFieldCell>(MVSettingDocumentAutosavingPeriod);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textField()->text(), "5");
    // The ten seconds tell two behaviours apart: a minute counted from the typing ends at t = 70,
    // one counted from the change would end at t = 60 and miss the lower bound below.
    MediaClock::advance(10);
    type(row->textField(), QStringLiteral("1"));
    // Quarter-second steps stop soon after the save, within the one-second window checked below.
    // The cap of 100 ends the loop if no save comes, still well before the old period would run
    // out.
    while (MediaClock::now() < 100 && (open[0]->hasUnsavedChanges() || open[1]->hasUnsavedChanges())) {
        MediaClock::advance(0.25);
        MainQueue::shared().drain();
    }
    // Re-armed at t = 10 with one minute: both are saved by t = 70, long before t = 300.
    EXPECT_FALSE(open[0]->hasUnsavedChanges());
    EXPECT_FALSE(open[1]->hasUnsavedChanges());
    EXPECT_GE(MediaClock::now(), 70);
    EXPECT_LE(MediaClock::now(), 71);
}

TEST_F(PreferencesOverDocumentsTest, AThumbnailShapeSwitchHasEveryDocumentDrawItsLayerThumbnailsAgain) {
    // Marked valid first, so that an invalid thumbnail afterwards can only come from the switch.
    for (const auto& document : open)
        for (const auto& layer : document->kivImage()->allLayers()) layer->setThumbnailIsInvalid(false);
    auto* row = rowFor<MVPrefLayerThumbnailsSwitchCell>(MVSettingSquareLayerThumbnailsKey);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->switchControl(), Qt::LeftButton);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingSquareLayerThumbnailsKey));
    for (const auto& document : open) {
        // With no layers the loop below would pass without checking anything.
        ASSERT_FALSE(document->kivImage()->allLayers().empty());
        for (const auto& layer : document->kivImage()->allLayers()) EXPECT_TRUE(layer->thumbnailIsInvalid());
    }
}

}  // namespace
