// The grid dialog and the start of a feature run: the grid follows the fields
// live, Cancel puts it back, Apply keeps it, and the run ends either way.
#include "app/panels/features/KivGridFeature.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "app/panels/features/MVGridController.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The image starts with a spacing of 40 and 3 subdivisions. The tests type other numbers, so a
// grid that was put back can be told from one that was changed.
class GridDialog : public ::testing::Test {
protected:
    void SetUp() override {
        window.show();
        image->properties()->setInteger(40, "gridSpacing");
        image->properties()->setInteger(3, "gridSubdivisions");
    }
    MVFeatureController* start(const QString& className) {
        return MVFeaturePresenter::shared()->startFeature(image, className, &window);
    }
    // Finds the field by its key, so "gridSpacing" leads to "gridSpacingField". The text is
    // committed with interpretText and not with Return, so the dialog stays open. A field not
    // found ends only this helper, and the test goes on.
    static void type(MVFeatureController* dialog, const char* key, const char* text) {
        auto* field = dialog->findChild<QDoubleSpinBox*>(QString::fromUtf8(key) + "Field");
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(text));
        field->interpretText();
    }
    // Read from the image's properties and not from the field, so it shows what the grid itself
    // has.
    int spacing() const { return image->properties()->integerForKey("gridSpacing"); }
    int subdivisions() const { return image->properties()->integerForKey("gridSubdivisions"); }

    QWidget window;
    std::shared_ptr<KivImage3> image = KivImage3::initWithSize(CGSizeMake(64, 48));
};

TEST_F(GridDialog, CancelPutsTheGridBackAndApplyKeepsIt) {
    // Cancel has to come first: it leaves 40 and 3 for the second pass. After Apply the grid would
    // be 25 and 6, and a Cancel would go back to those.
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        MVFeatureController* dialog = start("KivGridFeature");
        // Covers a null dialog as well as one of the wrong class, before it is used below.
        ASSERT_NE(dynamic_cast<MVGridController*>(dialog), nullptr);
        EXPECT_TRUE(image->isFeaturing());
        EXPECT_EQ(image->featurable()->name(), "Featurable");
        EXPECT_EQ(dialog->doneButton()->text(), "Apply");
        type(dialog, "gridSpacing", "25");
        type(dialog, "gridSubdivisions", "6");
        // Checked before any button is clicked, so the field alone must have changed the grid.
        EXPECT_EQ(spacing(), 25);  // live
        EXPECT_EQ(subdivisions(), 6);
        QTest::mouseClick(apply ? dialog->doneButton() : dialog->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(spacing(), apply ? 25 : 40);
        EXPECT_EQ(subdivisions(), apply ? 6 : 3);
        EXPECT_FALSE(image->isFeaturing());
        EXPECT_EQ(image->featurable(), nullptr);
        // The presenter is shared, so it must have let go of this dialog before the next pass
        // starts another.
        EXPECT_EQ(MVFeaturePresenter::shared()->featureController(), nullptr);
        QCoreApplication::processEvents();
    }
}

TEST_F(GridDialog, ClosingTheWindowCancelsToo) {
    MVFeatureController* dialog = start("KivGridFeature");
    ASSERT_NE(dialog, nullptr);
    type(dialog, "gridSpacing", "70");
    // Closes the window itself with 70 already live in the grid, which must go back to 40 as with
    // the Cancel button.
    dialog->close();
    EXPECT_EQ(spacing(), 40);
    EXPECT_FALSE(image->isFeaturing());
}

TEST_F(GridDialog, OneRunAtATimeAndUnknownFeaturesStartNothing) {
    // An unknown class gives null, and the image must not be left marked as featuring, or the real
    // start below would be refused.
    EXPECT_EQ(start("KivNoSuchFeature"), nullptr);
    EXPECT_FALSE(image->isFeaturing());
    MVFeatureController* dialog = start("KivGridFeature");
    ASSERT_NE(dialog, nullptr);
    // Refused because the grid's run is still open on this image. The check below makes sure that
    // the image still has the first dialog's feature and that the second start did not replace it.
    EXPECT_EQ(start("KivResizeImageFeature"), nullptr);
    EXPECT_EQ(image->featurable(), dialog->featurable());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(image->isFeaturing());
    QCoreApplication::processEvents();
}

}  // namespace
