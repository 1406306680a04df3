// The slider pressed through synthesised mouse events on a manual media clock.
#include "ControlFixtures.h"

#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderDelegate.h"
#include "engine/properties/KivCurvature.h"

#include <QImage>

namespace {

using controlfixtures::NotificationLog;

// Stores the slider's value at each call, so the length of seen is also the number of calls.
class Delegate : public MVSliderDelegate {
public:
    void sliderValueChanged(MVSlider& slider) override { seen.push_back(slider.value()); }
    std::vector<float> seen;
};

class MVSliderTest : public controlfixtures::ControlsTest {
protected:
    // The base class goes first because it prepares the window and the owner used here. The slider
    // belongs to the window through its Qt parent, and being added before show() it needs no
    // show() of its own.
    void SetUp() override {
        ControlsTest::SetUp();
        slider = new MVSlider(&window);
        slider->setPropertyName(QStringLiteral("size"));
        slider->setGeometry(50, 50, 220, 30);
        slider->setDelegate(delegate);
        notifications.emplace();
        show();
    }
    // The key must match the name given to the slider in SetUp. The factor and the direction are
    // set before configureControl, so the slider binds to a finished property.
    void bindTo(float min, float max, float value, bool biDirectional = false) {
        property = owner->add(QStringLiteral("size"), QStringLiteral("Size"), min, max, value);
        property->setConversionFactor(1);
        property->setBiDirectional(biDirectional);
        owner->properties->configureControl(*slider);
    }
    // x in the slider for a position, the thumb's centre there.
    double xFor(float position) const { return slider->thumbRectForValue(position).center().x(); }
    // A QPoint holds whole pixels, so the press can land up to half a pixel from the position
    // asked for; several tests therefore compare with a tolerance. 15 is the middle of the 30
    // pixel height.
    void press(double x) { QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(qRound(x), 15)); }
    // Built by hand so that x keeps its fraction. A move names no button of its own but carries
    // the left one as held. sendEvent delivers it before returning, and x may lie outside the
    // slider.
    void drag(double x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 15), slider->mapToGlobal(QPointF(x, 15)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    void release(double x) { QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(qRound(x), 15)); }

    MVSlider* slider = nullptr;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<KivProperty> property;
    // Made after the default centre is reset.
    std::optional<propertiesfixtures::NotificationCounter> notifications;
};

TEST_F(MVSliderTest, APressWithinHalfAThumbOfAnEndGivesExactlyThatEnd) {
    bindTo(1, 100, 50);
    // The slider is 220 wide, so 219 is its last column. The outer half thumb on either side gives
    // exactly 1 or 100, which is why the comparison has no tolerance.
    const struct {
        double x;
        float expected;
    } cases[] = {{0, 1}, {MVSlider::ThumbWidth / 2.0, 1}, {220 - MVSlider::ThumbWidth / 2.0, 100}, {219, 100}};
    for (const auto& c : cases) {
        press(c.x);
        release(c.x);
        EXPECT_EQ(property->value(), c.expected) << "x " << c.x;
    }
}

TEST_F(MVSliderTest, APressWritesOnceAtOnceAndTheThumbSlidesThereOnTheTimer) {
    bindTo(0, 100, 0);
    NotificationLog started(MVSlider::DidStartDraggingNotification);
    NotificationLog ended(MVSlider::DidEndDraggingNotification);
    // 110 is the middle of the 220 pixel width, which in a range of 0 to 100 stands for 50.
    press(110);
    EXPECT_EQ(notifications->values, 1);
    EXPECT_NEAR(property->value(), 50, 0.5);
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(started.lastSender, slider);
    EXPECT_TRUE(slider->isSliding());
    // The value and the displayed value part here: the property is already near 50 while the thumb
    // is still drawn close to 0.
    EXPECT_LT(slider->displayedValue(), 1.0f);
    // After 0.1 seconds the thumb is on its way, and after 0.4 in all it has arrived, with
    // displayedValue equal to value.
    advance(0.1);
    EXPECT_GT(slider->displayedValue(), 0.0f);
    EXPECT_LT(slider->displayedValue(), slider->value());
    advance(0.3);
    EXPECT_FALSE(slider->isSliding());
    EXPECT_EQ(slider->displayedValue(), slider->value());
    release(110);
    EXPECT_EQ(ended.count, 1);
    // Neither the slide nor the release writes again, so the whole press amounts to one value
    // change, one delegate call and one undo step.
    EXPECT_EQ(notifications->values, 1);
    EXPECT_EQ(delegate->seen.size(), 1u);
    EXPECT_EQ(undo()->undoCount(), 1u);
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());
}

TEST_F(MVSliderTest, DraggingWritesRoundedAndClampedValuesAndTheThumbSnapsToThem) {
    bindTo(0, 10, 0);
    // With no decimal places a drag to 4.4 is stored as 4, and the slider takes over the rounded 4
    // as well instead of staying under the pointer.
    property->setPxUnitDecimalPlaces(0);
    press(xFor(2));
    drag(xFor(4.4f));
    EXPECT_EQ(property->value(), 4.0f);
    EXPECT_EQ(slider->value(), 4.0f);
    // 500 lies far to the right of the 220 pixel slider, so the value stops at the maximum of 10.
    drag(500);
    EXPECT_EQ(property->value(), 10.0f);
    release(500);
    // One drag, one step to undo.
    EXPECT_EQ(undo()->undoCount(), 1u);
    // The press at 2 and the drags to 4 and 10 share one step, so undoing returns to the 0 from
    // before the press and not to a value on the way.
    undo()->undo();
    EXPECT_EQ(property->value(), 0.0f);
    EXPECT_EQ(slider->value(), 0.0f);
}

TEST_F(MVSliderTest, TheCurveMapsThePositionToTheStoredValueBothWays) {
    bindTo(1, 1000, 1);
    // The curve is set after binding, and the press below must already use it.
    property->setCurvature(KivCurvature::initWithType(KivCurvature::BrushSize, 1, 1000));
    press(xFor(500));
    release(xFor(500));
    EXPECT_NEAR(property->value(), property->getCurvatureValueForValue(500), 1.0);
    // Without the curve the press would store about 500, so this bound shows that the curve really
    // bends the value.
    EXPECT_LT(property->value(), 400.0f);
    // The other direction: a stored 250 set from outside moves the slider to the position that the
    // curve gives for it.
    owner->properties->setFloat(250, QStringLiteral("size"));
    EXPECT_NEAR(slider->value(), property->getValueForCurvatureValue(250), 1e-3);
}

TEST_F(MVSliderTest, ABiDirectionalTapAcrossTheCentreStepsByFiveAndWritesOnceAtTheEnd) {
    bindTo(-100, 100, -20, true);
    // Taken after binding, so that only changes made by the tap are counted.
    const int before = notifications->values;
    press(xFor(30));
    release(xFor(30));
    EXPECT_TRUE(slider->isAnimating());
    // Press and release are both over and nothing is written yet. The write waits until the thumb
    // has reached its target.
    EXPECT_EQ(notifications->values, before);
    std::vector<float> positions;
    // The limit of 100 keeps the test from hanging should the animation not end; the count checked
    // below then fails.
    while (slider->isAnimating() && positions.size() < 100) {
        MediaClock::advance(MVSlider::CentreTick);
        positions.push_back(slider->value());
    }
    ASSERT_GE(positions.size(), 2u);
    for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_NEAR(positions[i] - positions[i - 1], 5.0f, 0.01f);
    // From -20 to 30 is a distance of 50, which at 5 a tick takes 10 ticks, the last of them
    // landing on 30.
    EXPECT_EQ(positions.size(), 10u);
    EXPECT_EQ(notifications->values, before + 1);
    EXPECT_NEAR(property->value(), 30, 0.01);
    // The fill runs from the centre to the thumb's edge on the right.
    const QRectF fill = slider->directionFillRect();
    // Half of 220 is 110, the left end of the fill. Its right end stays 8 pixels short of the
    // thumb's centre.
    EXPECT_EQ(fill.left(), std::ceil(slider->width() / 2.0));
    EXPECT_NEAR(fill.right(), slider->thumbRectForValue(30).center().x() - 8, 0.5);
}

TEST_F(MVSliderTest, ADragDuringTheCentreAnimationWritesWithoutMovingTheThumb) {
    bindTo(-100, 100, -50, true);
    press(xFor(50));
    MediaClock::advance(MVSlider::CentreTick);
    // One tick has moved the thumb a little away from -50. The drag towards 90 then writes this
    // value of the moving thumb, not 90.
    const float during = slider->value();
    drag(xFor(90));
    EXPECT_EQ(slider->value(), during);
    EXPECT_EQ(property->value(), during);
    release(xFor(90));
}

TEST_F(MVSliderTest, MinimisingTheWindowMidDragRestoresTheStartValueAndEndsThePress) {
    bindTo(0, 100, 20);
    NotificationLog ended(MVSlider::DidEndDraggingNotification);
    press(xFor(60));
    drag(xFor(80));
    EXPECT_NEAR(property->value(), 80, 0.5);
    window.showMinimized();
    // The change of window state may reach the slider as an event, so pending events are handled
    // before anything is checked.
    QCoreApplication::processEvents();
    // 20 is the value from before the press. Both the 60 of the press and the 80 of the drag are
    // taken back.
    EXPECT_EQ(property->value(), 20.0f);
    EXPECT_EQ(slider->value(), 20.0f);
    EXPECT_EQ(ended.count, 1);
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());
    // The rest of that press is ignored.
    drag(xFor(90));
    release(xFor(90));
    EXPECT_EQ(property->value(), 20.0f);
    EXPECT_EQ(ended.count, 1);
}

TEST_F(MVSliderTest, MinimisingTheWindowAfterAPressKeepsWhatTheCentreAnimationWrote) {
    bindTo(-100, 100, -50, true);
    press(xFor(50));
    release(xFor(50));
    while (slider->isAnimating()) MediaClock::advance(MVSlider::CentreTick);
    // Once the press is released and the animation has finished, there is no drag left to take
    // back, so minimising must not bring back the -50 from the start.
    EXPECT_NEAR(property->value(), 50, 0.01);
    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_NEAR(property->value(), 50, 0.01);
}

TEST_F(MVSliderTest, AnUnboundSliderMovesButWritesAndPostsNothing) {
    // The owner has a property under the slider's name, but configureControl is not called. A
    // matching name alone does not bind, so the range is set by hand below.
    owner->add(QStringLiteral("size"), QStringLiteral("Size"), 0, 1, 0);
    NotificationLog started(MVSlider::DidStartDraggingNotification);
    slider->setRange(0, 100);
    press(110);
    drag(150);
    release(150);
    // 150 lies to the right of the middle at 110, so the slider has moved past 50 although nothing
    // was written.
    EXPECT_GT(slider->value(), 50.0f);
    EXPECT_EQ(started.count, 0);
    EXPECT_EQ(notifications->values, 0);
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());
}

TEST_F(MVSliderTest, AControlPictureIsRefreshedOnlyWhileEnabled) {
    bindTo(0, 100, 0);
    QImage red(8, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    property->setControlImage(red);
    // The picture is taken when the track is built, at binding.
    owner->properties->configureControl(*slider);
    // Configuring with the property already bound does not rebuild the track, so the picture set
    // in between is not picked up.
    EXPECT_TRUE(slider->trackImage().isNull());
    // Binding to another, blank property and back again makes the slider build its track anew,
    // this time with the picture.
    slider->configureFromProperty(KivProperty::property());
    owner->properties->configureControl(*slider);
    ASSERT_FALSE(slider->trackImage().isNull());
    EXPECT_EQ(slider->trackRectForBounds(slider->rect()).height(), 4);
    // A change of value drops the picture; the owner makes the next one.
    slider->setEnabled(false);
    // While the slider is disabled, the new picture is only noted as pending and the red one stays
    // in place. Enabling the slider carries out the update.
    owner->properties->setFloat(10, QStringLiteral("size"));
    QImage blue = red;
    blue.fill(Qt::blue);
    property->setControlImage(blue);
    EXPECT_TRUE(slider->controlImageUpdatePending());
    EXPECT_EQ(slider->trackImage().pixelColor(0, 0), QColor(Qt::red));
    slider->setEnabled(true);
    EXPECT_FALSE(slider->controlImageUpdatePending());
    EXPECT_EQ(slider->trackImage().pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(MVSliderTest, TheThumbLetterIsDrawnOnlyWhenAlwaysShownAndTurnsWithItsTransform) {
    const QImage plain = slider->thumbImage();
    slider->setThumbLetter(QStringLiteral("S"));
    // The letter alone changes nothing in the picture; it takes the flag set next to draw it.
    EXPECT_EQ(slider->thumbImage(), plain);
    slider->setAlwaysShowThumbLetter(true);
    const QImage lettered = slider->thumbImage();
    EXPECT_NE(lettered, plain);
    // The picture is measured in device pixels, so on a screen with a ratio of 2 it is twice the
    // thumb's size each way.
    EXPECT_EQ(lettered.size(), QSize(MVSlider::ThumbWidth, MVSlider::ThumbHeight) * lettered.devicePixelRatio());
    // A quarter turn visibly changes an S, while half a turn would leave it looking nearly the
    // same.
    slider->setThumbLetterTransform(QTransform().rotate(90));
    EXPECT_NE(slider->thumbImage(), lettered);
}

}  // namespace
