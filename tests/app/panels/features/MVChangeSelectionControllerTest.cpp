// The five selection changes through their dialog: the Done button names the
// change, the radius typed reaches the selection command as a whole number,
// each change undoes in one step, and the radius used comes back next time.
#include "app/panels/features/KivExpandSelectionFeature.h"
#include "app/panels/features/MVFeaturePresenter.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A 24 by 20 image with a 10 by 8 selection at (6, 5). That leaves at least 5 pixels free on each
// side for growing, and the selection is big enough that contracting by 3 still leaves about 4 by
// 2.
class ChangeSelection : public DocumentGraphTest {
protected:
    ChangeSelection() : DocumentGraphTest(CGSizeMake(24, 20)) {}
    void SetUp() override {
        DocumentGraphTest::SetUp();
        // The radius last used is remembered beyond a single dialog. It is cleared before and
        // after each test, or the 12 used in one test could show up where another expects the
        // default 5.
        KivProperties::resetRememberedValues();
        window.show();
        image->selectable()->selectRectangle(CGRectMake(6, 5, 10, 8));
    }
    void TearDown() override {
        KivProperties::resetRememberedValues();
        DocumentGraphTest::TearDown();
    }

    // Copies the whole selection out as plain bytes, so a snapshot stays as it was when the
    // selection changes later. The pixels are taken before cleanup is called on the copy.
    std::vector<uint8_t> mask() {
        const auto copy = image->selectable()->getTiledBuffer()->getRAMStorageWithRect(CGRectInfinite);
        std::vector<uint8_t> result = pixelsOf(*copy);
        copy->cleanup();
        return result;
    }
    // The dialog belongs to the presenter's run, so the tests close it with a key or a button and
    // do not delete it.
    MVFeatureController* start(const char* className) {
        return MVFeaturePresenter::shared()->startFeature(image, QString::fromUtf8(className), &window);
    }
    // Passes a null dialog on as a null field, so a failed start ends in the caller's assertion
    // and not in a crash.
    static QDoubleSpinBox* radiusField(MVFeatureController* dialog) {
        return dialog ? dialog->findChild<QDoubleSpinBox*>("radiusField") : nullptr;
    }

    QWidget window;
};

TEST_F(ChangeSelection, EachChangeRunsItsCommandWithTheWholeRadiusAsOneStep) {
    struct Case {
        const char* className;
        const char* done;
        const char* typed;
        // Kept apart from radius because a fraction stays visible but is cut off for the command:
        // 2.75 typed still reads 2.75 in the field, yet the command gets 2, where rounding would
        // give 3.
        double shown;  // what the field keeps
        int radius;    // what the command gets
        // A pointer to the member function, so the loop can call the very command that the dialog
        // is expected to run and compare the two masks.
        void (KivImageSelect::*command)(int32_t);
        const char* step;  // the undo step's title
    };
    const Case cases[] = {
        {"KivExpandSelectionFeature", "Expand", "200", 200, 200, &KivImageSelect::expandWithRadius, "Expand Selection"},
        {"KivContractSelectionFeature", "Contract", "3", 3, 3, &KivImageSelect::contractWithRadius,
         "Contract Selection"},
        {"KivSmoothSelectionFeature", "Smooth", "2", 2, 2, &KivImageSelect::smoothWithRadius, "Smooth Selection"},
        {"KivBorderSelectionFeature", "Border", "2.75", 2.75, 2, &KivImageSelect::borderWithRadius, "Border Selection"},
        {"KivBlurSelectionFeature", "Blur", "2.75", 2.75, 2, &KivImageSelect::blurWithRadius, "Blur Selection"},
    };
    // Taken once for all rows, so each pass must leave the selection exactly as it found it.
    const std::vector<uint8_t> before = mask();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        MVFeatureController* dialog = start(c.className);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(image->isFeaturing());
        EXPECT_EQ(dialog->doneButton()->text(), c.done);
        QDoubleSpinBox* field = radiusField(dialog);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        // Return commits the number and also finishes the dialog, which runs the change and ends
        // the feature run.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(image->isFeaturing());
        // Read after the dialog was dismissed but before events are processed, while the field can
        // still be reached.
        EXPECT_EQ(field->value(), c.shown);
        EXPECT_EQ(undoTitle(*image->undoManager()), QString::fromUtf8(c.step));
        const std::vector<uint8_t> changed = mask();
        EXPECT_NE(changed, before);
        // A single undo has to bring the full mask back, which shows that the change was recorded
        // as one step.
        image->undoManager()->undo();
        EXPECT_EQ(mask(), before);
        // The same command called directly with the whole radius gives the same mask.
        (image->select().get()->*c.command)(c.radius);
        EXPECT_EQ(mask(), changed);
        image->undoManager()->undo();
        // An assertion and not an expectation, since the next row starts from this mask and would
        // fail for the wrong reason.
        ASSERT_EQ(mask(), before);
        // Lets events left over from the closed dialog run before the next one is started.
        QCoreApplication::processEvents();
    }
}

TEST_F(ChangeSelection, BorderAndBlurStopAtAHundredAndExpandComesBackWithItsLastRadius) {
    for (const char* className : {"KivBorderSelectionFeature", "KivBlurSelectionFeature"}) {
        SCOPED_TRACE(className);
        MVFeatureController* dialog = start(className);
        QDoubleSpinBox* field = radiusField(dialog);
        ASSERT_NE(field, nullptr);
        // The default radius, shown because SetUp cleared the remembered values.
        EXPECT_EQ(field->value(), 5);
        EXPECT_EQ(field->decimals(), 2);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "250");
        // Commits the text without Return, which would run the change and close the dialog. The
        // 250 must then have become 100, the limit for these two, while Expand takes 200 in the
        // test above.
        field->interpretText();
        EXPECT_EQ(field->value(), 100);
        // Escape ends the run without a change, so the next class in the loop can start.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(image->isFeaturing());
        QCoreApplication::processEvents();
    }
    MVFeatureController* expand = start("KivExpandSelectionFeature");
    QDoubleSpinBox* field = radiusField(expand);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "12");
    // Done is clicked straight after typing, without Return, and the 12 must still be taken and
    // remembered.
    QTest::mouseClick(expand->doneButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    MVFeatureController* again = start("KivExpandSelectionFeature");
    ASSERT_NE(radiusField(again), nullptr);
    EXPECT_EQ(radiusField(again)->value(), 12);
    // The feature's properties hold the radius too, not just the field, and as a whole number.
    EXPECT_EQ(again->featurable()->properties()->integerForKey("radius"), 12);
    // Another change keeps its own radius.
    QTest::keyClick(again, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Shows 5 and not the 12 just used for Expand, so the radius is remembered for each kind of
    // change.
    EXPECT_EQ(radiusField(start("KivContractSelectionFeature"))->value(), 5);
}

}  // namespace
