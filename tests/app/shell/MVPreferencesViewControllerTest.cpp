/*
 * Edits the preferences dialog as a user would and follows each edit to where it must arrive.
 * Typed text is brought within the row's range, shown again in the field and stored in MVSettings;
 * some settings then go on to the open documents or to a handler on the app controller. Rows are
 * looked up by cell class and setting key, so their position in the dialog does not matter. The
 * fake documents' logs and undo managers show what reached them.
 */
#include "PreferencesRows.h"
#include "ShellFixtures.h"

#include "app/shell/MVPrefEyeDropperTextFieldBox.h"
#include "app/shell/MVPrefGenericTextFieldCell.h"
#include "app/shell/MVPrefGroupToolsSwitchCell.h"
#include "app/shell/MVPrefMVSettingsSwitchCell.h"
#include "app/shell/MVPreferencesViewController.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

using preferencesrows::type;

using shellfixtures::FakeDocument;
using shellfixtures::ShellTest;

// Two open documents, each with a long history, and the preferences shown over the main view.
class MVPreferencesViewControllerTest : public ShellTest {
protected:
    // The base fixture comes first because it makes the view and the document controller used
    // here. The pen detector is set before the dialog exists, so the pressure section starts
    // hidden whatever hardware the machine has.
    void SetUp() override {
        ShellTest::SetUp();
        MVPreferencesViewController::setPressurePenDetector([] { return false; });
        for (auto& document : open) {
            document = std::make_shared<FakeDocument>();
            // 150 steps are more than the highest undo limit of 100, so even that limit has
            // something to cut.
            preferencesrows::addSteps(*document->imageManager, 150);
            documents->open.push_back(document);
        }
        // Only the first document is active, which lets a test tell an action on the active
        // document from one on every open document.
        documents->active = open[0];
        preferences = new MVPreferencesViewController(view.get());
        preferences->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences));
    }
    void TearDown() override {
        // Must come before the base teardown, which destroys the view the dialog was built on;
        // this is a raw pointer and would not notice.
        delete preferences;
        MVPreferencesViewController::setPressurePenDetector({});
        ShellTest::TearDown();
    }


    template <class Cell>
    Cell* rowFor(const QString& settingsName) const {
        return preferencesrows::rowFor<Cell>(*preferences, settingsName);
    }


    // Held here as well as in documents->open, so the logs can still be read after a test empties
    // that list.
    std::shared_ptr<FakeDocument> open[2];
    MVPreferencesViewController* preferences = nullptr;
};

// One edit and its result: typing "250" shows "100" in the field and stores 100.
struct WholeNumberCase {
    const char* typed;
    const char* shown;
    int stored;
};

// All cases run one after the other on the same field and the same histories, so their order
// matters for the undo counts checked at the end.
TEST_F(MVPreferencesViewControllerTest, UndoStepsStayWithinTheirLimitsInTheSettingAndEveryOpenDocument) {
    auto* row = rowFor<MVPrefGenericTextFieldCell>(MVSettingUndoStepsKey);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textField()->text(), "20");
    const WholeNumberCase cases[] = {
        {"250", "100", 100},
        {"0", "1", 1},
        {"42", "42", 42},
        {"-7", "1", 1},
        {"99999999999999999999999", "100", 100},  // beyond 64 bits: the greatest number, then the limit
        {"12-3", "12", 12},                        // the number the text starts with
        {"", "1", 1},                              // no number counts as 0
    };
    for (const WholeNumberCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // The Return typed at the end commits the text; the checks below depend on it.
        type(row->textField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(row->textField()->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(MVSettings::integerForKey(MVSettingUndoStepsKey), c.stored);
        // The limit must reach both undo managers, though only open[0] is the active document.
        for (const auto& document : open) EXPECT_EQ(document->imageManager->levelsOfUndo(), c.stored);
        // Return ends the editing and nothing more: the dialog stays.
        EXPECT_TRUE(preferences->isVisible());
    }
    // The first limit cut both long histories to 100 steps; later limits cut them further.
    EXPECT_EQ(open[0]->imageManager->undoCount(), 1u);
    // A higher limit brings no steps back: the counts go from 150 to 100, then to 1 with the
    // second case, and the later limit of 42 leaves them at 1.
    EXPECT_EQ(open[1]->imageManager->undoCount(), 1u);
}

TEST_F(MVPreferencesViewControllerTest, TypingAboveTheUndoLimitKeepsTheLatestHundredStepsOfBothDocuments) {
    auto* row = rowFor<MVPrefGenericTextFieldCell>(MVSettingUndoStepsKey);
    ASSERT_NE(row, nullptr);
    // A single edit on fresh histories. The test above passes through a limit of 1, so its final
    // count cannot show the cut from 150 to 100.
    type(row->textField(), QStringLiteral("250"));
    EXPECT_EQ(row->textField()->text(), "100");
    for (const auto& document : open) EXPECT_EQ(document->imageManager->undoCount(), 100u);
}

TEST_F(MVPreferencesViewControllerTest, AWholeNumberFieldRefusesLettersAndAnswersWhetherTheTextWasWithinLimits) {
    auto* row = rowFor<MVPrefGenericTextFieldCell>(MVSettingUndoStepsKey);
    ASSERT_NE(row, nullptr);
    row->textField()->setFocus();
    row->textField()->selectAll();
    // With everything selected the first key replaces the "20"; the letter is dropped and the
    // digits around it join to 35.
    QTest::keyClicks(row->textField(), QStringLiteral("3a5"));
    EXPECT_EQ(row->textField()->text(), "35");
    EXPECT_TRUE(row->validateNumberOfSteps());
    // setText puts the number in without Return, so validateNumberOfSteps does the work alone: it
    // answers false for 101 and also writes the limit 100 into the field.
    row->textField()->setText(QStringLiteral("101"));
    EXPECT_FALSE(row->validateNumberOfSteps());
    EXPECT_EQ(row->textField()->text(), "100");
}

struct DelayCase {
    const char* typed;
    const char* shown;
    float stored;
};

// The typed text is read up to where it stops being a number, rounded, then limited. A comma
// counts as a decimal point, so "1,26" becomes 1.3; "1.2.3" is read as 1.2, "3" is cut to 2.0, and
// an empty field counts as 0.
TEST_F(MVPreferencesViewControllerTest, ADelayIsRoundedToOneDecimalAndKeptBetweenNoneAndTwoSeconds) {
    auto* row = rowFor<MVPrefEyeDropperTextFieldBox>(MVSettingEyedropperDelayKey);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textField()->text(), "0.4");
    const DelayCase cases[] = {
        {"1,26", "1.3", 1.3f}, {"3", "2.0", 2.0f}, {"0.04", "0.0", 0.0f},
        {"1.2.3", "1.2", 1.2f}, {",5", "0.5", 0.5f}, {"", "0.0", 0.0f},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.typed);
        type(row->textField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(row->textField()->text(), QString::fromLatin1(c.shown));
        // Compared with a tolerance because values such as 1.3 have no exact binary form.
        EXPECT_FLOAT_EQ(MVSettings::floatForKey(MVSettingEyedropperDelayKey), c.stored);
    }
    row->textField()->setFocus();
    row->textField()->selectAll();
    // A minus sign is refused here along with letters, while the undo steps field accepts one.
    QTest::keyClicks(row->textField(), QStringLiteral("1s-"));
    EXPECT_EQ(row->textField()->text(), "1");
    // Rounding comes before the limit check: 2.04 becomes 2.0 and is within it, while 2.06 becomes
    // 2.1 and is not.
    row->textField()->setText(QStringLiteral("2.04"));
    EXPECT_TRUE(row->validateNumberOfSteps());
    row->textField()->setText(QStringLiteral("2.06"));
    EXPECT_FALSE(row->validateNumberOfSteps());
}

TEST_F(MVPreferencesViewControllerTest, ANewAutosavePeriodReachesEveryOpenDocument) {
    auto* row = rowFor<MVPrefGenericTextFieldCell>(MVSettingDocumentAutosavingPeriod);
    ASSERT_NE(row, nullptr);
    type(row->textField(), QStringLiteral("2"));
    EXPECT_EQ(MVSettings::integerForKey(MVSettingDocumentAutosavingPeriod), 2);
    // Exactly one call for each document, so a commit that ran twice for one Return would fail
    // here.
    for (const auto& document : open)
        EXPECT_EQ(std::count(document->log.begin(), document->log.end(), QStringLiteral("updateAutosaving")), 1);
}

TEST_F(MVPreferencesViewControllerTest, TimeLapseRecordingStartsOnTheActiveDocumentOnlyWhenSwitchedOn) {
    auto* row = rowFor<MVPrefMVSettingsSwitchCell>(MVSettingVideoRecordingKey);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->switchControl(), Qt::LeftButton);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingVideoRecordingKey));
    // The whole log is compared, so the active document got this one request and nothing else.
    EXPECT_EQ(open[0]->log, std::vector<QString>{QStringLiteral("firstMovieFrame")});
    EXPECT_TRUE(open[1]->log.empty());
    QTest::mouseClick(row->switchControl(), Qt::LeftButton);
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingVideoRecordingKey));
    // Switching off stores the setting but asks nothing more of the document; the log keeps its
    // single entry.
    EXPECT_EQ(open[0]->log.size(), 1u);
}

TEST_F(MVPreferencesViewControllerTest, TimeLapseRecordingWithNoDocumentOpenOnlyStoresTheSetting) {
    // Both the active document and the list are emptied, so the row finds no document either way;
    // the setting must still be stored.
    documents->active = nullptr;
    documents->open.clear();
    auto* row = rowFor<MVPrefMVSettingsSwitchCell>(MVSettingVideoRecordingKey);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->switchControl(), Qt::LeftButton);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingVideoRecordingKey));
    EXPECT_TRUE(open[0]->log.empty());
    EXPECT_TRUE(open[1]->log.empty());
}

TEST_F(MVPreferencesViewControllerTest, TheWindowHearsOfTheRedoAndGroupingSettingsOnceTheyAreStored) {
    std::vector<std::pair<QString, bool>> heard;
    // Each handler reads the setting while it is being called, so the recorded value is the new
    // one only if it was stored before the window was told.
    for (const QString& key : {MVSettingShowRedoKey, MVSettingGroupToolsKey})
        controller->setSettingHandler(key, [&heard, key] { heard.emplace_back(key, MVSettings::boolForKey(key)); });
    auto* redo = rowFor<MVPrefMVSettingsSwitchCell>(MVSettingShowRedoKey);
    auto* grouping = rowFor<MVPrefGroupToolsSwitchCell>(MVSettingGroupToolsKey);
    ASSERT_NE(redo, nullptr);
    ASSERT_NE(grouping, nullptr);
    EXPECT_TRUE(grouping->switchControl()->isChecked());
    QTest::mouseClick(redo->switchControl(), Qt::LeftButton);
    QTest::mouseClick(grouping->switchControl(), Qt::LeftButton);
    // In the order of the clicks, each value the opposite of its start: redo goes on, grouping
    // goes off.
    const std::vector<std::pair<QString, bool>> expected{{MVSettingShowRedoKey, true}, {MVSettingGroupToolsKey, false}};
    EXPECT_EQ(heard, expected);
    // Another switch tells the window nothing.
    auto* eraser = rowFor<MVPrefMVSettingsSwitchCell>(MVSettingSeparatedEraserColorKey);
    ASSERT_NE(eraser, nullptr);
    QTest::mouseClick(eraser->switchControl(), Qt::LeftButton);
    EXPECT_TRUE(MVSettings::boolForKey(MVSettingSeparatedEraserColorKey));
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(MVPreferencesViewControllerTest, ThePressureSectionShowsOnlyWithAPenReportingPressure) {
    EXPECT_EQ(preferences->hiddenSections(), std::vector<int>{MVPreferencesViewController::PressureSection});
    EXPECT_FALSE(preferences->sectionView(MVPreferencesViewController::PressureSection)->isVisible());
    // A child of a hidden window also counts as not visible, so this shows that the pressure
    // section is hidden by itself and not with the dialog.
    EXPECT_TRUE(preferences->sectionView(0)->isVisible());
    // The dialog asks the detector again when it is shown, hence the hide and show that follow.
    MVPreferencesViewController::setPressurePenDetector([] { return true; });
    preferences->hide();
    preferences->show();
    EXPECT_TRUE(preferences->hiddenSections().empty());
    EXPECT_TRUE(preferences->sectionView(MVPreferencesViewController::PressureSection)->isVisible());
}

TEST_F(MVPreferencesViewControllerTest, EveryRowShowsTheCurrentSettingEachTimeTheScreenAppears) {
    // The settings change while the dialog is hidden, so the new values can only come from the
    // refresh on showing.
    preferences->hide();
    MVSettings::setInteger(7, MVSettingUndoStepsKey);
    MVSettings::setBool(true, MVSettingVideoRecordingKey);
    MVSettings::setFloat(1.5f, MVSettingEyedropperPencilDelayKey);
    preferences->show();
    EXPECT_EQ(rowFor<MVPrefGenericTextFieldCell>(MVSettingUndoStepsKey)->textField()->text(), "7");
    EXPECT_TRUE(rowFor<MVPrefMVSettingsSwitchCell>(MVSettingVideoRecordingKey)->switchControl()->isChecked());
    EXPECT_EQ(rowFor<MVPrefEyeDropperTextFieldBox>(MVSettingEyedropperPencilDelayKey)->textField()->text(), "1.5");
    // Refreshing a row from its setting writes nothing and pushes nothing.
    EXPECT_TRUE(open[0]->log.empty());
}

TEST_F(MVPreferencesViewControllerTest, CloseHidesTheDialogWithoutBlockingTheWindow) {
    EXPECT_FALSE(preferences->isModal());
    EXPECT_FALSE(controller->isPresentingModalControllers());
    // Closing hides the dialog and does not delete it; the next check and TearDown still use the
    // pointer.
    QTest::mouseClick(preferences->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(preferences->isVisible());
}

}  // namespace
