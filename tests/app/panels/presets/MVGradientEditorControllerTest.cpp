// The gradient editor on real gradients, pressed through its tracks, its rows
// and the colour editor its colour row opens: selecting, adding, dragging and
// deleting stops, the midpoints of the selected stop, and the ramps drawn.
#include "GradientFixtures.h"

#include "app/controls/MVButton.h"
#include "app/controls/MVMultiSliderHandle.h"
#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVNumericField.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "app/panels/presets/MVGradientEditorController.h"

namespace {

using gradientfixtures::ColorStop;
using gradientfixtures::OpacityStop;

// Drives the gradient editor with mouse and key events and compares what the gradient holds, what
// the handles of the two tracks say and what is drawn. SetUp makes the editor without a gradient,
// so a test calls open() before it presses anything. Presses are given as track values and turned
// into pixels, while position() reads back the property the editor keeps on the gradient. A
// midpoint belongs to the later stop of its gap and is stored as a share of that gap, whereas its
// handle's value is a place on the whole track.
class MVGradientEditorControllerTest : public gradientfixtures::GradientTest {
protected:
    void SetUp() override {
        GradientTest::SetUp();
        // The mode is a stored setting shared between tests, so it is set here and not left to
        // whatever ran before.
        MVSettings::setInteger(MVGradientEditorController::Editor, MVSettingGradientEditorViewKey);
        editor = new MVGradientEditorController(&window);
        // The size must be real, as values become pixels. On a track of 420 pixels one pixel is
        // about 0.0024, which is why positions set by mouse are compared within 0.01.
        editor->setGeometry(0, 0, 420, 760);
        editor->show();
    }
    // Keeps the same object the editor is given, so later reads through the fixture see the edits
    // themselves.
    void open(const std::shared_ptr<KivGradientPresetItem>& edited) {
        gradient = edited;
        editor->setGradient(gradient);
    }
    MVMultiSlider* colors() const { return editor->colorMultiSlider(); }
    MVMultiSlider* opacities() const { return editor->opacityMultiSlider(); }
    // What a press does depends on what lies at the value: a handle there is selected, an empty
    // place gets a new stop.
    static void press(MVMultiSlider* slider, double value) {
        QTest::mouseClick(slider, Qt::LeftButton, {}, pointOf(*slider, value));
    }
    static void drag(MVMultiSlider* slider, double from, double to) {
        QTest::mousePress(slider, Qt::LeftButton, {}, pointOf(*slider, from));
        QTest::mouseMove(slider, pointOf(*slider, to));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, pointOf(*slider, to));
    }
    // Presses a midpoint handle at its centre.
    static void pressHandle(MVMultiSlider* slider, const MVGradientEditorController::Handle& handle) {
        // The handle must not be null, so a stop has to be selected first, with midpoints shown.
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->handleCenter(*handle).toPoint());
    }
    // Selecting the old text makes the typed text replace it, and Return commits it. The field
    // takes input only while a handle is selected, since the position row is disabled otherwise.
    void typePosition(const QString& text) {
        MVNumericField* field = editor->positionCell()->numericField();
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // For a stop this is its place on the track, for a midpoint its share of the gap: a midpoint
    // dragged to the end of its range reads 0.95 here, not its place 0.975.
    float position() const { return gradient->properties()->floatForKey(QStringLiteral("activeHandlePosition")); }
    // Three colour stops: red at 0, green at 0.5 and blue at 1; opaque.
    static std::shared_ptr<KivGradientPresetItem> threeColours() {
        // No midpoints are given, so they take the default of one half, which the drag test below
        // counts on.
        return makeGradient({{0, {1, 0, 0}}, {0.5, {0, 1, 0}}, {1, {0, 0, 1}}}, {{0, 1}, {1, 1}});
    }

    std::shared_ptr<KivGradientPresetItem> gradient;
    MVGradientEditorController* editor = nullptr;
};

TEST_F(MVGradientEditorControllerTest, TheTracksShowTheStopsAndASelectedStopTheMidpointsOfItsGaps) {
    // The third number of the green stop is its midpoint, 0.25 of the gap that begins at red.
    open(makeGradient({{0, {1, 0, 0}}, {0.5, {0, 1, 0}, 0.25f}, {1, {0, 0, 1}}}, {{0.2, 1}}));
    ASSERT_EQ(colors()->handles().size(), 3u);
    ASSERT_EQ(opacities()->handles().size(), 1u);
    EXPECT_FLOAT_EQ(opacities()->handles()[0]->value(), 0.2f);
    // Nothing is selected after a gradient is set, so there is no position to edit.
    EXPECT_FALSE(editor->positionCell()->enabled());

    struct Case {
        double at;
        bool left, right;
    };
    // The first stop has no gap on its left and the last none on its right, so one midpoint is
    // hidden at either end.
    for (const Case& c : {Case{0, false, true}, Case{0.5, true, true}, Case{1, true, false}}) {
        SCOPED_TRACE(c.at);
        press(colors(), c.at);
        // Handles that do not apply are hidden and not removed, so both pointers are valid once a
        // stop is selected.
        ASSERT_NE(editor->leftMidPointHandle(), nullptr);
        EXPECT_EQ(!editor->leftMidPointHandle()->hidden(), c.left);
        EXPECT_EQ(!editor->rightMidPointHandle()->hidden(), c.right);
        EXPECT_FLOAT_EQ(position(), float(c.at));
        EXPECT_TRUE(editor->colorCell()->enabled());
        EXPECT_FALSE(editor->opacityCell()->enabled());
    }
    // The middle stop's midpoint sits a quarter of the way from red.
    press(colors(), 0.5);
    // The gap from 0 to 0.5 gives 0.5 * 0.25 = 0.125, and the handle may move between 5 and 95
    // percent of it: 0.025 to 0.475.
    EXPECT_FLOAT_EQ(editor->leftMidPointHandle()->value(), 0.125f);
    EXPECT_FLOAT_EQ(editor->leftMidPointHandle()->minimumValue(), 0.025f);
    EXPECT_FLOAT_EQ(editor->leftMidPointHandle()->maximumValue(), 0.475f);
    // A list of one stop shows none, and that stop cannot be deleted.
    press(opacities(), 0.2);
    EXPECT_TRUE(editor->leftMidPointHandle()->hidden());
    EXPECT_TRUE(editor->rightMidPointHandle()->hidden());
    EXPECT_TRUE(editor->opacityCell()->enabled());
    // isHidden() asks about the button itself, whether or not its parents are on screen.
    EXPECT_TRUE(editor->deleteHandleButton()->isHidden());
    // Only one handle of both tracks is ever selected.
    EXPECT_EQ(colors()->selectedHandle(), nullptr);
}

TEST_F(MVGradientEditorControllerTest, AClickOnTheEmptyColourTrackAddsAStopWithACopyOfTheLastColourAndSelectsIt) {
    open(makeGradient({{0, {1, 0, 0}}, {1, {0, 0, 1}}}, {{0, 1}, {1, 0.5}}));
    const auto blue = gradient->colorStops().back()->colorItem();
    press(colors(), 0.25);
    ASSERT_EQ(gradient->colorStops().size(), 3u);
    // The list is kept in order of position, so a stop added at 0.25 comes between the two.
    const auto added = gradient->colorStops()[1];
    EXPECT_NEAR(added->position(), 0.25, 0.01);
    ASSERT_NE(added->colorItem(), nullptr);
    // A colour item of its own, so recolouring the new stop leaves the last one as it was.
    EXPECT_NE(added->colorItem(), blue);
    // The colour is copied, not taken from the ramp: a blend at 0.25 would have a blue of about
    // 0.25.
    EXPECT_EQ(added->colorItem()->color().blue(), 1.0);
    const auto selected = colors()->selectedHandle();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(MVGradientEditorController::stopOf(*selected), added);
    EXPECT_EQ(gradient->activeHandleColorItem(), added->colorItem());
    EXPECT_FALSE(editor->deleteHandleButton()->isHidden());
    // An opacity stop added takes the last opacity stop's opacity.
    press(opacities(), 0.5);
    ASSERT_EQ(gradient->opacityStops().size(), 3u);
    // Likewise copied: halfway between 1 and 0.5 the ramp itself has 0.75.
    EXPECT_DOUBLE_EQ(gradient->opacityStops()[1]->opacity(), 0.5);
}

TEST_F(MVGradientEditorControllerTest, DraggingAStopPastItsNeighbourResortsTheListAndRepairsTheMidpoints) {
    open(threeColours());
    // The stops are held by pointer because the drag changes their indexes.
    const auto red = gradient->colorStops()[0], green = gradient->colorStops()[1], blue = gradient->colorStops()[2];
    drag(colors(), 0, 0.75);
    EXPECT_NEAR(red->position(), 0.75, 0.01);
    EXPECT_EQ(gradient->colorStops()[0], green);
    EXPECT_EQ(gradient->colorStops()[1], red);
    EXPECT_NEAR(position(), 0.75, 0.01);
    // The midpoints now lie in the gaps to green and to blue.
    const auto left = editor->leftMidPointHandle(), right = editor->rightMidPointHandle();
    EXPECT_FALSE(left->hidden());
    // The selected stop owns the midpoint on its left; the one on its right is owned by the next
    // stop.
    EXPECT_EQ(MVGradientEditorController::stopOf(*left), red);
    EXPECT_EQ(MVGradientEditorController::stopOf(*right), blue);
    // Red now ends a gap that starts at 0.5 and is 0.25 wide, so its default midpoint lies at
    // 0.625. The limits follow the same gaps: 0.5125 at the lower end on the left, 0.9875 at the
    // upper end on the right.
    EXPECT_NEAR(left->value(), 0.5 + 0.25 * 0.5, 0.01);
    EXPECT_NEAR(left->minimumValue(), 0.5 + 0.25 * 0.05, 0.01);
    EXPECT_NEAR(right->maximumValue(), 0.75 + 0.25 * 0.95, 0.01);
    // The ramp drawn follows.
    expectRowMatchesRamp(colors()->backgroundImage(), 0, *gradient);
}

TEST_F(MVGradientEditorControllerTest, APositionTypedWithAMidpointSelectedIsItsShareOfTheGapFromFiveToNinetyFivePercent) {
    open(threeColours());
    press(colors(), 1);
    const auto left = editor->leftMidPointHandle();
    const auto blue = gradient->colorStops()[2];
    pressHandle(colors(), left);
    // Without this the typed numbers would move the stop instead of its midpoint.
    ASSERT_EQ(colors()->selectedHandle(), left);
    EXPECT_FALSE(editor->opacityCell()->enabled());
    EXPECT_FALSE(editor->colorCell()->enabled());
    EXPECT_TRUE(editor->deleteHandleButton()->isHidden());
    struct Case {
        const char* typed;
        float midPoint;
    };
    // The gap runs from 0.5 to 1. Typing 30 gives the share 0.3 and the place 0.65; 2 is raised to
    // 5 percent, place 0.525, and 99 lowered to 95 percent, place 0.975. The last case leaves an
    // uneven midpoint, so the ramp compared afterwards differs from the default one.
    for (const Case& c : {Case{"50", 0.5f}, Case{"2", 0.05f}, Case{"99", 0.95f}, Case{"30", 0.3f}}) {
        SCOPED_TRACE(c.typed);
        typePosition(QString::fromLatin1(c.typed));
        EXPECT_NEAR(blue->midPoint(), c.midPoint, 1e-5);
        EXPECT_NEAR(left->value(), 0.5 + 0.5 * c.midPoint, 1e-5);
    }
    expectRowMatchesRamp(colors()->backgroundImage(), 0, *gradient);
}

TEST_F(MVGradientEditorControllerTest, DraggingAMidpointStopsAtTheEdgesOfItsRange) {
    open(threeColours());
    press(colors(), 0.5);
    const auto right = editor->rightMidPointHandle();
    const auto blue = gradient->colorStops()[2];
    QTest::mousePress(colors(), Qt::LeftButton, {}, colors()->handleCenter(*right).toPoint());
    // The value 2 lies beyond the end of the track, so the pointer leaves the range and the handle
    // has to stop at 0.5 + 0.5 * 0.95 = 0.975.
    QTest::mouseMove(colors(), pointOf(*colors(), 2));
    QTest::mouseRelease(colors(), Qt::LeftButton, {}, pointOf(*colors(), 2));
    // Compared closely, because the limit and not the pixel under the pointer decides the result.
    EXPECT_NEAR(blue->midPoint(), 0.95, 1e-5);
    EXPECT_NEAR(position(), 0.95, 1e-5);
}

TEST_F(MVGradientEditorControllerTest, TwoStopsAtOnePositionReadMidpointZero) {
    open(makeGradient({{0.5, {1, 0, 0}}, {0.5, {0, 0, 1}}}, {{0, 1}}));
    // The earlier of the two is taken; its right midpoint is the later one's.
    press(colors(), 0.5);
    ASSERT_EQ(MVGradientEditorController::stopOf(*colors()->selectedHandle()), gradient->colorStops()[0]);
    const auto right = editor->rightMidPointHandle();
    EXPECT_EQ(MVGradientEditorController::stopOf(*right), gradient->colorStops()[1]);
    // The gap has no width, so a share of it would be 0 / 0; zero is expected in its place.
    EXPECT_EQ(editor->midPointPositionFromHandle(*right), 0.0f);
    EXPECT_FLOAT_EQ(right->value(), 0.5f);
}

TEST_F(MVGradientEditorControllerTest, DeletingLeavesTheLastStopOfAList) {
    open(makeGradient({{0, {1, 0, 0}}, {1, {0, 0, 1}}}, {{0, 1}}));
    press(colors(), 1);
    ASSERT_FALSE(editor->deleteHandleButton()->isHidden());
    QTest::mouseClick(editor->deleteHandleButton(), Qt::LeftButton);
    ASSERT_EQ(gradient->colorStops().size(), 1u);
    EXPECT_EQ(colors()->handles().size(), 1u);
    // The deleted stop was the selected one, and no other stop takes over the selection.
    EXPECT_FALSE(editor->positionCell()->enabled());
    // With nothing selected a tap does nothing; the last stop cannot be deleted.
    editor->deleteHandleTapped();
    EXPECT_EQ(gradient->colorStops().size(), 1u);
    press(colors(), 0);
    EXPECT_TRUE(editor->deleteHandleButton()->isHidden());
}

TEST_F(MVGradientEditorControllerTest, EditingAStopsColourInTheColourEditorRedrawsTheTrackAndItsHandle) {
    open(threeColours());
    press(colors(), 0.5);
    editor->colorCell()->showColorEditor();
    MVColorEditorRootController* root = editor->colorCell()->editorRoot();
    ASSERT_NE(root, nullptr);
    // The colour editor works on the stop's own item, not on a copy, which is how typing there
    // reaches the gradient.
    EXPECT_EQ(root->color(), gradient->colorStops()[1]->colorItem());
    typeHex(root->colorEditorController(), QStringLiteral("ffff00"));
    const QImage track = colors()->backgroundImage();
    expectRowMatchesRamp(track, 0, *gradient);
    const QImage handle = colors()->selectedHandle()->image();
    // The point is given in logical units, so it is scaled by the image's pixel ratio before the
    // pixel is read.
    EXPECT_EQ(handle.pixelColor(QPoint(8, 16) * handle.devicePixelRatio()).rgb(), qRgb(255, 255, 0));
}

TEST_F(MVGradientEditorControllerTest, WithMidpointsHiddenASelectedStopShowsNoneUntilTheyAreShownAgain) {
    open(threeColours());
    press(colors(), 0.5);
    editor->hideMidPoints();
    // Hiding drops the selection too, so the stop has to be pressed again below.
    EXPECT_EQ(colors()->selectedHandle(), nullptr);
    EXPECT_FALSE(MVSettings::boolForKey(MVSettingShowMidPointsInGradientEditor));
    press(colors(), 0.5);
    // With midpoints off the handles are not even made: the track holds the three stops alone.
    EXPECT_EQ(editor->leftMidPointHandle(), nullptr);
    EXPECT_EQ(colors()->handles().size(), 3u);
    editor->showMidPoints();
    ASSERT_NE(editor->leftMidPointHandle(), nullptr);
    EXPECT_FALSE(editor->leftMidPointHandle()->hidden());
    // Three stops and two midpoints, put back for the stop still selected without another press.
    EXPECT_EQ(colors()->handles().size(), 5u);
}

TEST_F(MVGradientEditorControllerTest, TheOpacityRowRecoloursTheSelectedStopAndItsRamp) {
    open(makeGradient({{0, {1, 1, 1}}}, {{0, 1}, {1, 1}}));
    press(opacities(), 1);
    // Set as the opacity row would, through the gradient's property for the active handle; the
    // selected stop takes the value over.
    gradient->properties()->setFloat(0.25f, QStringLiteral("activeHandleOpacity"));
    EXPECT_DOUBLE_EQ(gradient->opacityStops()[1]->opacity(), 0.25);
    const QImage ramp = opacities()->backgroundImage();
    // 0.25 * 255 = 63.75, so an alpha of about 64 at the right end, while the first stop keeps the
    // left end opaque.
    EXPECT_NEAR(ramp.pixelColor(ramp.width() - 1, 0).alpha(), 64, 1);
    EXPECT_NEAR(ramp.pixelColor(0, 0).alpha(), 255, 1);
}

}  // namespace
