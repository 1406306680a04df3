// The multi-slider pressed through synthesised mouse events: where handles
// sit, which handle a press takes, what a drag and a click on the empty track
// do, and how the handles are drawn.
#include "ControlFixtures.h"

#include "app/controls/KivMultiSliderDelegate.h"
#include "app/controls/MVMultiSlider.h"
#include "app/controls/MVMultiSliderHandle.h"
#include "foundation/UIColorInterface.h"

#include <QImage>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Keeps what the slider reports, in order. The three lists do not run in parallel: a "down" adds
// to handles but not to values, while "changed" and "added" add to values but not to handles. The
// handles are stored as plain pointers for comparison, so they must not be followed once the
// slider has dropped a handle.
struct Recorder : KivMultiSliderDelegate {
    void multiSliderHandleTouchedDown(MVMultiSlider&, MVMultiSliderHandle& handle) override {
        events.push_back("down");
        handles.push_back(&handle);
    }
    void multiSliderHandleValueChanged(MVMultiSlider&, MVMultiSliderHandle& handle) override {
        events.push_back("changed");
        values.push_back(handle.value());
    }
    void multiSliderHandleAdded(MVMultiSlider&, MVMultiSliderHandle& handle) override {
        events.push_back("added");
        values.push_back(handle.value());
    }
    std::vector<std::string> events;
    std::vector<const MVMultiSliderHandle*> handles;
    std::vector<float> values;
};

const Color kRed = Color::colorWithRed(1, 0, 0, 1);

class MVMultiSliderTest : public controlfixtures::ControlsTest {
protected:
    // The slider is 316 wide and its track leaves 8 free at either end, which makes 300 pixels for
    // the range 0 to 1. The positions in the tests follow from x = 8 + 300 * value: a handle at
    // 0.5 has its centre at 158. The window is not activated, as these tests use the mouse and no
    // keys.
    void SetUp() override {
        ControlsTest::SetUp();
        // A track from x 8 to x 308.
        slider = new MVMultiSlider(&window);
        slider->setGeometry(10, 10, 316, 60);
        slider->setBackgroundOriginY(25);
        slider->setBackgroundHeight(35);
        slider->setDelegate(&recorder);
        show();
    }
    // The default height of 30 falls in the background strip, which runs from y 25 to 60.
    void click(int x, int y = 30) { QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, y)); }

    MVMultiSlider* slider = nullptr;
    Recorder recorder;
};

TEST_F(MVMultiSliderTest, AHandlesCentreLiesOverItsValueAlongTheTrack) {
    struct Case {
        float value;
        int x;
    };
    for (const Case& c : {Case{0, 0}, Case{0.5f, 150}, Case{1, 300}}) {
        SCOPED_TRACE(c.value);
        const auto handle = slider->addHandleWithValue(c.value, kRed);
        // A handle is 16 wide, half of which equals the margin of 8, so the frame's left edge is
        // simply 300 * value: 0.5 gives 150 and a centre at 158.
        EXPECT_EQ(handle->viewFrame(), QRect(c.x, 0, 16, 24));
        EXPECT_FLOAT_EQ(slider->handleFrameToValue(handle->viewFrame()), c.value);
    }
    const auto aux = slider->addAuxHandleWithValue(0.5f);
    EXPECT_EQ(aux->viewFrame().size(), QSize(10, 10));
    // 83 less the margin of 8 is 75, a quarter of the 300 pixels.
    EXPECT_FLOAT_EQ(slider->locationXToValue(83), 0.25f);
}

TEST_F(MVMultiSliderTest, APressTakesTheNearestHandleWithinTwentyPointsElseAClickAddsAHandle) {
    // The handle's centre is at 158; the strip runs from 138 included to 178 excluded.
    struct Case {
        int x;
        bool touches;
    };
    for (const Case& c : {Case{138, true}, Case{137, false}, Case{177, true}, Case{178, false}, Case{158, true}}) {
        SCOPED_TRACE(c.x);
        slider->removeAllHandles();
        // Assigning a fresh recorder empties the lists but keeps its address, so the pointer the
        // slider was given stays good.
        recorder = Recorder();
        slider->addHandleWithValue(0.5f, kRed);
        // y 59 is the slider's bottom row, well below the 24 pixels of the handle, so a press is
        // matched to a handle by its x alone.
        click(c.x, 59);
        if (c.touches) {
            EXPECT_EQ(recorder.events, (std::vector<std::string>{"down"}));
            EXPECT_EQ(slider->handles().size(), 1u);
        } else {
            EXPECT_EQ(recorder.events, (std::vector<std::string>{"added"}));
            ASSERT_EQ(slider->handles().size(), 2u);
            // 137 gives 129 / 300 = 0.43 and 178 gives 170 / 300, about 0.567: the new handle is
            // centred where the click fell.
            EXPECT_FLOAT_EQ(recorder.values.at(0), (c.x - 8) / 300.0f);
        }
    }
}

TEST_F(MVMultiSliderTest, AClickInTheMarginsAddsTheHandleAtTheNearerEndOfTheRange) {
    click(2);
    click(314);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"added", "added"}));
    // Both clicks miss the track, which runs from 8 to 308. Unclamped they would give -6 / 300 =
    // -0.02 and 306 / 300 = 1.02.
    EXPECT_EQ(recorder.values, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(MVMultiSliderTest, APressOnTheEmptyTrackThatMovesAddsNothing) {
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(60, 30));
    QTest::mouseMove(slider, QPoint(64, 30));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(64, 30));
    // Four pixels of travel are enough to make this a drag, so the release does not count as a
    // click and no handle is added.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(slider->handles().empty());
}

TEST_F(MVMultiSliderTest, ADragMovesByThePointersTravelAndStaysInsideTheHandlesOwnRange) {
    const auto handle = slider->addHandleWithValue(0.5f, kRed);
    handle->setMinimumValue(0.25f);
    handle->setMaximumValue(0.75f);
    // The press is 8 pixels left of the handle's centre. That offset is kept: 30 pixels of travel
    // add 0.1 and give 0.6, where jumping to the pointer would give (180 - 8) / 300, about 0.573.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(150, 30));
    QTest::mouseMove(slider, QPoint(180, 30));
    EXPECT_FLOAT_EQ(handle->value(), 0.6f);
    EXPECT_EQ(handle->viewFrame().x(), 180);
    // 165 pixels from the press would make 1.05, so the handle stops at its own maximum of 0.75.
    // The pointer being below the slider makes no difference to the drag.
    QTest::mouseMove(slider, QPoint(315, 200));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(315, 200));
    EXPECT_FLOAT_EQ(handle->value(), 0.75f);
    // At 0.75 the centre is at 8 + 225 = 233, so this press takes the handle exactly in the
    // middle.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(233, 30));
    QTest::mouseMove(slider, QPoint(-100, 30));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(-100, 30));
    EXPECT_FLOAT_EQ(handle->value(), 0.25f);
    // One "changed" for each of the three moves; the releases report nothing.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"down", "changed", "changed", "down", "changed"}));
    EXPECT_EQ(slider->handles().size(), 1u);
}

TEST_F(MVMultiSliderTest, OfTwoHandlesAtOneValueTheEarlierIsTakenSoTheSelectedOneLosesTheTie) {
    const auto first = slider->addHandleWithValue(0.5f, kRed);
    const auto second = slider->addHandleWithValue(0.5f, kRed);
    slider->selectHandle(first);
    // Selecting moves a handle to the end of the list. A tie in distance goes to the earlier
    // entry, so the press finds the second handle although the first is selected.
    EXPECT_EQ(slider->handles().back(), first);
    EXPECT_EQ(slider->selectedHandle(), first);
    click(158);
    ASSERT_EQ(recorder.handles.size(), 1u);
    EXPECT_EQ(recorder.handles[0], second.get());
}

TEST_F(MVMultiSliderTest, AHiddenHandleIsNotFoundAndSettingItsValueShowsItAgainQuietlyWhenUnchanged) {
    const auto handle = slider->addHandleWithValue(0.5f, kRed);
    slider->hideHandle(handle);
    EXPECT_EQ(slider->nearestHandleAtPoint({158, 10}), nullptr);
    slider->setValueInHandle(0.5f, handle, false);
    EXPECT_FALSE(handle->hidden());
    EXPECT_EQ(slider->nearestHandleAtPoint({158, 10}), handle);
    EXPECT_TRUE(recorder.events.empty());
    // The value does change here, but the last argument is false and nothing is reported. The next
    // call passes true and accounts for the single event.
    slider->setValueInHandle(0.25f, handle, false);
    slider->setValueInHandle(0.3f, handle, true);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(handle->viewFrame().x(), 90);
}

// Within a level either side, what antialiasing and rounding leave.
void expectColor(const QImage& image, QPoint at, QColor expected) {
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), 2) << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), 2) << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << at.x() << "," << at.y();
}

TEST_F(MVMultiSliderTest, ATranslucentSwatchShowsTheCheckerboardThroughItAndAnOpaqueOneThePlainColour) {
    const QImage opaque = MVMultiSlider::colorHandleWithColor(kRed, Color::colorWithWhite(0.65, 1), 1.0);
    expectColor(opaque, {4, 12}, QColor(255, 0, 0));
    expectColor(opaque, {10, 12}, QColor(255, 0, 0));
    // Half red over the light checkers (white and white 0.85), cells of 6.5 from (1.5, 9.5).
    const QImage translucent =
        MVMultiSlider::colorHandleWithColor(Color::colorWithRed(1, 0, 0, 0.5), Color::colorWithWhite(0.65, 1), 1.0);
    // Half red over white leaves green and blue at 0.5. Over the 0.85 cell it is 0.5 + 0.425 =
    // 0.925 for red and 0.425 for the others. x 10 lies in the second column, y 12 in the first
    // row and y 19 in the second, so the last point is back on white.
    expectColor(translucent, {4, 12}, QColor::fromRgbF(1, 0.5f, 0.5f));
    expectColor(translucent, {10, 12}, QColor::fromRgbF(0.925f, 0.425f, 0.425f));
    expectColor(translucent, {10, 19}, QColor::fromRgbF(1, 0.5f, 0.5f));
    // The outline in the shape colour, the tip at the top centre.
    expectColor(translucent, {8, 3}, QColor(166, 166, 166));
}

TEST_F(MVMultiSliderTest, MirroredHandlesPointDown) {
    slider->setBackgroundHeight(0);
    slider->addHandleWithValue(0.5f, kRed);
    // Column 158 runs through the handle's centre, where the tip is. The outline's white of 0.65
    // comes out as 166 of 255.
    const auto tipColour = [this](int y) { return slider->grab().toImage().pixelColor(158, y); };
    EXPECT_EQ(tipColour(3), QColor(166, 166, 166));
    slider->setMirrorHandles(true);
    slider->layoutHandles();
    // The handle is 24 rows tall, so mirroring takes row 3 to row 23 - 3 = 20.
    EXPECT_EQ(tipColour(20), QColor(166, 166, 166));
    EXPECT_NE(tipColour(3), QColor(166, 166, 166));
}

}  // namespace
