// Every control in one window under the window system, bound to a layer's
// property set (which records undo) and to the paint tool's, and used with the
// mouse and the keyboard as a user would. The window is kept as
// "BoundControlsWindow.png" beside the test's log.
#include "ControlFixtures.h"

#include "app/controls/MVActionAuxButton.h"
#include "app/controls/MVButton.h"
#include "app/controls/MVDarkGrayView.h"
#include "app/controls/MVDarkerMoreGrayView.h"
#include "app/controls/MVLabel.h"
#include "app/controls/MVNumberBadgeView.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVShowButton.h"
#include "app/controls/MVShowButtonDelegate.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVStepper.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVTextField.h"
#include "app/controls/MVTopButton.h"
#include "app/controls/MVValueLabel.h"
#include "app/controls/MVVerticalLineControl.h"
#include "app/controls/MVWidgetBindingView.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivActionTarget.h"
#include "engine/tools/KivPaintTool.h"
#include "tests/engine/document/DocumentFixtures.h"

#include <QGridLayout>
#include <QToolButton>

namespace {

// Sets the layer's opacity back to full, by name.
class ResetTarget : public KivActionTarget {
public:
    explicit ResetTarget(std::shared_ptr<KivProperties> set) : set_(std::move(set)) {}
    // The name passed in is ignored, so the opacity is reset whatever action the target is
    // registered under. The write goes through the property set, so bound controls are expected to
    // follow it: the layer's field reads "100 %" after the button has been held.
    void performAction(const QString&) override {
        ++performed;
        set_->setFloat(1, "opacity");
    }
    int performed = 0;

private:
    std::shared_ptr<KivProperties> set_;
};

// The flag is true from a touch down to the touch up that follows, so the test has to press and
// release in two calls and read it in between.
class ShowDelegate : public MVShowButtonDelegate {
public:
    void showButtonTouchDown(MVShowButton&) override { held = true; }
    void showButtonTouchUp(MVShowButton&) override { held = false; }
    bool held = false;
};

// The key alone does not say whose property is meant, as "opacity" is used on both sides of the
// window. The parent decides it, since the test later hands each side to the configureView of one
// property set. The parent also owns the control, as with any Qt child, so the caller does not
// delete it.
template <class Control>
Control* keyed(const QString& key, QWidget* parent) {
    auto* control = new Control(parent);
    control->setPropertyName(key);
    return control;
}

class MVBoundControlsWindowTest : public controlfixtures::ControlsTest {
protected:
    // The base fixture is set up first, then the image, then the layer built on it; the action
    // target comes last because it needs the layer's property set. A fatal failure in here keeps
    // the test body from running.
    void SetUp() override {
        ControlsTest::SetUp();
        image = std::make_shared<documentfixtures::FakeImage>();
        layer = KivLayer3::initWithImage(image);
        // The cast gives null if the item class makes anything but a paint tool, which the next
        // check turns into a fatal failure.
        tool = std::dynamic_pointer_cast<KivPaintTool>(KivPaintTool::itemClass().instantiate());
        ASSERT_TRUE(tool);
        reset = std::make_shared<ResetTarget>(layer->properties());
        // The Reset button in the test asks for its action by this same string, so the two have to
        // match.
        layer->properties()->addAction("resetOpacity", reset);
    }

    // A section of labelled rows on a grey backdrop.
    static QGridLayout* section(MVGrayBackdropView* backdrop, const QString& title, QGridLayout* into, int column) {
        backdrop->setColorAlpha(1);
        auto* grid = new QGridLayout(backdrop);
        auto* heading = new MVLabel(backdrop);
        heading->setText(title);
        grid->addWidget(heading, 0, 0, 1, 2);
        into->addWidget(backdrop, 0, column);
        return grid;
    }
    // The label is made a sibling of the control, so the control must already have its side of the
    // window as parent.
    static void row(QGridLayout* grid, const QString& label, QWidget* control) {
        auto* name = new MVLabel(control->parentWidget());
        name->setText(label);
        // Read once, before either widget is added. With the heading in row 0 the count is 1, so
        // the first pair goes into row 1; asking again after adding the label would put the
        // control one row lower.
        const int at = grid->rowCount();
        grid->addWidget(name, at, 0);
        grid->addWidget(control, at, 1);
        // Controls of fixed width keep their own size. The others get at least 160 by 30: a size
        // hint 90 wide gives 160, one 200 wide stays 200.
        if (control->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed)
            control->setMinimumSize(std::max(control->sizeHint().width(), 160), 30);
    }
    static void click(QWidget* widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at); }
    static QPoint middle(QWidget* widget) { return widget->rect().center(); }

    std::shared_ptr<documentfixtures::FakeImage> image;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivPaintTool> tool;
    std::shared_ptr<ResetTarget> reset;
};

// The stages build on each other, so moving one changes the numbers expected further down. The
// layer's opacity goes from 1 to 0.25 by the slider, to 0.30 by the stepper, to 0.6 by typing and
// back to 1 by the Reset button, before undo is run to the end.
TEST_F(MVBoundControlsWindowTest, EveryControlBoundToALayerAndToThePaintToolAnswersTheMouse) {
    window.resize(900, 460);
    window.setWindowTitle("Controls");
    auto* columns = new QGridLayout(&window);

    auto* layerSide = new MVDarkGrayView(&window);
    layerSide->setTopLine(true);
    layerSide->setBottomLine(true);
    QGridLayout* layerRows = section(layerSide, "Layer", columns, 0);
    auto* layerSlider = keyed<MVSlider>("opacity", layerSide);
    auto* layerField = keyed<MVNumericField>("opacity", layerSide);
    auto* layerLabel = keyed<MVValueLabel>("opacity", layerSide);
    auto* enabled = keyed<MVSwitch>("enabled", layerSide);
    auto* masking = keyed<MVSegmentedControl>("masking", layerSide);
    auto* stepper = keyed<MVStepper>("opacity", layerSide);
    auto* resetButton = new MVActionAuxButton(layerSide);
    resetButton->setActionName("resetOpacity");
    resetButton->setText("Reset");
    resetButton->setLongpress(true);
    row(layerRows, "Opacity", layerSlider);
    row(layerRows, "Opacity", layerField);
    row(layerRows, "Opacity", layerLabel);
    row(layerRows, "Visible", enabled);
    row(layerRows, "Masking", masking);
    row(layerRows, "Opacity", stepper);
    row(layerRows, "Opacity", resetButton);

    auto* toolSide = new MVDarkerMoreGrayView(&window);
    QGridLayout* toolRows = section(toolSide, "Paint", columns, 1);
    auto* toolOpacity = keyed<MVSlider>("opacity", toolSide);
    toolOpacity->setAlwaysShowThumbLetter(true);
    toolOpacity->setThumbLetter("O");
    auto* toolFlow = keyed<MVSlider>("flow", toolSide);
    toolFlow->setAlwaysShowThumbLetter(true);
    toolFlow->setThumbLetter("F");
    auto* flowField = keyed<MVNumericField>("flow", toolSide);
    auto* flowLabel = keyed<MVValueLabel>("flow", toolSide);
    auto* opacityLine = keyed<MVVerticalLineControl>("opacity", toolSide);
    auto* done = new MVButton(toolSide);
    done->setText("Done");
    done->setDone(true);
    done->setImportant(true);
    auto* top = new MVTopButton(toolSide);
    top->setText("Top");
    auto* show = new MVShowButton(toolSide);
    auto* name = new MVTextField(toolSide);
    auto* badge = new MVNumberBadgeView(toolSide);
    badge->setValue(12);
    row(toolRows, "Opacity", toolOpacity);
    row(toolRows, "Flow", toolFlow);
    row(toolRows, "Flow", flowField);
    row(toolRows, "Flow", flowLabel);
    row(toolRows, "Opacity", opacityLine);
    row(toolRows, "Buttons", done);
    row(toolRows, "", top);
    row(toolRows, "", show);
    row(toolRows, "Name", name);
    row(toolRows, "Open", badge);
    auto showDelegate = std::make_shared<ShowDelegate>();
    show->setDelegate(showDelegate);

    // The qualifier is needed because the local variable show, the button, hides the fixture's
    // method of that name.
    this->show();
    window.activateWindow();
    // Keyboard focus depends on the window being active, so without this the typing stages below
    // would fail for a reason unrelated to the controls.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The plain text field takes the focus, so a numeric field starts editing when it is clicked
    // and not before.
    name->setFocus();

    // Binding comes after the controls have been made and given their keys. Values and actions are
    // bound by separate calls; no control on the tool's side was given an action name, so that
    // side gets the first call alone.
    layer->properties()->configureView(MVWidgetBindingView(layerSide));
    layer->properties()->configureActionView(MVWidgetBindingView(layerSide));
    tool->properties()->configureView(MVWidgetBindingView(toolSide));
    const auto& undo = *image->undoManager();
    EXPECT_EQ(layerField->text(), "100 %");
    EXPECT_EQ(masking->numberOfSegments(), 3);
    EXPECT_EQ(flowLabel->text(), "100");

    // The layer: one step to undo for each use of a control.
    click(layerSlider, QPoint(MVSlider::ThumbWidth / 2 + (layerSlider->width() - MVSlider::ThumbWidth) / 4,
                              layerSlider->height() / 2));
    advance(MVSlider::MoveDuration);
    // The thumb's centre travels from half a thumb inside the left end to half a thumb inside the
    // right end. Half a thumb plus a quarter of that travel is therefore 0.25, and whole-pixel
    // division accounts for the tolerance.
    EXPECT_NEAR(layer->properties()->floatForKey("opacity"), 0.25, 0.01);
    // The exact value depends on the slider's width, so the two texts are compared with each
    // other. The last percent sign has no digit after it and arg() leaves it alone: "25" becomes
    // "25 %".
    EXPECT_EQ(layerField->text(), QStringLiteral("%1 %").arg(layerLabel->text()));
    click(stepper->plusButton(), middle(stepper->plusButton()));
    EXPECT_NEAR(layer->properties()->floatForKey("opacity"), 0.30, 0.01);
    click(enabled, middle(enabled));
    EXPECT_FALSE(layer->properties()->boolForKey("enabled"));
    click(masking->segmentButton(1), middle(masking->segmentButton(1)));
    // A segment's index is not the stored number: the button at index 1 stands for the value 2.
    EXPECT_EQ(layer->properties()->integerForKey("masking"), 2);
    click(layerField, middle(layerField));
    QTest::keyClicks(layerField, "60");
    QTest::keyClick(layerField, Qt::Key_Return);
    EXPECT_FLOAT_EQ(layer->properties()->floatForKey("opacity"), 0.6f);
    EXPECT_EQ(layerSlider->value(), 0.6f);
    EXPECT_EQ(undo.undoCount(), 4u);

    // The paint tool: its sliders, field and line follow each other.
    QTest::mousePress(toolFlow, Qt::LeftButton, Qt::NoModifier, QPoint(toolFlow->width() - 5, 10));
    QTest::mouseMove(toolFlow, QPoint(0, 10));
    QTest::mouseRelease(toolFlow, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    // The flow starts at 100, so the thumb is at the right end and the press there takes hold of
    // it. Dragged to the left edge it gives 0.01 and not 0, the lowest flow the tool accepts.
    EXPECT_FLOAT_EQ(tool->properties()->floatForKey("flow"), 0.01f);
    EXPECT_EQ(flowField->text(), "1 %");
    EXPECT_EQ(flowLabel->text(), "1");
    click(flowField, middle(flowField));
    QTest::keyClicks(flowField, "40");
    click(name, middle(name));
    // No Return was pressed. Clicking the name field takes the focus away, and that commits the
    // typed 40 as 0.4.
    EXPECT_FLOAT_EQ(tool->properties()->floatForKey("flow"), 0.4f);
    EXPECT_NEAR(toolFlow->value(), 0.4, 1e-6);
    click(toolOpacity, QPoint(toolOpacity->width() / 2, 10));
    advance(MVSlider::MoveDuration);
    // The line's position is checked against the opacity the click really gave, not against 0.5.
    // The last column is width - 1, so a control 161 wide at 0.5 has its line at x 80, with one
    // pixel allowed for rounding.
    EXPECT_NEAR(opacityLine->lineView()->x(), (opacityLine->width() - 1) * tool->properties()->floatForKey("opacity"), 1);

    // The buttons.
    QTest::mousePress(show, Qt::LeftButton, Qt::NoModifier, middle(show));
    EXPECT_TRUE(showDelegate->held);
    QTest::mouseRelease(show, Qt::LeftButton, Qt::NoModifier, middle(show));
    EXPECT_FALSE(showDelegate->held);
    QTest::keyClicks(name, "Sketch");
    QTest::mousePress(resetButton, Qt::LeftButton, Qt::NoModifier, middle(resetButton));
    advance(0.55, 0.005);
    QTest::mouseRelease(resetButton, Qt::LeftButton, Qt::NoModifier, middle(resetButton));
    // A single press held for 0.55 s performs the action three times, which is what the long press
    // setting adds to a plain click.
    EXPECT_EQ(reset->performed, 3);
    EXPECT_EQ(layerField->text(), "100 %");
    // Every press above has had its release by now, so no control may still hold a gesture open.
    EXPECT_FALSE(KivProcessingManager::sharedInstance().hasControlGestureStarted());

    // Undoing the layer's steps brings every control back.
    while (undo.canUndo()) image->undoManager()->undo();
    // These are the values the layer started with, whatever number of steps the loop took to reach
    // them.
    EXPECT_EQ(layerSlider->value(), 1.0f);
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(masking->selectedSegmentIndex(), 0);
    EXPECT_TRUE(masking->segmentButton(0)->isVisible());

    const QString kept = QStringLiteral("BoundControlsWindow.png");
    // Taken last, the picture shows the layer's rows as undone and the tool's rows as edited, with
    // "Sketch" in the name field. The relative path puts it in the working directory, and save()
    // returns false if it can't be written there.
    EXPECT_TRUE(window.grab().save(kept)) << kept.toStdString();
}

}  // namespace
