/*
 * Checks how a feature dialog ends: whether it processes its feature, which reason its delegate is
 * told and whether it stays open. The fixture presents a real dialog wired to a feature that
 * counts its process calls and a delegate that collects the reasons, and the tests compare both
 * after keys, clicks and closing. Done reports 1 and the ways of cancelling report 0. One dialog
 * is presented again within a test, so counts and reasons add up across dismissals.
 */
#include "app/panels/features/MVFeatureController.h"

#include "app/panels/features/MVFeatureControllerDelegate.h"
#include "engine/document/KivFeaturable.h"
#include "engine/document/KivImage3.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Changes nothing in the image, so the count is the only trace of a run and a second process call
// for one dismissal would show.
class CountingFeature : public KivFeaturable {
public:
    QString controllerName() const override { return QStringLiteral("CountingController"); }
    void process() override { ++processed; }
    int processed = 0;
};

// A dialog whose own check can hold it open.
class CheckedDialog : public MVFeatureController {
public:
    using MVFeatureController::MVFeatureController;
    QString doneButtonTitle() const override { return QStringLiteral("Apply"); }
    bool shouldDismissController() override { return allowed; }
    bool allowed = true;
};

// Keeps the reasons in the order they came, so a missing, doubled or swapped report fails the
// comparison.
struct Dismissals : MVFeatureControllerDelegate {
    void featureControllerDidDismiss(MVFeatureController&, unsigned reason) override { reasons.push_back(reason); }
    std::vector<unsigned> reasons;
};

class MVFeatureControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.show();
        // A child of window, which deletes it, so the raw pointer needs no delete. The feature and
        // the delegate are set before present, so the dialog is complete when it appears.
        dialog = new CheckedDialog(&window);
        dialog->setFeaturable(feature);
        dialog->setDelegate(dismissals);
        dialog->present();
    }

    QWidget window;
    std::shared_ptr<KivImage3> image = KivImage3::initWithSize(CGSizeMake(16, 16));
    std::shared_ptr<CountingFeature> feature = KivMerger::makeWithImage<CountingFeature>(image);
    std::shared_ptr<Dismissals> dismissals = std::make_shared<Dismissals>();
    CheckedDialog* dialog = nullptr;
};

// The dialog is hidden after Return, not gone, so it can be presented again for the click, and the
// count goes from 1 to 2.
TEST_F(MVFeatureControllerTest, ReturnOrDoneProcessesTheFeatureOnceAndReportsDone) {
    EXPECT_EQ(dialog->doneButton()->text(), "Apply");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(feature->processed, 1);
    dialog->present();
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    EXPECT_EQ(feature->processed, 2);
    EXPECT_EQ(dismissals->reasons, (std::vector<unsigned>{1, 1}));
}

// Three ways out, each after a fresh present, and each must give its own 0 in the list.
TEST_F(MVFeatureControllerTest, CancelEscapeAndClosingReportCancelWithoutProcessing) {
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    dialog->present();
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->present();
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(feature->processed, 0);
    EXPECT_EQ(dismissals->reasons, (std::vector<unsigned>{0, 0, 0}));
}

TEST_F(MVFeatureControllerTest, ADialogThatRefusesStaysOpenAndProcessesNothing) {
    // Makes shouldDismissController answer no, which has to stop Done before the feature is
    // processed and before the delegate hears of it.
    dialog->allowed = false;
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(feature->processed, 0);
    EXPECT_TRUE(dismissals->reasons.empty());
}

}  // namespace
