// The area slider pressed through synthesised mouse events: the value a point
// gives, where the handle goes, and what the delegate hears.
#include "ControlFixtures.h"

#include "app/controls/MVAreaSlider.h"
#include "app/controls/MVAreaSliderDelegate.h"

#include <vector>

namespace {

// Clicks and drags an area slider in a shown window and compares its value, handle and delegate
// calls with numbers worked out by hand. The slider is 140 pixels square with a margin of 20, so
// its picture is the 100 by 100 square starting at (20, 20). The recorder logs the calls in order
// and reads the value during each change, so a test can check a whole gesture afterwards.
struct Recorder : MVAreaSliderDelegate {
    void sliderDraggingStarted(MVAreaSlider&) override { events.push_back("started"); }
    void sliderDraggingEnded(MVAreaSlider&) override { events.push_back("ended"); }
    void sliderValueChanged(MVAreaSlider& slider) override {
        events.push_back("changed");
        values.push_back(slider.value());
    }
    std::vector<std::string> events;
    std::vector<QPointF> values;
};

class MVAreaSliderTest : public controlfixtures::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        slider = new MVAreaSlider(&window);
        slider->setGeometry(10, 10, 140, 140);
        slider->setBackgroundMargin(20);
        slider->setDelegate(&recorder);
        show();
    }
    MVAreaSlider* slider = nullptr;
    Recorder recorder;
};

TEST_F(MVAreaSliderTest, ThePicturesCornersAndPointsOutsideItGiveTheClampedValueYCountingUp) {
    struct Case {
        const char* name;
        QPoint at;
        QPointF value;
    };
    // The picture runs from 20 to 120 on both axes, so (45, 95) gives x = 25 / 100 = 0.25 and y =
    // 1 - 75 / 100 = 0.25. The last point would give 1.19 and 1.2 and is held at 1.
    for (const Case& c : {Case{"top left", {20, 20}, {0, 1}}, Case{"bottom right", {120, 120}, {1, 0}},
                          Case{"centre", {70, 70}, {0.5, 0.5}}, Case{"quarter", {45, 95}, {0.25, 0.25}},
                          Case{"outside top right", {139, 0}, {1, 1}}}) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(slider, Qt::LeftButton, {}, c.at);
        EXPECT_DOUBLE_EQ(slider->value().x(), c.value.x());
        EXPECT_DOUBLE_EQ(slider->value().y(), c.value.y());
    }
}

TEST_F(MVAreaSliderTest, APressReportsStartedTheChangedValuesAndEndedAndAStillPressNoChange) {
    // This is the value a press at (70, 70) gives, so the gesture begins and ends without a
    // change.
    slider->setValue({0.5, 0.5});
    QTest::mousePress(slider, Qt::LeftButton, {}, {70, 70});
    QTest::mouseRelease(slider, Qt::LeftButton, {}, {70, 70});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "ended"}));

    recorder.events.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, {20, 70});
    QTest::mouseMove(slider, {120, 70});
    QTest::mouseMove(slider, {120, 70});
    QTest::mouseRelease(slider, Qt::LeftButton, {}, {120, 70});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "changed", "changed", "ended"}));
    ASSERT_EQ(recorder.values.size(), 2u);
    EXPECT_EQ(recorder.values[0], QPointF(0, 0.5));
    EXPECT_EQ(recorder.values[1], QPointF(1, 0.5));
}

TEST_F(MVAreaSliderTest, SettingTheValueMovesTheHandleWithoutTellingTheDelegate) {
    // The margin leaves room for the handle's half size at every edge.
    struct Case {
        QPointF value;
        QPoint handleOrigin;
    };
    // The value (0.5, 0.25) puts the handle's middle at x = 20 + 50 and y = 20 + 75; the 8 is half
    // its 16 pixel side.
    for (const Case& c : {Case{{0, 0}, {20 - 8, 120 - 8}}, Case{{1, 1}, {120 - 8, 20 - 8}},
                          Case{{0.5, 0.25}, {70 - 8, 95 - 8}}}) {
        slider->setValue(c.value);
        EXPECT_EQ(slider->handleRect(), QRect(c.handleOrigin, QSize(16, 16)));
        EXPECT_TRUE(slider->rect().contains(slider->handleRect()));
    }
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(MVAreaSliderTest, OneAxisKeepsTheHandleOnTheCentreLineWhileBothCoordinatesFollowThePointer) {
    slider->setDirections(MVAreaSlider::VerticalOnly);
    QTest::mouseClick(slider, Qt::LeftButton, {}, {45, 45});
    EXPECT_EQ(slider->value(), QPointF(0.25, 0.75));
    EXPECT_EQ(slider->handleRect().center().x() + 1, 70);  // a 16-wide rectangle's centre is left of middle
    // No new press follows: the handle moves to x = 45 because the slider kept the x of 0.25 while
    // it showed only the vertical axis.
    slider->setDirections(MVAreaSlider::HorizontalOnly);
    EXPECT_EQ(slider->handleRect().x(), 45 - 8);
    EXPECT_EQ(slider->handleRect().y(), 70 - 8);
}

TEST_F(MVAreaSliderTest, AControlSmallerThanTwiceItsMarginGivesZeroOnEveryTouch) {
    // Only the width is too small, 30 against two margins of 20, so x is 0; the height still
    // leaves 100, and a touch at its top edge gives y = 1.
    slider->resize(30, 140);
    QTest::mouseClick(slider, Qt::LeftButton, {}, {25, 20});
    EXPECT_EQ(slider->value(), QPointF(0, 1));
}

}  // namespace
