// The switch, the stepper, the segmented controls and the vertical line
// control, pressed through synthesised mouse events.
#include "ControlFixtures.h"

#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSegmentedControlTouchUpInside.h"
#include "app/controls/MVStepper.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVVerticalLineControl.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"

#include <QToolButton>

namespace {

using controlfixtures::NotificationLog;

// The window is already shown when a test body starts, so a control that is to be clicked needs
// its own show().
class MVSmallControlsTest : public controlfixtures::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        show();
    }
    // The updater is static and outlives the test, while the lambda given to it refers to a local
    // counter. It is emptied here so that no later switch calls into a finished test.
    void TearDown() override {
        MVSwitch::setCanvasContentUpdater({});
        ControlsTest::TearDown();
    }
    // The key doubles as the display name. The property is returned so that a test can add a step
    // or an option list before it configures its control.
    std::shared_ptr<KivProperty> add(const QString& key, float min, float max, float value) {
        auto p = owner->add(key, key, min, max, value);
        p->setConversionFactor(1);
        return p;
    }
    // The point is in the clicked widget's own coordinates, so the default hits each button near
    // its top left corner wherever that button stands in the window.
    static void click(QWidget* widget, QPoint at = QPoint(5, 5)) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(MVSmallControlsTest, TurningTheSwitchWritesRedrawsTheCanvasAndPostsOnce) {
    add("visible", 0, 1, 1);
    int redraws = 0;
    MVSwitch::setCanvasContentUpdater([&] { ++redraws; });
    NotificationLog changes(MVSwitch::DidChangeNotification);
    auto* control = new MVSwitch(&window);
    control->setPropertyName("visible");
    control->setGeometry(10, 10, 51, 31);
    control->show();
    owner->properties->configureControl(*control);
    // Binding alone turns the switch on, since the property starts at 1.
    EXPECT_TRUE(control->isChecked());

    click(control);
    EXPECT_EQ(owner->properties->floatForKey("visible"), 0.0f);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(changes.lastSender, control);
    click(control);
    // The second click brings redraws and notifications to 2 each. Those are the counts expected
    // again below, so the write made elsewhere must add to neither.
    EXPECT_EQ(owner->properties->floatForKey("visible"), 1.0f);

    // A change made elsewhere turns the switch and posts nothing.
    owner->properties->setFloat(0, "visible");
    EXPECT_FALSE(control->isChecked());
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(redraws, 2);
}

TEST_F(MVSmallControlsTest, TheStepperStepsByThePropertysOwnStepAndStopsAtItsMinimum) {
    const auto size = add("size", 3, 10, 5);
    // The step comes from the property, so the three clicks on minus go from 5 to 4, to 3, and
    // then nowhere.
    size->setIncrementStep(1);
    auto* stepper = new MVStepper(&window);
    stepper->setPropertyName("size");
    stepper->setGeometry(10, 10, 94, 29);
    stepper->show();
    owner->properties->configureControl(*stepper);

    // The first press after binding on the minus half decrements.
    click(stepper->minusButton());
    EXPECT_EQ(size->value(), 4.0f);
    click(stepper->minusButton());
    EXPECT_EQ(size->value(), 3.0f);
    EXPECT_FALSE(stepper->minusButton()->isEnabled());
    // At the minimum the button is disabled, and Qt drops clicks on a disabled button, so the
    // value stays at 3.
    click(stepper->minusButton());
    EXPECT_EQ(size->value(), 3.0f);
    click(stepper->plusButton());
    EXPECT_EQ(size->value(), 4.0f);
    EXPECT_EQ(stepper->currentValue(), 4.0);

    // A new range is read at once.
    size->setMaximumValue(4);
    EXPECT_EQ(stepper->maximumValue(), 4.0);
    EXPECT_FALSE(stepper->plusButton()->isEnabled());
}

TEST_F(MVSmallControlsTest, TheSegmentsAreTheFirstOptionsUpToThePropertysMaximum) {
    // Five units, of which a maximum of 3 shows the first three.
    const auto units = KivPresetManager::sharedInstance()->unitsContainer();
    const auto group = units->currentGroup();
    ASSERT_EQ(group->count(), 5);
    // The property stores an option's uniqId, not its place in the list. Starting with the id of
    // the item at index 1 therefore has to select segment 1.
    const auto unit = add("unit", 0, 3, static_cast<float>(group->itemAtIndex(1)->uniqId()));
    // The option list travels on the property and must be there before configureControl, which
    // builds the segments from it.
    unit->setDataObj(units);
    auto* control = new MVSegmentedControl(&window);
    control->setPropertyName("unit");
    control->setGeometry(10, 10, 300, 30);
    control->show();
    owner->properties->configureControl(*control);
    ASSERT_EQ(control->numberOfSegments(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(control->titleForSegmentAtIndex(i), group->itemAtIndex(i)->name());
    EXPECT_EQ(control->selectedSegmentIndex(), 1);

    // Binding the same property again leaves the segments as they are.
    QToolButton* first = control->segmentButton(0);
    owner->properties->configureControl(*control);
    EXPECT_EQ(control->segmentButton(0), first);

    click(control->segmentButton(2));
    EXPECT_EQ(unit->value(), group->itemAtIndex(2)->uniqId());
    // The way back: a change made through the set looks up the segment whose option has that id.
    owner->properties->setInteger(group->itemAtIndex(0)->uniqId(), "unit");
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
}

TEST_F(MVSmallControlsTest, SeparatorRowsOfAListInSectionsGetNoSegment) {
    // The move modes: "Pick", a separator, then three more; the tool's maximum of
    // 4 shows the four modes, and each segment writes its own mode's number.
    const auto modes = KivPresetManager::sharedInstance()->moveModesContainer();
    const auto group = modes->currentGroup();
    // Five rows less one separator leave four segments, so segments 0 to 3 stand for rows 0, 2, 3
    // and 4. From the second segment on, segment index and row index differ by one.
    ASSERT_EQ(group->count(), 5);
    ASSERT_TRUE(KivPresetGroup::isSeparator(*group->itemAtIndex(1)));
    const auto mode = add("mode", 1, 4, 3);
    mode->setDataObj(modes);
    auto* control = new MVSegmentedControl(&window);
    control->setPropertyName("mode");
    control->setGeometry(10, 10, 600, 30);
    control->show();
    owner->properties->configureControl(*control);
    ASSERT_EQ(control->numberOfSegments(), 4);
    const QStringList titles{"Pick", "Move", "Pick Layer And Move", "Pick Top Group And Move"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(control->titleForSegmentAtIndex(i), titles[i]);
    // Mode 3 is the third real mode and so segment 2, although it stands in row 3 of the list.
    EXPECT_EQ(control->selectedSegmentIndex(), 2);

    click(control->segmentButton(3));
    EXPECT_EQ(mode->value(), 4.0f);
    click(control->segmentButton(0));
    EXPECT_EQ(mode->value(), 1.0f);
    // Mode 2 comes right after the separator: row 2 of the list, but segment 1.
    owner->properties->setInteger(2, "mode");
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
}

TEST_F(MVSmallControlsTest, ASegmentedControlWithoutAnOptionListShowsNothing) {
    add("plain", 0, 3, 1);
    // Lives on the stack although it has a parent. That works because it is destroyed before the
    // window and takes itself out of the window's children.
    MVSegmentedControl control(&window);
    control.setPropertyName("plain");
    owner->properties->configureControl(control);
    // The property's maximum of 3 does not create segments by itself; without a list there is
    // nothing to name them. -1 stands for no selection.
    EXPECT_EQ(control.numberOfSegments(), 0);
    EXPECT_EQ(control.selectedSegmentIndex(), -1);
}

TEST_F(MVSmallControlsTest, TheVerticalLineStandsAtItsValueOverTheMaximum) {
    const auto level = add("level", 0, 200, 200);
    MVVerticalLineControl control(&window);
    control.setPropertyName("level");
    control.setGeometry(0, 0, 101, 40);
    owner->properties->configureControl(control);
    ASSERT_TRUE(control.lineView());
    EXPECT_EQ(control.lineView()->geometry(), QRect(100, 0, 1, 40));
    owner->properties->setFloat(50, "level");
    EXPECT_EQ(control.lineView()->x(), 25);
    // With a maximum of 0 the share would be 0 divided by 0, so the line has to fall back to the
    // left edge.
    level->setMaximumValue(0);
    owner->properties->setFloat(0, "level");
    EXPECT_EQ(control.lineView()->x(), 0);
}

TEST_F(MVSmallControlsTest, TheTouchUpInsideVariantReportsAPressOnTheSelectedSegment) {
    auto* control = new MVSegmentedControlTouchUpInside(&window);
    control->setGeometry(10, 10, 200, 30);
    // The segments are added by hand and no property is bound, so only the three actions show what
    // a click does.
    for (int i = 0; i < 2; ++i) control->insertSegmentWithTitle(QString::number(i), i);
    control->setSelectedSegmentIndex(0);
    control->show();
    QStringList sent;
    control->setValueChangedAction([&] { sent << "changed"; });
    control->setTouchUpInsideAction([&] { sent << "inside"; });
    control->setTouchUpOutsideAction([&] { sent << "outside"; });

    // Segment 0 is already selected, and the click still reports a change. That comes before the
    // touch up, the same order as for a click on another segment.
    click(control->segmentButton(0));
    EXPECT_EQ(sent, (QStringList{"changed", "inside"}));
    sent.clear();
    click(control->segmentButton(1));
    EXPECT_EQ(sent, (QStringList{"changed", "inside"}));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    sent.clear();
    // Pressed on a segment and let go outside the control.
    QToolButton* segment = control->segmentButton(1);
    QTest::mousePress(segment, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A y of 200 is far below the 30 pixel control. Only "outside" arrives, so a change is not
    // reported at the press but waits for a release inside.
    QTest::mouseRelease(segment, Qt::LeftButton, Qt::NoModifier, QPoint(5, 200));
    EXPECT_EQ(sent, (QStringList{"outside"}));
}

}  // namespace
