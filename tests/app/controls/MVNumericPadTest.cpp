// The numeric pad a field opens: its keys, their repetition on the manual
// clock, the unit list, and the focus moving between fields.
#include "ControlFixtures.h"

#include "app/controls/MVNumericField.h"
#include "app/controls/MVNumericPadCell.h"
#include "app/controls/MVNumericPadController.h"
#include "engine/properties/KivUnitProcessor.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

namespace {

// A click on a field opens its pad, and the pad's keys act on that field, which passes the value
// on to its property. The tests therefore press at grid level and look at three places: the
// property, the field's text and the pad's own views. Two numeric fields are needed for moving the
// focus between pads, and the plain line edit is a stop that Tab has to pass over.
class MVNumericPadTest : public controlfixtures::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        window.resize(500, 500);
        first = new MVNumericField(&window);
        first->setGeometry(10, 10, 120, 30);
        second = new MVNumericField(&window);
        second->setGeometry(200, 10, 120, 30);
        // Last in the focus chain.
        plain = new QLineEdit(&window);
        plain->setGeometry(10, 450, 100, 30);
        show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The fields get the focus only when a test gives it.
        plain->setFocus();
    }
    // A layer's opacity: stored 0 to 1, shown as a percentage, stepped by 1 %.
    std::shared_ptr<KivProperty> opacity(MVNumericField* field) {
        auto p = owner->add("opacity", "Opacity", 0, 1, 0.5f);
        p->setConversionFactor(100);
        p->setDefaultUnit(KivUnitPercent);
        p->setDisplayUnit(KivUnitPercent);
        p->setIncrementStep(0.01f);
        bindField(field, "opacity");
        return p;
    }
    // A length stored in pixels and shown in centimetres (at the document's 72 ppi).
    std::shared_ptr<KivProperty> length(MVNumericField* field) {
        auto p = owner->add("offset", "Offset", 0, 10000, 10);
        p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
        p->setConversionFactor(1);
        p->setDefaultUnit(KivUnitPixel);
        p->setDisplayUnit(KivUnitCentimeter);
        // Pixels kept to hundredths.
        p->setPxUnitDecimalPlaces(2);
        p->setSliderHidden(true);
        bindField(field, "offset");
        return p;
    }
    // The property must have its units, factor and step by now, as the callers see to, because the
    // field is configured from it here.
    void bindField(MVNumericField* field, const QString& key) {
        field->setPropertyName(key);
        owner->properties->configureControl(*field);
    }
    // A null point stands for the centre of the widget, so its corner at 0, 0 can't be clicked
    // through this helper.
    static void click(QWidget* widget, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    }
    // Leaves the button down, so a key goes on repeating until the caller releases it or drags off
    // the grid. The event goes to the grid, whose coordinates the cell's geometry is in. The key
    // must exist on this pad, since cell() gives null for one that does not.
    static void press(MVNumericPadController* pad, const QString& key) {
        QTest::mousePress(pad->grid(), Qt::LeftButton, Qt::NoModifier, pad->cell(key)->geometry().center());
    }
    // A drag with the button held to `to` in the grid's coordinates.
    static void dragTo(MVNumericPadController* pad, QPoint to) {
        // A move is not caused by a button, so the first button argument is none; the held left
        // button goes into the second.
        QMouseEvent move(QEvent::MouseMove, to, pad->grid()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pad->grid(), &move);
    }

    MVNumericField* first = nullptr;
    MVNumericField* second = nullptr;
    QLineEdit* plain = nullptr;
};

TEST_F(MVNumericPadTest, HoldingUpStepsAtOnceThenEveryTenthAfterAPauseUntilTheFingerSlidesOff) {
    const auto p = opacity(first);
    click(first);
    MVNumericPadController* pad = first->pad();
    ASSERT_TRUE(pad);
    // The number is highlighted, so up is not under the OK button.
    EXPECT_FALSE(pad->okButton()->isVisible());

    press(pad, "up");
    // The first step is taken on the press, before the clock has moved.
    EXPECT_NEAR(p->value(), 0.51f, 1e-5);
    // Seconds after the press, and the value by then: steps at 0.3, 0.4 and 0.5 s.
    const std::pair<double, float> expected[] = {{0.29, 0.51f}, {0.31, 0.52f}, {0.39, 0.52f},
                                                 {0.41, 0.53f}, {0.49, 0.53f}, {0.51, 0.54f}};
    double now = 0;
    for (const auto& [at, value] : expected) {
        // The table holds times since the press, so only the difference from the previous row is
        // run. Rows sit 0.01 s either side of each due time, which pins down the pause of 0.3 s
        // and the interval of 0.1 s.
        advance(at - now, 0.01);
        now = at;
        EXPECT_NEAR(p->value(), value, 1e-5) << "at " << at << " s";
    }
    EXPECT_EQ(first->text(), "54 %");

    // Still on the grid it goes on; off it, it stops.
    dragTo(pad, pad->cell("up")->geometry().center() + QPoint(0, 20));
    advance(0.1);
    // The clock goes from 0.51 to 0.61 s and passes the step due at 0.6 s. The pointer has left
    // the key's centre but not the grid, so the hold goes on.
    EXPECT_NEAR(p->value(), 0.55f, 1e-5);
    dragTo(pad, QPoint(pad->grid()->width() + 10, 10));
    EXPECT_FALSE(pad->isRepeating());
    advance(1.0);
    // A whole second would have brought about ten more steps had the repetition not ended.
    EXPECT_NEAR(p->value(), 0.55f, 1e-5);
    EXPECT_FALSE(pad->cell("up")->isHighlighted());
    QTest::mouseRelease(pad->grid(), Qt::LeftButton, Qt::NoModifier, QPoint(pad->grid()->width() + 10, 10));

    // Undo brings back the value from before the hold.
    ASSERT_TRUE(undo()->canUndo());
    while (undo()->canUndo()) undo()->undo();
    // The loop makes the check independent of how many undo steps the hold was recorded as.
    EXPECT_FLOAT_EQ(p->value(), 0.5f);
}

TEST_F(MVNumericPadTest, KeysAndTheZeroFillTheLastRowByWhatThePropertyAllows) {
    const int k = MVNumericPadController::keySize();
    ASSERT_EQ(k, 52);
    struct Case {
        bool integerOnly, negative;
        QStringList optional;
        int zeroWidth;
    };
    // The zero takes the room of the missing keys and the one-point gaps between them: with
    // neither point nor minus it is 3 * 52 + 2 = 158 wide, with one of them 2 * 52 + 1 = 105, with
    // both just 52.
    for (const Case& c : {Case{true, false, {}, 3 * k + 2}, Case{false, false, {"."}, 2 * k + 1},
                          Case{true, true, {"-"}, 2 * k + 1}, Case{false, true, {".", "-"}, k}}) {
        MVNumericPadController pad;
        pad.setIntegerOnly(c.integerOnly);
        pad.setNegativeActive(c.negative);
        // The flags are set first, since configuring is what lays out the keys by them.
        pad.configureFromProperty(KivProperty::property());
        // The first three rows hold four keys each, so the last row starts at index 12.
        const QStringList row4 = pad.numericArray().mid(12);
        EXPECT_EQ(row4, QStringList{"0"} + c.optional + QStringList{"down"}) << c.integerOnly << c.negative;
        EXPECT_EQ(pad.cell("0")->width(), c.zeroWidth) << c.integerOnly << c.negative;
        // Whatever the row holds, "down" ends it in the right column.
        EXPECT_EQ(pad.cell("down")->geometry(), QRect(3 * (k + 1), 3 * (k + 1), k, k));
        // One point of gap between keys, none past the grid.
        EXPECT_EQ(pad.cell("0")->geometry().right() + 2, c.optional.isEmpty() ? pad.cell("down")->x()
                                                                               : pad.cell(c.optional[0])->x());
    }
}

TEST_F(MVNumericPadTest, AWholeNumberFieldWithoutNegativesGetsABarePadWithOkOverUpAndDown) {
    auto p = owner->add("count", "Count", 0, 100, 10);
    p->setConversionFactor(1);
    p->setSliderHidden(true);
    bindField(first, "count");
    click(first);
    MVNumericPadController* pad = first->pad();
    ASSERT_TRUE(pad);
    EXPECT_FALSE(pad->cell("."));
    EXPECT_FALSE(pad->cell("-"));
    EXPECT_EQ(pad->cell("0")->width(), 158);
    EXPECT_FALSE(pad->unitsView()->isVisible());
    EXPECT_FALSE(pad->sliderView()->isVisible());
    // Four keys of 52 and three gaps of 1 make 211 either way, with no strip above the grid.
    EXPECT_EQ(pad->size(), QSize(211, 211));
    EXPECT_EQ(pad->okButton()->geometry(), pad->cell("up")->geometry().united(pad->cell("down")->geometry()));

    // Typing shows OK; OK commits and closes the pad.
    press(pad, "4");
    QTest::mouseRelease(pad->grid(), Qt::LeftButton);
    // OK lies over up and down, so it stays hidden while the number is highlighted and appears
    // once something has been typed.
    EXPECT_TRUE(pad->okButton()->isVisible());
    EXPECT_EQ(first->text(), "4");
    click(pad->okButton());
    EXPECT_FLOAT_EQ(p->value(), 4);
    EXPECT_FALSE(first->pad());
    EXPECT_FALSE(first->hasFocus());
}

TEST_F(MVNumericPadTest, StripsAddTheirHeightAboveTheGridAndOkStaysOverUpAndDown) {
    struct Case {
        bool units, slider;
        int height;
    };
    for (const Case& c : {Case{true, true, 315}, Case{true, false, 263}, Case{false, true, 263}}) {
        MVNumericPadController pad;
        pad.setUnitActive(c.units);
        pad.setSliderHidden(!c.slider);
        pad.configureFromProperty(KivProperty::property());
        // Each strip is as high as a key: 211 + 52 = 263 with one, 211 + 104 = 315 with both. The
        // grid moves down by the same amount.
        EXPECT_EQ(pad.height(), c.height);
        EXPECT_EQ(pad.grid()->y(), c.height - 211);
        EXPECT_EQ(pad.okButton()->geometry(), pad.cell("up")->geometry().united(pad.cell("down")->geometry()));
    }
}

TEST_F(MVNumericPadTest, CentimetresTypedAreStoredAsPixelsAndTheUnitListConvertsTheNumber) {
    const auto p = length(first);
    click(first);
    ASSERT_TRUE(first->pad());
    EXPECT_TRUE(first->pad()->unitsView()->isVisible());
    EXPECT_EQ(first->pad()->unitLabel()->text(), "cm");
    QTest::keyClicks(first, "2.5");
    QTest::keyClick(first, Qt::Key_Return);
    // 2.5 cm at 72 ppi.
    EXPECT_FLOAT_EQ(p->value(), 70.87f);
    EXPECT_FALSE(first->pad());

    click(first);
    MVNumericPadController* pad = first->pad();
    ASSERT_TRUE(pad);
    EXPECT_FALSE(pad->unitList()->isVisible());
    click(pad->unitsView());
    ASSERT_TRUE(pad->unitList()->isVisible());
    click(pad->unitRow(KivUnitMillimeter));
    EXPECT_FALSE(pad->unitList()->isVisible());
    EXPECT_EQ(pad->unitLabel()->text(), "mm");
    // The number is worked out from the stored 70.87 pixels, which is 25.001 mm, hence the
    // tolerance. Choosing a unit changes what is shown and leaves the property alone.
    EXPECT_NEAR(first->value(), 25, 0.01);
    EXPECT_TRUE(first->text().endsWith(" mm")) << first->text().toStdString();
    EXPECT_FLOAT_EQ(p->value(), 70.87f);
}

TEST_F(MVNumericPadTest, AnotherFieldCommitsTheFirstBeforeOpeningItsPadAndTabWraps) {
    const auto p = opacity(first);
    auto count = owner->add("count", "Count", 0, 100, 10);
    count->setConversionFactor(1);
    bindField(second, "count");
    click(first);
    QTest::keyClicks(first, "30");
    // A guarded pointer turns null when the pad is deleted, so it can be tested after the field
    // has let go of it.
    QPointer<MVNumericPadController> firstPad = first->pad();
    int openPads = 0;
    click(second);
    EXPECT_FLOAT_EQ(p->value(), 0.3f);
    // Deletion put off with deleteLater() waits for the event loop, so it is carried out here
    // before looking for leftover pads.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(firstPad);
    // Counting through the window's descendants would also find a pad that no field refers to any
    // more.
    for (auto* w : window.findChildren<QWidget*>()) openPads += dynamic_cast<MVNumericPadController*>(w) != nullptr;
    EXPECT_EQ(openPads, 1);
    ASSERT_TRUE(second->pad());
    EXPECT_TRUE(second->hasFocus());

    // Tab from the last numeric field passes the plain one and wraps to the first; Shift+Tab goes back.
    QTest::keyClicks(second, "7");
    QTest::keyClick(second, Qt::Key_Tab);
    // Leaving by Tab commits, like a click elsewhere.
    EXPECT_FLOAT_EQ(count->value(), 7);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_TRUE(first->pad());
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus());

    // Up and down step what was typed; Return closes.
    QTest::keyClicks(first, "40");
    QTest::keyClick(first, Qt::Key_Up);
    // The step starts from the typed 40, not from the 0.3 stored earlier. Two steps down from 0.41
    // then give 0.39.
    EXPECT_NEAR(p->value(), 0.41f, 1e-5);
    QTest::keyClick(first, Qt::Key_Down);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_NEAR(p->value(), 0.39f, 1e-5);
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_FALSE(first->pad());
}

TEST_F(MVNumericPadTest, ResetWithThePadUpWritesTheDefaultAndTheSliderFollowsTheValue) {
    const auto p = opacity(first);
    // Moved off the default of 0.5, so that Reset has something to change.
    owner->properties->setFloat(0.2f, "opacity");
    click(first);
    MVNumericPadController* pad = first->pad();
    ASSERT_TRUE(pad);
    ASSERT_TRUE(pad->sliderView()->isVisible());
    // The position is a fraction of the slider's range, and the slider counts in whole steps, so a
    // small difference is allowed.
    EXPECT_NEAR(pad->sliderPosition(), 0.2, 1e-3);
    press(pad, "Reset");
    QTest::mouseRelease(pad->grid(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(p->value(), 0.5f);
    EXPECT_NEAR(pad->sliderPosition(), 0.5, 1e-3);
    EXPECT_TRUE(first->isTextSelected());

    // The other direction: a quarter of the slider's range writes 0.25 to the property, and the
    // field's text follows.
    pad->slider()->setValue(pad->slider()->maximum() / 4);
    EXPECT_NEAR(p->value(), 0.25f, 1e-5);
    EXPECT_EQ(first->text(), "25 %");
}

}  // namespace
