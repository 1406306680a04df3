// The row widgets of the table pages: the enabled state, the bound cells'
// forwarding to their controls, their layout and the busy indicator.
#include "ControlFixtures.h"

#include "app/controls/MVActionTableViewCell.h"
#include "app/controls/MVCustomTableViewCell.h"
#include "app/controls/MVDoubleNumerWideTableViewCell.h"
#include "app/controls/MVLabelTableViewCell.h"
#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSizeInPixelTableViewCell.h"
#include "app/controls/MVSliderNumerTableViewCell.h"
#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/controls/MVTextField.h"
#include "app/controls/MVTextFieldTableViewCell.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/controls/MVTableViewCell.h"
#include "app/controls/MVTableViewController.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivActionTarget.h"
#include "engine/properties/KivUnitProcessor.h"
#include "platform/MainQueue.h"
#include "tests/engine/document/DocumentFixtures.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>

namespace {

using Accessory = MVTableViewCell::Accessory;

// The cells in these tests stand alone, with no table page around them, so the checks see only
// what a cell does with its own state.
class MVTableViewCellTest : public controlfixtures::ControlsTest {};

// Dimming is read from the graphics effect on the content view. A cell with no effect, or with an
// effect of another kind, counts as fully opaque, so a check for 1.0 holds whether enabling
// removes the effect or sets it back to 1.
double contentOpacity(const MVTableViewCell& cell) {
    const auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(cell.contentView()->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Each case runs the same round trip: an enable that changes nothing, a disable, then an enable
// that restores. The cases differ in accessory and interaction so that a cell which came back with
// fixed defaults, such as None and true, would fail at least one of them.
TEST_F(MVTableViewCellTest, DisablingDimsAndBlocksAndEnablingBringsBackTheEarlierAccessoryAndInteraction) {
    struct Case {
        const char* name;
        Accessory accessory;
        bool interaction;
    };
    for (const Case& c : {Case{"disclosure, interactive", Accessory::DisclosureIndicator, true},
                          Case{"check mark, not interactive", Accessory::Checkmark, false},
                          Case{"none", Accessory::None, true}}) {
        SCOPED_TRACE(c.name);
        MVTableViewCell cell;
        cell.setAccessoryType(c.accessory);
        cell.setUserInteractionEnabled(c.interaction);
        cell.setEnabled(true);  // never disabled: nothing changes
        EXPECT_EQ(cell.accessoryType(), c.accessory);
        EXPECT_EQ(cell.userInteractionEnabled(), c.interaction);

        cell.setEnabled(false);
        // The visible accessory goes to None while the real one is held aside. For the check mark
        // case, accessoryType() gives None and accessoryTypeAfterEnabling() gives Checkmark at the
        // same moment.
        EXPECT_EQ(cell.accessoryType(), Accessory::None);
        EXPECT_FALSE(cell.userInteractionEnabled());
        EXPECT_FALSE(cell.contentView()->isEnabled());
        EXPECT_DOUBLE_EQ(contentOpacity(cell), 0.3);
        EXPECT_EQ(cell.accessoryTypeAfterEnabling(), c.accessory);

        cell.setEnabled(true);
        EXPECT_EQ(cell.accessoryType(), c.accessory);
        EXPECT_EQ(cell.userInteractionEnabled(), c.interaction);
        // The content view follows the restored interaction flag, not the enabled state alone. In
        // the check mark case interaction was false before disabling, so the content view stays
        // disabled after enabling, although its opacity is back to 1.0.
        EXPECT_EQ(cell.contentView()->isEnabled(), c.interaction);
        EXPECT_DOUBLE_EQ(contentOpacity(cell), 1.0);
    }
}

// Both setters are called between two disables. The first disable leaves None and false on
// display, the setters replace them, and the second disable must take over the new values; if it
// went back to those of the first one, the final enable would lose the disclosure indicator.
TEST_F(MVTableViewCellTest, AnAccessorySetWhileDisabledShowsAtOnceAndIsKeptForEnabling) {
    MVTableViewCell cell;
    cell.setEnabled(false);
    cell.setAccessoryType(Accessory::DisclosureIndicator);
    EXPECT_EQ(cell.accessoryType(), Accessory::DisclosureIndicator);
    cell.setUserInteractionEnabled(true);
    EXPECT_TRUE(cell.userInteractionEnabled());
    cell.setEnabled(false);
    cell.setEnabled(true);
    EXPECT_EQ(cell.accessoryType(), Accessory::DisclosureIndicator);
    EXPECT_TRUE(cell.userInteractionEnabled());
}

TEST_F(MVTableViewCellTest, TheBusyIndicatorsCompletionRunsOnALaterTurn) {
    MVTableViewCell cell;
    int runs = 0;
    // The lambda holds a reference to the local counter, so the queue has to be drained before
    // this test returns. The counter is still 0 straight after the call, which shows that the
    // completion is queued and not run inside it.
    cell.showProgressIndicatorWithCompletion([&] { ++runs; });
    EXPECT_FALSE(cell.progressIndicator()->isHidden());
    EXPECT_EQ(runs, 0);
    MainQueue::shared().drain();
    EXPECT_EQ(runs, 1);
    // The indicator stays up after the completion has run; taking it down is a separate call.
    cell.hideProgressIndicator();
    EXPECT_TRUE(cell.progressIndicator()->isHidden());
}

// The control's left edge is the margin of 16, the label width and a gap of 10, and its right edge
// keeps 16 free. With a label of 60 it starts at 86 and is 218 wide; with 100 it starts at 126 and
// is 178 wide. No event is processed between setLabelWidth() and the checks, so the setter itself
// has to redo the layout.
TEST_F(MVTableViewCellTest, AWideSegmentCellTakesItsLabelWidthAtOnce) {
    show();
    MVSegmentWideTableViewCell cell("Masking", &window);
    cell.setGeometry(0, 0, 320, 44);
    cell.show();
    EXPECT_EQ(cell.segment()->x(), 16 + 60 + 10);
    EXPECT_EQ(cell.segment()->width(), 320 - 86 - 16);
    cell.setLabelWidth(100);
    EXPECT_EQ(cell.segment()->x(), 126);
    EXPECT_EQ(cell.segment()->width(), 320 - 126 - 16);
}

// A page of bound cells bound to a layer's property set through the table.
class MVBoundCellsTest : public controlfixtures::ControlsTest {
protected:
    // Property names are given to the cells before any binding, because the binder looks up each
    // cell's property by that name. This set-up only builds the page; the tests call
    // configureTableViewController() themselves, so they can look at the state before and after
    // it.
    void SetUp() override {
        ControlsTest::SetUp();
        image = std::make_shared<documentfixtures::FakeImage>();
        layer = KivLayer3::initWithImage(image);
        page = new MVTableViewController(&window);
        page->setGeometry(0, 0, 400, 300);
        const int section = page->addSection();
        slider = new MVSliderTableViewCell("Opacity");
        slider->setPropertyName("opacity");
        visible = new MVSwitchTableViewCell("Visible");
        visible->setPropertyName("enabled");
        masking = new MVSegmentWideTableViewCell("Masking");
        masking->setPropertyName("masking");
        // The list type is spelled out because the three pointers have different classes, from
        // which the braces alone could not deduce a common element type.
        for (MVTableViewCell* cell : std::initializer_list<MVTableViewCell*>{slider, visible, masking})
            page->addRow(section, cell);
        page->reloadData();
        show();
    }
    std::shared_ptr<documentfixtures::FakeImage> image;
    std::shared_ptr<KivLayer3> layer;
    MVTableViewController* page = nullptr;
    MVSliderTableViewCell* slider = nullptr;
    MVSwitchTableViewCell* visible = nullptr;
    MVSegmentWideTableViewCell* masking = nullptr;
};

// Binding goes from the property set to the page, from the page to each cell, and from the cell to
// the control inside it. The checks therefore look at the inner controls and compare them with the
// very property objects held by the layer.
TEST_F(MVBoundCellsTest, TheBinderWalksThePageAndEachCellHandsItsControlTheKeyAndProperty) {
    const auto center = NotificationCenter::defaultCenter();
    layer->properties()->configureTableViewController(*page);
    // The call is qualified because QObject has a property() of its own, which takes a name and
    // returns a QVariant.
    EXPECT_EQ(slider->slider()->MVBoundControl::property(), layer->properties()->propertyForKey("opacity"));
    EXPECT_EQ(visible->switchControl()->MVBoundControl::property(), layer->properties()->propertyForKey("enabled"));
    EXPECT_EQ(masking->segment()->MVBoundControl::property(), layer->properties()->propertyForKey("masking"));
    EXPECT_EQ(slider->slider()->propertyName(), "opacity");
    // Binding again registers nothing more.
    const std::size_t bound = center->observerCount();
    // Comparing the observer count before and after catches a second registration, which would
    // make a control answer one change twice.
    layer->properties()->configureTableViewController(*page);
    EXPECT_EQ(center->observerCount(), bound);

    // A click on the switch: one write, one undo step.
    const std::size_t steps = image->undoManager()->undoCount();
    // The undo count is taken just before the click, so steps that binding might have added do not
    // matter. A click that wrote the value twice, or wrote it outside the undo manager, would miss
    // the expected steps + 1.
    QTest::mouseClick(visible->switchControl(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(layer->properties()->boolForKey("enabled"));
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
}

// The same point is clicked twice, first with the cell disabled and then enabled. The second
// click, which does turn the property off, shows that the first had no effect because of the
// disabled state and not because it missed the switch.
TEST_F(MVBoundCellsTest, ADisabledCellDisablesItsControlsAndIgnoresClicks) {
    layer->properties()->configureTableViewController(*page);
    visible->setEnabled(false);
    EXPECT_FALSE(visible->switchControl()->isEnabled());
    QTest::mouseClick(visible->switchControl(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(layer->properties()->boolForKey("enabled"));
    visible->setEnabled(true);
    EXPECT_TRUE(visible->switchControl()->isEnabled());
    QTest::mouseClick(visible->switchControl(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(layer->properties()->boolForKey("enabled"));
}

}  // namespace

namespace {

class MVMoreCellsTest : public controlfixtures::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        show();
    }
    // Shows the cell in the window at the width, so that it is laid out.
    template <class Cell>
    Cell* shown(Cell* cell, int width = 320) {
        // Parenting comes first: setParent() hides a widget, so the show() below has to follow it.
        // The window then owns the cell, which is why the tests create cells with new and do not
        // delete them.
        cell->setParent(&window);
        cell->setGeometry(0, 0, width, static_cast<int>(cell->cellHeight()));
        cell->show();
        return cell;
    }
};

// At a width of 320 the field takes 75 and a margin of 16, so it starts at 229. The slider starts
// at 16 + 65 + 10 = 91 and ends 17 before the field, at 212. Both width setters are checked
// without processing events in between, so each must lay the cell out again by itself.
TEST_F(MVMoreCellsTest, AWideSliderCellUsesItsDefaultWidthsAndTakesNewOnesAtOnce) {
    auto* cell = shown(new MVSliderNumerWideTableViewCell("Size"));
    EXPECT_EQ(cell->titleLabel()->width(), 65);
    EXPECT_EQ(cell->numericField()->geometry(), QRect(320 - 75 - 16, 8, 75, 30));
    EXPECT_EQ(cell->slider()->x(), 16 + 65 + 10);
    // QRect::right() is one less than x plus width, so 1 is added to get the true edge.
    EXPECT_EQ(cell->slider()->geometry().right() + 1, cell->numericField()->x() - 17);
    cell->setLabelWidth(100);
    EXPECT_EQ(cell->slider()->x(), 126);
    cell->setFieldWidth(50);
    EXPECT_EQ(cell->numericField()->geometry(), QRect(320 - 50 - 16, 8, 50, 30));
}

// Two different properties are used so that a swap of the two fields, or one key bound to both,
// would show. The position checks then tie the first key to the left field and the second to the
// right one, with the comma between them.
TEST_F(MVMoreCellsTest, TheDoubleFieldCellBindsItsFirstKeyLeftAndItsSecondRight) {
    const auto width = owner->add("width", "Width", 1, 1000, 640);
    const auto height = owner->add("height", "Height", 1, 1000, 480);
    auto* cell = shown(new MVDoubleNumerWideTableViewCell("Size"));
    cell->setPropertyName("width");
    cell->setProperty2Name("height");
    owner->properties->configureControl(*cell);
    EXPECT_EQ(cell->numericField()->MVBoundControl::property(), width);
    EXPECT_EQ(cell->numericField2()->MVBoundControl::property(), height);
    EXPECT_EQ(cell->commaLabel()->text(), ",");
    EXPECT_LT(cell->numericField()->x(), cell->commaLabel()->x());
    EXPECT_LT(cell->commaLabel()->x(), cell->numericField2()->x());
    // Disabling the cell has to reach both fields, not only the one bound to the first key.
    cell->setEnabled(false);
    EXPECT_FALSE(cell->numericField()->isEnabled());
    EXPECT_FALSE(cell->numericField2()->isEnabled());
}

// One property drives a field and a slider inside one cell, and a lone field in another. Both
// cells are configured through their shared bound base class, so each has to pass the property on
// to its own controls.
TEST_F(MVMoreCellsTest, TheSliderAndFieldCellsHandTheFieldThePropertyFirst) {
    const auto size = owner->add("size", "Size", 1, 100, 10);
    auto* cell = shown(new MVSliderNumerTableViewCell("S"));
    auto* field = shown(new MVNumerFieldTableViewCell("Size"));
    for (MVBoundTableViewCell* bound : std::initializer_list<MVBoundTableViewCell*>{cell, field}) {
        bound->setPropertyName("size");
        owner->properties->configureControl(*bound);
    }
    EXPECT_EQ(cell->numericField()->MVBoundControl::property(), size);
    EXPECT_EQ(cell->slider()->MVBoundControl::property(), size);
    EXPECT_EQ(field->numericField()->MVBoundControl::property(), size);
    // The field starts at 244 and is 60 wide, so it ends at 304 and leaves the margin of 16 at the
    // right edge.
    EXPECT_EQ(cell->numericField()->geometry(), QRect(320 - 76, 8, 60, 30));
}

// Only a positive custom height is taken. 0 and -3 both give 44, while 90 is used as it is; the
// negative case shows that the test is for "above zero" and not merely for "not zero". The same
// cell is reused, so each new value replaces the last.
TEST_F(MVMoreCellsTest, ACustomHeightOfZeroOrLessGivesTheUsualRow) {
    MVCustomTableViewCell cell;
    for (const auto& [custom, height] : {std::pair{0.0, 44.0}, std::pair{-3.0, 44.0}, std::pair{90.0, 90.0}}) {
        cell.setCustomCellHeight(custom);
        EXPECT_DOUBLE_EQ(cell.cellHeight(), height) << custom;
    }
}

// Counts the actions it is sent.
class ActionCounter : public KivActionTarget {
public:
    // Names are kept in the order of arrival, so one comparison checks both which actions came and
    // how many.
    void performAction(const QString& name) override { names << name; }
    QStringList names;
};

TEST_F(MVMoreCellsTest, AnActionCellRunsItsActionOnAClickAndNothingOnceItsTargetHasGone) {
    auto* page = new MVTableViewController(&window);
    page->setGeometry(0, 0, 320, 200);
    page->addRow(page->addSection(), new MVActionTableViewCell("Reset"));
    // The page hands back its rows as the base class, so the cast is needed to reach the action
    // methods.
    auto* cell = dynamic_cast<MVActionTableViewCell*>(page->staticCell(0, 0));
    cell->setActionName("resetAction");
    page->show();
    page->reloadData();
    auto target = std::make_shared<ActionCounter>();
    cell->configureWithAction("resetAction", target);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    EXPECT_EQ(target->names, QStringList({"resetAction"}));
    // This drops the test's own hold on the target. The second click has no expectation after it:
    // what is exercised is that the click returns normally with the target gone.
    target.reset();
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
}

// Width and height are lengths shown in pixels with a conversion factor of 1, so the values 640
// and 50 appear unchanged as "640 x 50". The fourth property, "other", is there only to show that
// the cell does not listen to the whole set.
TEST_F(MVMoreCellsTest, TheSizeCellShowsWholePixelsAndFollowsOnlyItsThreeProperties) {
    auto properties = KivProperties::properties();
    for (const char* key : {"width", "height"}) {
        auto length = KivProperty::property();
        length->setMinimumValue(1);
        length->setMaximumValue(100000);
        length->setConversionFactor(1);
        length->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLengthInChosenUnit));
        length->setDefaultUnit(KivUnitPixel);
        properties->addProperty(length, key);
    }
    for (const char* key : {"resolution", "other"}) {
        auto plain = KivProperty::property();
        plain->setMinimumValue(1);
        plain->setMaximumValue(5000);
        plain->setConversionFactor(1);
        properties->addProperty(plain, key);
    }
    properties->setFloat(100, "resolution");
    properties->setFloat(640, "width");
    properties->setFloat(50, "height");
    MVSizeInPixelTableViewCell cell("Size");
    cell.configureFromProperties(properties);
    EXPECT_EQ(cell.detailLabel()->text(), "640 x 50");

    // Each of its three properties brings the text up to date; any other leaves it.
    for (const char* key : {"width", "height", "resolution"}) {
        // The marker text makes a refresh visible even where the new text would equal the old one,
        // as could happen for the resolution. Adding 1 makes sure the value really changes. The
        // steps add up: the width becomes 641 first, then the height 51, and the expected text is
        // read from the properties each time.
        cell.detailLabel()->setText("stale");
        properties->setFloat(properties->floatForKey(key) + 1, key);
        EXPECT_EQ(cell.detailLabel()->text(), QStringLiteral("%1 x %2")
                                                  .arg(properties->integerPixelsForKey("width"))
                                                  .arg(properties->integerPixelsForKey("height")))
            << key;
    }
    cell.detailLabel()->setText("untouched");
    properties->setFloat(7, "other");
    EXPECT_EQ(cell.detailLabel()->text(), "untouched");
}

TEST_F(MVMoreCellsTest, TheLabelAndTextFieldCellsShowTheirTexts) {
    MVLabelTableViewCell label("Name");
    EXPECT_TRUE(label.detailTextLabel()->text().isEmpty());
    label.setText("Layer 1");
    EXPECT_EQ(label.detailTextLabel()->text(), "Layer 1");
    auto* field = shown(new MVTextFieldTableViewCell("Name"));
    field->setText("Layer 2");
    EXPECT_EQ(field->textField()->text(), "Layer 2");
    // The field starts at 64 and is 240 wide, which again ends at 304 and leaves 16 free on the
    // right.
    EXPECT_EQ(field->textField()->geometry(), QRect(320 - 256, 8, 240, 30));
}

}  // namespace
