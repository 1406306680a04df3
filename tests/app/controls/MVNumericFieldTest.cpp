// The numeric field edited through synthesised keys and the clipboard.
#include "ControlFixtures.h"

#include "app/controls/MVNumericField.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using controlfixtures::NotificationLog;

// Tests bind the field to one property of the base fixture's owner, give it the focus, type, and
// then compare the text shown with the value stored. Until an edit is committed the two may
// differ, which is why the number of value notifications is checked beside the value itself. The
// second line edit is there to hold the focus or take it away.
class MVNumericFieldTest : public controlfixtures::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        field = new MVNumericField(&window);
        field->setGeometry(10, 10, 120, 30);
        other = new QLineEdit(&window);
        other->setGeometry(10, 60, 120, 30);
        show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The field gets the focus only when a test gives it.
        other->setFocus();
        // The counter is optional so that it can be made here, after the base fixture has been set
        // up, and not together with the fixture's other members.
        notifications.emplace();
    }
    // A property shown with the factor, the default unit and the decimals given.
    std::shared_ptr<KivProperty> bind(float min, float max, float value, float factor, KivUnit unit,
                                      int decimals = 0) {
        auto p = owner->add("amount", "Amount", min, max, value);
        p->setConversionFactor(factor);
        p->setDefaultUnit(unit);
        p->setDisplayUnit(unit);
        p->setPxUnitDecimalPlaces(decimals);
        field->setPropertyName("amount");
        // The factor, units and decimals are set first, so that the field's first text is already
        // formed with them. The factor leads from the stored to the shown number: 0.5 with a
        // factor of 100 reads 50.
        owner->properties->configureControl(*field);
        // Taken after binding, so notifications caused by adding and binding the property do not
        // count as writes.
        baseline = notifications->values;
        return p;
    }
    void focus() {
        field->setFocus(Qt::TabFocusReason);
        // A failure here leaves this helper but not the test that called it, so later checks may
        // fail as well.
        ASSERT_TRUE(field->hasFocus());
    }
    void type(const QString& keys) { QTest::keyClicks(field, keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(field, k, modifiers); }
    // The value notifications since the property was bound.
    int writes() const { return notifications->values - baseline; }

    MVNumericField* field = nullptr;
    QLineEdit* other = nullptr;
    std::optional<propertiesfixtures::NotificationCounter> notifications;
    int baseline = 0;
};

TEST_F(MVNumericFieldTest, TypingReplacesTheHighlightedNumberThenAppendsAndReturnCommits) {
    const auto p = bind(0, 1, 0.5f, 100, KivUnitPercent);
    EXPECT_EQ(field->text(), "50 %");
    NotificationLog started(MVNumericField::DidStartEditingNotification);
    NotificationLog ended(MVNumericField::DidEndEditingNotification);
    focus();
    EXPECT_EQ(started.count, 1);
    EXPECT_TRUE(field->isTextSelected());
    // The highlight leaves out the unit, which is why the first key replaces "50" and " %" stays.
    EXPECT_EQ(field->selectedText(), "50");
    type("4");
    EXPECT_EQ(field->text(), "4 %");
    type("2");
    EXPECT_EQ(field->text(), "42 %");
    // Typing lives in the field alone; the property hears of it at the commit, as one write and
    // one undo step.
    EXPECT_EQ(writes(), 0);
    key(Qt::Key_Return);
    EXPECT_FLOAT_EQ(p->value(), 0.42f);
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(undo()->undoCount(), 1u);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.lastSender, field);
}

TEST_F(MVNumericFieldTest, ACommitOfTheStoredValueWritesNothingAndRestoresTheText) {
    bind(0, 1, 0.5f, 100, KivUnitPercent);
    focus();
    type("050");
    EXPECT_EQ(field->text(), "050 %");
    key(Qt::Key_Return);
    // "050" reads as 50 and is stored as 0.5, which the property already holds. The text is still
    // rebuilt, so the leading zero goes.
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(field->text(), "50 %");
}

TEST_F(MVNumericFieldTest, APasteKeepsOnlyTheNumberWithACommaReadAsAPoint) {
    const auto p = bind(0, 100, 3, 1, KivUnitPixel, 1);
    focus();
    QGuiApplication::clipboard()->setText("1,5 px");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->numberText(), "1.5");
    // value() follows the typed text before any commit, in the shown unit.
    EXPECT_DOUBLE_EQ(field->value(), 1.5);
    key(Qt::Key_Return);
    EXPECT_FLOAT_EQ(p->value(), 1.5f);
    // A paste without a number clears a highlighted number.
    focus();
    QGuiApplication::clipboard()->setText("none");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->numberText(), "");
}

TEST_F(MVNumericFieldTest, DeferredSteppingChangesOnlyTheTextWithinTheRange) {
    const auto angle = bind(-180, 180, 0, 1, KivUnitDegree);
    // The last case, 3 up, gives 10 and not 13: a step goes to the next multiple of 10. From -175
    // the multiple below is -180, which is also the end of the range, and a further step stays
    // there.
    angle->setIncrementStep(10);
    angle->setValueNotRefreshedImmediately(true);
    const struct {
        const char* start;
        bool up;
        const char* shown;
    } cases[] = {{"0", false, "-10"}, {"-175", false, "-180"}, {"-180", false, "-180"},
                 {"175", true, "180"}, {"180", true, "180"},   {"3", true, "10"}};
    focus();
    for (const auto& c : cases) {
        // The highlight makes the typed start value replace what the previous case left.
        field->selectText();
        type(c.start);
        c.up ? field->increment() : field->decrement();
        EXPECT_EQ(field->numberText(), c.shown) << c.start << (c.up ? " up" : " down");
    }
    EXPECT_EQ(writes(), 0);
    key(Qt::Key_Return);
    // Return commits the text of the last case, so reordering the cases changes this number.
    EXPECT_EQ(angle->value(), 10.0f);
}

TEST_F(MVNumericFieldTest, AnImmediateStepIsWrittenAtOnce) {
    const auto p = bind(0, 1, 0.5f, 100, KivUnitPercent);
    p->setIncrementStep(0.05f);
    focus();
    field->increment();
    // The step is in stored units: 0.05 added to 0.5 shows as 55 %, and the number is highlighted
    // again for the next typing.
    EXPECT_FLOAT_EQ(p->value(), 0.55f);
    EXPECT_EQ(field->text(), "55 %");
    EXPECT_TRUE(field->isTextSelected());
}

TEST_F(MVNumericFieldTest, LosingTheFocusCommitsWhatWasTyped) {
    const auto p = bind(0, 1, 0.5f, 100, KivUnitPercent);
    focus();
    type("30");
    other->setFocus();
    EXPECT_FLOAT_EQ(p->value(), 0.3f);
    EXPECT_FALSE(field->isEditing());
    // Text that is no number reads as 0, and the range clamps what is committed.
    focus();
    type("-");
    key(Qt::Key_Return);
    EXPECT_EQ(p->value(), 0.0f);
    focus();
    type("250");
    key(Qt::Key_Return);
    // 250 stands for 2.5, which the range cuts to 1.
    EXPECT_EQ(p->value(), 1.0f);
    EXPECT_EQ(field->text(), "100 %");
}

TEST_F(MVNumericFieldTest, BackspaceDeletesBeforeTheCaretAndTheUnitStaysPut) {
    bind(0, 1000, 125, 1, KivUnitPixel);
    focus();
    key(Qt::Key_Right);
    EXPECT_FALSE(field->isTextSelected());
    key(Qt::Key_End);
    // The End key stops after the third digit, in front of the unit, so Backspace takes the 5 and
    // can't reach "px".
    EXPECT_EQ(field->cursorPosition(), 3);
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "12 px");
    key(Qt::Key_Home);
    key(Qt::Key_Backspace);
    // At the start there is nothing before the caret to delete.
    EXPECT_EQ(field->text(), "12 px");
}

TEST_F(MVNumericFieldTest, ABareNumberAndADisabledText) {
    const auto p = bind(0, 20, 7, 1, KivUnitNone);
    EXPECT_EQ(field->text(), "7");
    EXPECT_EQ(field->numberText(), "7");
    p->setDisabledString("Off");
    owner->properties->setFloat(0, "amount");
    field->didDismissViewController();
    focus();
    other->setFocus();
    // With the value at 0 the field shows the disabled string once editing ends, although nothing
    // was typed.
    EXPECT_EQ(field->text(), "Off");
}

TEST_F(MVNumericFieldTest, AChangeElsewhereRedrawsTheText) {
    bind(0, 1, 0.5f, 100, KivUnitPercent);
    owner->properties->setFloat(0.25f, "amount");
    EXPECT_EQ(field->text(), "25 %");
    // The field's value is in the shown unit, so the stored 0.25 comes back as 25.
    EXPECT_DOUBLE_EQ(field->value(), 25);
}

// With no property behind it, the field has to ignore keys, steps and the OK button alike, and
// keep the text it was given.
TEST_F(MVNumericFieldTest, AnUnboundFieldTakesNoInput) {
    field->setText("5");
    focus();
    type("12");
    key(Qt::Key_Return);
    field->increment();
    field->decrement();
    field->didOkButtonPressed();
    EXPECT_EQ(field->text(), "5");
    EXPECT_EQ(writes(), 0);
}

}  // namespace
