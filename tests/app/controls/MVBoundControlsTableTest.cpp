// Every property-bound control, bound to a layer's property set (which records
// undo) through the widget tree of a panel, and used once with the mouse: one
// write, one undo step, the control follows undo without writing, and binding
// again registers nothing more. The gesture controls write inside the
// control-gesture mark.
#include "ControlFixtures.h"

#include "app/controls/MVNumericField.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVStepper.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVWidgetBindingView.h"
#include "engine/document/KivLayer3.h"
#include "tests/engine/document/DocumentFixtures.h"

#include <QToolButton>

#include <functional>

namespace {

// Runs one table of controls through two tests, one with the controls bound to a layer's
// properties and one without. Each row says how to make a control, how a user operates it and how
// to read what it shows, so the test bodies know nothing of the control types. The bound test
// counts value changes, observers and undo steps around a single action, then undoes it and
// expects both the property and the control back where they were. The unbound test expects the
// same action to write nothing.
struct ControlCase {
    const char* name;
    QString key;
    bool gesture;
    // Makes the control in the panel with its key.
    std::function<QWidget*(QWidget& panel, const QString& key)> make;
    // The user's action on it.
    std::function<void(QWidget& control)> use;
    // What the control shows, as a number.
    std::function<double(QWidget& control)> shown;
};

// A cast to a reference throws std::bad_cast when the widget is of another type, so a wrong table
// row fails instead of reading through a null pointer.
template <class Control>
Control& as(QWidget& widget) {
    return dynamic_cast<Control&>(widget);
}

// Each instance of this template fits the table's make entry. The panel owns the control, and the
// key is only a name until configureView() binds the control to the property.
template <class Control>
QWidget* made(QWidget& panel, const QString& key) {
    auto* control = new Control(&panel);
    control->setPropertyName(key);
    return control;
}

// Three rows share the opacity key; the bound test undoes each action, so the next row starts from
// the same value.
std::vector<ControlCase> controlCases() {
    return {
        {"slider", QStringLiteral("opacity"), true, made<MVSlider>,
         [](QWidget& c) { QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, QPoint(c.width() / 2, 15)); },
         [](QWidget& c) { return double(as<MVSlider>(c).value()); }},
        {"switch", QStringLiteral("enabled"), false, made<MVSwitch>,
         [](QWidget& c) { QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10)); },
         [](QWidget& c) { return as<MVSwitch>(c).isChecked() ? 1.0 : 0.0; }},
        {"stepper", QStringLiteral("opacity"), true, made<MVStepper>,
         [](QWidget& c) { QTest::mouseClick(as<MVStepper>(c).minusButton(), Qt::LeftButton); },
         [](QWidget& c) { return as<MVStepper>(c).value(); }},
        {"segmented control", QStringLiteral("masking"), true, made<MVSegmentedControl>,
         [](QWidget& c) {
             // Unbound, it has no segments to press.
             if (QToolButton* segment = as<MVSegmentedControl>(c).segmentButton(2))
                 QTest::mouseClick(segment, Qt::LeftButton);
         },
         [](QWidget& c) { return double(as<MVSegmentedControl>(c).selectedSegmentIndex()); }},
        {"numeric field", QStringLiteral("opacity"), false, made<MVNumericField>,
         [](QWidget& c) {
             // Key events go to the control only once it has the focus. The two digits and Return
             // must together make a single write, as the bound test allows exactly one change.
             c.setFocus(Qt::TabFocusReason);
             QTest::keyClicks(&c, "40");
             QTest::keyClick(&c, Qt::Key_Return);
         },
         [](QWidget& c) { return as<MVNumericField>(c).value(); }},
    };
}

class MVBoundControlsTableTest : public controlfixtures::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        image = std::make_shared<documentfixtures::FakeImage>();
        layer = KivLayer3::initWithImage(image);
    }
    std::shared_ptr<documentfixtures::FakeImage> image;
    std::shared_ptr<KivLayer3> layer;
};

TEST_F(MVBoundControlsTableTest, OneUserActionIsOneWriteAndOneUndoStepAndUndoMovesTheControlBack) {
    show();
    // Keyboard focus belongs to the active window, and the numeric field's action types into the
    // control.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const ControlCase& c : controlCases()) {
        SCOPED_TRACE(c.name);
        QWidget panel(&window);
        panel.setGeometry(0, 0, 300, 40);
        // The extra widget puts the control two levels below the panel, so binding has to search
        // the whole tree and not just the panel's direct children.
        QWidget* control = c.make(*new QWidget(&panel), c.key);
        control->parentWidget()->setGeometry(0, 0, 300, 40);
        control->setGeometry(20, 5, 220, 30);
        panel.show();

        const auto center = NotificationCenter::defaultCenter();
        const std::size_t before = center->observerCount();
        layer->properties()->configureView(MVWidgetBindingView(&panel));
        const std::size_t bound = center->observerCount();
        EXPECT_GT(bound, before);
        // Binding the same panel twice must leave the observer count as it was; a second
        // registration would make the control answer one change twice.
        layer->properties()->configureView(MVWidgetBindingView(&panel));
        EXPECT_EQ(center->observerCount(), bound);

        const double shownBefore = c.shown(*control);
        const float valueBefore = layer->properties()->floatForKey(c.key);
        std::vector<bool> marks;
        // Each value change adds one entry that says whether the gesture mark was set at that
        // moment. The slider's click must leave exactly {true} and the switch's exactly {false},
        // so one comparison checks both the number of writes and the mark.
        center->addObserver(this, KivProperty::ValueChangedNotification, nullptr, [&](const Notification&) {
            marks.push_back(KivProcessingManager::sharedInstance().hasControlGestureStarted());
        });
        const std::size_t stepsBefore = image->undoManager()->undoCount();

        c.use(*control);
        EXPECT_EQ(marks, std::vector<bool>{c.gesture});
        EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());
        EXPECT_NE(layer->properties()->floatForKey(c.key), valueBefore);
        EXPECT_NE(c.shown(*control), shownBefore);
        EXPECT_EQ(image->undoManager()->undoCount(), stepsBefore + 1);

        // Cleared so that the count below covers only what happens during the undo.
        marks.clear();
        image->undoManager()->undo();
        EXPECT_EQ(layer->properties()->floatForKey(c.key), valueBefore);
        EXPECT_EQ(c.shown(*control), shownBefore);
        // The undo's own change, and nothing written back.
        EXPECT_EQ(marks.size(), 1u);
        EXPECT_EQ(image->undoManager()->redoCount(), 1u);
        // The observer refers to this pass's local list, so it has to go before the pass ends.
        center->removeObserver(this);
    }
}

TEST_F(MVBoundControlsTableTest, AnUnboundControlTakesInputAndWritesNothing) {
    show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const ControlCase& c : controlCases()) {
        SCOPED_TRACE(c.name);
        QWidget panel(&window);
        // The control has its key but configureView() is not called, so the name alone must not
        // lead to a write.
        QWidget* control = c.make(panel, c.key);
        control->setGeometry(20, 5, 220, 30);
        panel.show();
        int writes = 0;
        NotificationCenter::defaultCenter()->addObserver(this, KivProperty::ValueChangedNotification, nullptr,
                                                         [&](const Notification&) { ++writes; });
        c.use(*control);
        EXPECT_EQ(writes, 0);
        EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());
        NotificationCenter::defaultCenter()->removeObserver(this);
    }
}

}  // namespace
