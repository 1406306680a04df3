// Save and Close under the main view controller's progress alerts, and what
// the user is told when either fails.
#include "MenuAppFixture.h"

#include "app/menus/MVDocumentMenuItemAction.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivImage3.h"

#include <QWidget>

namespace {

using documentfixtures::WrappedImage;

// Calls the menu actions directly on documents of the test application and watches the list of
// progress alerts, the document's state and the documents handed to the presenter. An action puts
// its first alert up before it returns; the rest of its work runs on the main queue and the media
// clock, which stand still until a test moves them with settleUntil. Tests therefore check the
// first alert right after the call, then settle and check the outcome.
class MVDocumentMenuItemActionTest : public menufixtures::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The presenter records the document in place of showing it, so a test can tell which one
        // was presented, or that none was.
        app->setDocumentPresenter([this](const std::shared_ptr<MVDocumentInterface>& d) { shown.push_back(d); });
    }

    // The titles of the alerts up now, oldest first.
    std::vector<QString> alertTitles() const {
        std::vector<QString> titles;
        for (MVProgressAlert* alert : app->progressAlerts()) titles.push_back(alert->title());
        return titles;
    }

    // Runs the main queue and moves the media clock on until the condition holds.
    bool settleUntil(const std::function<bool()>& condition) {
        // The condition is tested before each turn, so one that already holds moves nothing. At
        // most 100 turns of 0.05 pass, which is 5.0 on the media clock.
        for (int turn = 0; turn < 100; ++turn) {
            if (condition()) return true;
            MainQueue::shared().drain();
            MediaClock::advance(0.05);
        }
        // The last turn's work has not been tested yet when the loop ends.
        return condition();
    }

    void expectOnlyDocumentError(const QString& message) {
        // The whole list is compared, so a progress alert still up beside the error fails too. The
        // assertion also leaves this helper before front() is called on an empty list.
        ASSERT_TRUE(settleUntil([&] { return alertTitles() == std::vector<QString>{"Document Error"}; }))
            << (alertTitles().empty() ? std::string("no alert") : alertTitles().front().toStdString());
        EXPECT_EQ(app->progressAlerts().front()->message(), message);
        EXPECT_EQ(app->progressAlerts().front()->kind(), KivProgressAlertKind::Information);
    }

    std::vector<std::shared_ptr<MVDocumentInterface>> shown;
};

TEST_F(MVDocumentMenuItemActionTest, SaveShowsItsProgressWhileTheFileIsWrittenAndNothingAfter) {
    const auto document = newDocument();
    ASSERT_TRUE(document);
    // An edited document makes the save observable, as hasUnsavedChanges must turn false.
    document->updateChangeCount(Document::ChangeDone);
    MVDocumentMenuItemAction::saveDocument(document);
    // Nothing has drained the queue yet, so the alert must come up within the call itself.
    EXPECT_EQ(alertTitles(), std::vector<QString>{"Saving \"Untitled.morvessan\"..."});
    EXPECT_EQ(app->progressAlerts().front()->kind(), KivProgressAlertKind::Activity);
    ASSERT_TRUE(settleUntil([&] { return !document->hasUnsavedChanges() && alertTitles().empty(); }));
    // A condition that is false throughout uses up all 100 turns, so ten rounds move the clock by
    // 50.0 and give a late alert time to appear.
    for (int turn = 0; turn < 10; ++turn) settleUntil([] { return false; });
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(MVDocumentMenuItemActionTest, AFailedSaveEndsInDocumentErrorAndTheDocumentThenRefusesToCloseSayingSo) {
    const auto document = newDocument();
    ASSERT_TRUE(document);
    // The cast relies on the fixture's documents holding a WrappedImage, whose flag makes the
    // writing fail.
    static_cast<WrappedImage*>(document->image().get())->failWrites = true;
    document->updateChangeCount(Document::ChangeDone);
    MVDocumentMenuItemAction::saveDocument(document);
    // The progress alert goes before the error shows.
    expectOnlyDocumentError("No space left on device");
    // The edits stay unsaved, which is why closing below has to write again and meets the same
    // error.
    EXPECT_TRUE(document->hasUnsavedChanges());
    app->hideProgressAlert();
    // The error must be gone before closing starts, or the next comparison would find two titles.
    ASSERT_TRUE(settleUntil([&] { return alertTitles().empty(); }));

    MVDocumentMenuItemAction::closeDocument(document);
    EXPECT_EQ(alertTitles(), std::vector<QString>{"Closing \"Untitled.morvessan\"..."});
    expectOnlyDocumentError("\"Untitled.morvessan\" could not be closed. No space left on device");
    // The failed close leaves the document open and active, so no other one is presented.
    EXPECT_EQ(controller_->activeMVDocument(), document);
    EXPECT_TRUE(shown.empty());
}

TEST_F(MVDocumentMenuItemActionTest, AfterAClosingTheDocumentActiveThenIsShown) {
    const auto first = newDocument();
    const auto second = newDocument();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(controller_->activeMVDocument(), second);
    MVDocumentMenuItemAction::closeDocument(second);
    // The presentation is waited for as well, since it need not come in the same turn as the
    // removal.
    ASSERT_TRUE(settleUntil([&] { return controller_->mvDocuments().size() == 1 && alertTitles().empty() && !shown.empty(); }));
    EXPECT_EQ(shown.back(), controller_->activeMVDocument());
    EXPECT_EQ(controller_->activeMVDocument(), first);

    // Nothing is shown once the last document went, and nothing happens without one.
    shown.clear();
    MVDocumentMenuItemAction::closeDocument(first);
    ASSERT_TRUE(settleUntil([&] { return controller_->mvDocuments().empty() && alertTitles().empty(); }));
    EXPECT_TRUE(shown.empty());
    // Null is accepted by both actions and raises no alert.
    MVDocumentMenuItemAction::saveDocument(nullptr);
    MVDocumentMenuItemAction::closeDocument(nullptr);
    EXPECT_TRUE(alertTitles().empty());
}

// Closing a document with a filter open cancels the filter first: the layer
// keeps its pixels, and the edit holds no image once the document is gone.
TEST_F(MVDocumentMenuItemActionTest, ClosingADocumentWithAFilterOpenCancelsTheFilterFirst) {
    KivFilterEdit::registerBuiltInFilters();
    // The filter edit is shared by the whole process, so what an earlier test left in it is
    // cleared first.
    KivFilterEdit::shared().reset();
    const auto document = newDocument();
    ASSERT_TRUE(document);
    // A weak pointer keeps the test from holding the image alive past the closing.
    const std::weak_ptr<KivImage3> image = controller_->activeKivImage();
    ASSERT_TRUE(image.lock());
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image.lock(), QStringLiteral("KivGaussianBlurFilter"), true));
    ASSERT_TRUE(image.lock()->editState().filtering);

    MVDocumentMenuItemAction::closeDocument(document);
    // This is checked before the queue runs: the filter ends within closeDocument, not with the
    // later work of closing.
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    ASSERT_TRUE(settleUntil([&] { return controller_->mvDocuments().empty() && alertTitles().empty(); }));
    EXPECT_FALSE(KivFilterEdit::shared().activeFilterable());
    KivFilterEdit::shared().reset();
}

}  // namespace
