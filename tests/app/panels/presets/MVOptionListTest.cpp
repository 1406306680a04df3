// The option-list picker, the pop-up button over it and the units controls,
// on a real document and its option lists, used through their widgets.
#include "OptionListFixtures.h"

#include "app/controls/MVNavigationController.h"
#include "app/controls/MVTableViewCell.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "app/panels/presets/MVPopUpButton.h"
#include "app/panels/presets/MVUnitsButton.h"
#include "app/panels/presets/MVUnitsPresetView.h"
#include "app/panels/presets/MVUnitsPresetViewDelegate.h"
#include "app/controls/MVWidgetBindingView.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/MainQueue.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using optionlistfixtures::OptionListTest;

// Records what a picker tells its delegate.
class PickerLog : public QObject, public BasicPresetControllerDelegate {
public:
    // Names are kept in order and repeats are not merged, so a second pick of the same option
    // shows up as a second entry.
    void didSelectItem(const std::shared_ptr<KivPresetItem>& item) override { chosen.push_back(item->name()); }
    void controllerDidDisappear(MVBasicPresetController*) override { ++disappeared; }
    QStringList chosen;
    int disappeared = 0;
};

// Fixture for the blend mode tests. It makes the document built by the base fixture the active
// image for as long as one test runs, with the undo details state reset on both sides of it.
class MVOptionListTest : public OptionListTest {
protected:
    void SetUp() override {
        OptionListTest::SetUp();
        resetUndoDetailsState();
        // The lambda captures the fixture and reads image when it is called, so code asking for
        // the active image gets the one the fixture holds at that moment.
        KivActiveImage::setSource([this]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    }
    void TearDown() override {
        // The source set in SetUp refers to this fixture, so it has to be dropped before the base
        // class takes the document down and the fixture object goes away.
        KivActiveImage::reset();
        resetUndoDetailsState();
        OptionListTest::TearDown();
    }
    // Every call goes to the shared manager. A test that changes the current group in place can
    // therefore pass blendings() to a picker afterwards and have the picker show the change.
    static std::shared_ptr<KivPresetContainer> blendings() {
        return KivPresetManager::sharedInstance()->layerBlendingsContainer();
    }
    // The picker's row of the named option.
    static MVTableViewCell* rowNamed(MVBasicPresetController& picker, const QString& name) {
        // Walks the rows as the picker counts them, so an option beyond the picker's maximum is
        // not found. The result is nullptr when no row matches, which callers check before
        // clicking where the row matters.
        for (int section = 0; section < picker.numberOfSections(); ++section)
            for (int row = 0; row < picker.numberOfRowsInSection(section); ++row)
                if (picker.presetItemAtIndexPath(section, row)->name() == name)
                    return picker.tableCellForRowAtIndexPath(section, row);
        return nullptr;
    }
    // The full-size composite, tightly packed RGBA.
    std::vector<uint8_t> composite() {
        // An empty result means that no storage could be made. The pixels are taken out before
        // cleanup() releases the storage, and the first four bytes are the first pixel's red,
        // green, blue and alpha.
        const auto storage = image->exportStorageWithAttachedCGImage(false);
        if (!storage) return {};
        auto pixels = pixelsOf(*storage);
        storage->cleanup();
        return pixels;
    }
};

TEST_F(MVOptionListTest, TheBlendModePopUpChangesTheLayersModeAndCompositeInOneUndoStep) {
    // Two opaque layers; the top one's fill effect carries the blend mode.
    addToRoot({painted("Bottom", CGRectMake(0, 0, 16, 16), Color::colorWithRed(200 / 255.0, 100 / 255.0, 50 / 255.0, 1)),
               painted("Top", CGRectMake(0, 0, 16, 16), Color::colorWithRed(128 / 255.0, 200 / 255.0, 100 / 255.0, 1))});
    const auto top = layer("Top");
    // A blend mode chosen with several layers selected is set on all of them as one undo step.
    layer("Bottom")->select();
    top->select();
    const auto blending = top->effects()->fillEffect()->properties()->propertyForKey("blending");
    ASSERT_TRUE(blending);
    // The layer pages give the property its option list.
    blending->setDataObj(blendings());

    auto* button = new MVPopUpButton(&window);
    // The name is what lets configureView below find this button for the "blending" property, so
    // it must be set before that call.
    button->setPropertyName("blending");
    button->setGeometry(20, 20, 160, 30);
    button->show();
    top->effects()->fillEffect()->properties()->configureView(MVWidgetBindingView(&window));
    EXPECT_EQ(button->text(), "Normal");
    const std::vector<uint8_t> normal = composite();
    ASSERT_FALSE(normal.empty());
    // With the Normal mode the opaque top layer hides the bottom one, so the first byte is the top
    // layer's red, 128, and not 200.
    EXPECT_NEAR(normal[0], 128, 1);

    // Read after the layers are built and selected, so the difference checked later covers the
    // choice in the picker alone.
    const std::size_t steps = image->undoManager()->undoCount();
    click(button, middle(button));
    MVBasicPresetController* picker = button->popoverController();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->isVisible());
    // Opening the picker leaves work for the next turn of the main queue, such as scrolling to the
    // checked row. Running it now keeps the rows from moving between looking one up and clicking
    // it.
    MainQueue::shared().drain();
    MVTableViewCell* multiply = rowNamed(*picker, "Multiply");
    ASSERT_TRUE(multiply);
    click(multiply, middle(multiply));

    // 4 is the id of the Multiply option and 1 that of Normal. The property bound to the button
    // belongs to the top layer, so the bottom layer's 4 shows that the choice reached the whole
    // selection.
    EXPECT_EQ(top->blending(), 4);
    EXPECT_EQ(layer("Bottom")->blending(), 4);
    EXPECT_EQ(button->text(), "Multiply");
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    // Multiply against an independent reference: each channel is the product, within 2 of 255.
    const std::vector<uint8_t> multiplied = composite();
    ASSERT_EQ(multiplied.size(), normal.size());
    // Bottom times top over 255, in whole numbers: 25600 / 255 gives 100, 20000 / 255 gives 78 and
    // 5000 / 255 gives 19. The division drops the fraction, which the tolerance of 2 takes in
    // along with the compositor's own rounding.
    const int expected[3] = {200 * 128 / 255, 100 * 200 / 255, 50 * 100 / 255};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(multiplied[c], expected[c], 2) << "channel " << c;

    // The button is not configured again after the undo, so its title has to follow the property
    // back by itself, and without opening the picker.
    image->undoManager()->undo();
    EXPECT_EQ(top->blending(), 1);
    EXPECT_EQ(button->text(), "Normal");
    EXPECT_FALSE(button->popoverController()->isVisible());
}

TEST_F(MVOptionListTest, PressingThePopUpAgainClosesItsPickerAndWritesNothing) {
    addToRoot({painted("Only", CGRectMake(0, 0, 16, 16), Color::colorWithRed(1, 0, 0, 1))});
    const auto only = layer("Only");
    const auto blending = only->effects()->fillEffect()->properties()->propertyForKey("blending");
    blending->setDataObj(blendings());
    auto* button = new MVPopUpButton(&window);
    button->setGeometry(20, 20, 160, 30);
    // Binds the button straight to the property, so it needs no property name and no binding view
    // here.
    button->configureFromProperty(blending);
    button->show();
    int writes = 0;
    // Added once the layer and the button are set up, so value changes made during setup are not
    // counted.
    NotificationCenter::defaultCenter()->addObserver(this, KivProperty::ValueChangedNotification, nullptr,
                                                     [&](const Notification&) { ++writes; });
    click(button, middle(button));
    ASSERT_TRUE(button->popoverController() && button->popoverController()->isVisible());
    click(button, middle(button));
    EXPECT_FALSE(button->popoverController()->isVisible());
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(only->blending(), 1);
    // The observer's lambda refers to the local counter, so it must not stay registered once the
    // test returns.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(MVOptionListTest, ALongTitleIsCutAtTheTailAndTheArrowStaysInside) {
    auto* button = new MVPopUpButton(&window);
    button->setGeometry(20, 20, 60, 30);
    button->updateTitleWithString("Linear Dodge - Add");
    EXPECT_TRUE(button->displayedTitle().endsWith(QChar(0x2026)));
    // QRect::right() is the last column inside the rectangle, so in a button 60 wide the arrow may
    // reach column 59.
    EXPECT_LE(button->arrowRect().right(), button->width() - 1);
}

TEST_F(MVOptionListTest, PickerCapsEachSectionAtItsMaximumAndSpacesSections) {
    const auto group = blendings()->currentGroup();
    ASSERT_EQ(group->sections(), 6);
    MVBasicPresetController picker(&window);
    picker.setPresetContainer(blendings());
    // The first section has a taller header than the ones after it, 10 against 5.
    EXPECT_EQ(picker.heightForHeaderInSection(0), 10);
    EXPECT_EQ(picker.heightForHeaderInSection(1), 5);
    EXPECT_EQ(picker.heightForFooterInSection(3), 5);

    // The 27 modes in one section.
    for (qsizetype i = group->count() - 1; i >= 0; --i)
        if (KivPresetGroup::isSeparator(*group->itemAtIndex(i))) group->deleteItemAtIndex(i);
    ASSERT_EQ(group->count(), 27);
    picker.setPresetContainer(blendings());
    // A cap of 10 leaves rows 0 to 9, so row 9 is the last one shown. A cap of 0 further down
    // means no limit and brings back all 27.
    picker.setMaximumValue(10);
    ASSERT_EQ(picker.numberOfSections(), 1);
    EXPECT_EQ(picker.numberOfRowsInSection(0), 10);
    EXPECT_EQ(picker.presetItemAtIndexPath(0, 9)->name(), "Color Dodge");
    // With a single section there is nothing to space apart, so the header shrinks to almost
    // nothing.
    EXPECT_LT(picker.heightForHeaderInSection(0), 0.01);
    picker.setMaximumValue(0);
    EXPECT_EQ(picker.numberOfRowsInSection(0), 27);
}

TEST_F(MVOptionListTest, ADisabledOptionIsDimmedAndCannotBeChosen) {
    const auto group = blendings()->currentGroup();
    // Done before the picker gets the container, so its rows are built with the option already
    // disabled.
    group->itemByUniqId(4)->setEnabled(false);
    auto* picker = new MVBasicPresetController(&window);
    PickerLog log;
    picker->setDelegate(&log);
    picker->setPresetContainer(blendings());
    picker->setSelectedPresetItem(group->itemByUniqId(1));
    picker->setGeometry(0, 0, 210, 480);
    picker->show();
    MVTableViewCell* multiply = rowNamed(*picker, "Multiply");
    ASSERT_TRUE(multiply);
    EXPECT_FALSE(multiply->enabled());
    click(multiply, middle(multiply));
    EXPECT_TRUE(log.chosen.isEmpty());
    EXPECT_EQ(picker->selectedPresetItem()->uniqId(), 1);

    // An enabled one, also the checked one again, is reported each time.
    MVTableViewCell* normal = rowNamed(*picker, "Normal");
    click(normal, middle(normal));
    click(normal, middle(normal));
    EXPECT_EQ(log.chosen, QStringList({"Normal", "Normal"}));
    EXPECT_EQ(normal->accessoryType(), MVTableViewCell::Accessory::Checkmark);
}

TEST_F(MVOptionListTest, TheCheckedOptionIsScrolledToTheMiddleOnTheNextTurn) {
    auto* picker = new MVBasicPresetController(&window);
    picker->setPresetContainer(blendings());
    picker->setGeometry(0, 0, 210, 200);
    picker->show();
    const auto luminosity = blendings()->currentGroup()->itemByUniqId(27);
    picker->setSelectedPresetItem(luminosity);
    QScrollBar* bar = picker->scrollArea()->verticalScrollBar();
    // Selecting an item checks it at once but leaves the scrolling for the main queue, so the bar
    // has not moved until the queue is drained.
    EXPECT_EQ(bar->value(), 0);
    MainQueue::shared().drain();
    MVTableViewCell* row = rowNamed(*picker, "Luminosity");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->accessoryType(), MVTableViewCell::Accessory::Checkmark);
    // At the end of the table the bar stops at its maximum; otherwise the row's middle is the viewport's.
    const int wanted = std::min(bar->maximum(), row->geometry().center().y() - picker->scrollArea()->viewport()->height() / 2);
    // Without this check a bar that never moved would also pass when the wanted position is 0.
    EXPECT_GT(wanted, 0);
    EXPECT_EQ(bar->value(), wanted);
    // A value with no option checks nothing.
    picker->setSelectedPresetItem(nullptr);
    EXPECT_EQ(row->accessoryType(), MVTableViewCell::Accessory::None);
}

// Fixture with one units property whose value is a position in the units list: 0 px, 1 in, 2 cm, 3
// mm, 4 pt. The widgets hold the property itself, while the tests read and write it through the
// "units" key of properties.
class MVUnitsTest : public OptionListTest {
protected:
    void SetUp() override {
        OptionListTest::SetUp();
        unit = KivProperty::property();
        unit->setMinimumValue(0);
        unit->setMaximumValue(4);
        unit->setConversionFactor(1);
        unit->setIncrementStep(1);
        unit->setDataObj(KivPresetManager::sharedInstance()->unitsContainer());
        properties->addProperty(unit, "units");
    }
    std::shared_ptr<KivProperties> properties = KivProperties::properties();
    std::shared_ptr<KivProperty> unit;
};

TEST_F(MVUnitsTest, TheUnitsSheetMarksTheCurrentUnitAndChoosingMillimetresStoresThree) {
    properties->setInteger(2, "units");
    auto* button = new MVUnitsButton(&window);
    button->setGeometry(0, 0, 18, 18);
    button->show();
    button->configureFromProperty(unit);
    EXPECT_EQ(button->unitLabel()->text(), "cm");
    click(button);
    QMenu* sheet = button->sheet();
    ASSERT_TRUE(sheet);
    QStringList entries;
    // Separators are left out of the comparison. The check mark is part of the entry's text, so
    // the current unit is the one that carries the prefix.
    for (QAction* action : sheet->actions())
        if (!action->isSeparator()) entries << action->text();
    EXPECT_EQ(entries, QStringList({"Cancel", "px", "in", MVUnitsButton::CheckMarkPrefix + "cm", "mm", "pt"}));

    // The current unit again keeps it.
    for (QAction* action : sheet->actions())
        if (action->text().endsWith("cm")) action->trigger();
    EXPECT_EQ(properties->integerForKey("units"), 2);
    EXPECT_EQ(button->unitLabel()->text(), "cm");

    // The sheet is asked for again after this click, as the pointer taken earlier belongs to the
    // first opening. "mm" is not the current unit, so its text has no prefix and can be compared
    // whole.
    click(button);
    for (QAction* action : button->sheet()->actions())
        if (action->text() == "mm") action->trigger();
    EXPECT_EQ(properties->integerForKey("units"), 3);
    EXPECT_EQ(button->unitLabel()->text(), "mm");
}

// Counts what the units strip tells the pad.
class PadLog : public QObject, public MVUnitsPresetViewDelegate {
public:
    void viewDidDisappear() override { ++disappeared; }
    int disappeared = 0;
};

TEST_F(MVUnitsTest, TheUnitsStripTellsThePadOnlyWhenTheListGoesWithoutAChoice) {
    auto* navigation = new MVNavigationController(&window);
    navigation->setGeometry(0, 0, 300, 400);
    auto* strip = new MVUnitsPresetView;
    navigation->pushViewController(strip, false);
    navigation->show();
    PadLog pad;
    strip->setDelegate(&pad);
    strip->configureFromProperty(unit);
    // With false the label shows the unit passed in, here 1 for "in". With true, below, the
    // property's 4 wins over the passed 1: the label reads "pt" and the stored value stays as it
    // was.
    strip->resetDetailLabel(1, false);
    EXPECT_EQ(strip->detailButton()->text(), "in");
    properties->setInteger(4, "units");
    strip->resetDetailLabel(1, true);
    EXPECT_EQ(properties->integerForKey("units"), 4);
    EXPECT_EQ(strip->detailButton()->text(), "pt");

    // Back without a choice.
    strip->selectionAction(navigation);
    // The strip is the first controller on the stack and the pushed option list the second, so
    // popping once returns to the strip.
    ASSERT_EQ(navigation->viewControllerCount(), 2);
    navigation->popViewControllerAnimated(true);
    EXPECT_EQ(pad.disappeared, 1);

    // A choice: stored, shown, the list popped, the pad told nothing.
    strip->selectionAction(navigation);
    auto* picker = dynamic_cast<MVBasicPresetController*>(navigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->heightForRowAtIndexPath(0, 0), MVUnitsPresetView::PickerRowHeight);
    // The units form one section, so row 3 is also the value stored, "mm".
    picker->didSelectRowAtIndexPath(0, 3);
    EXPECT_EQ(properties->integerForKey("units"), 3);
    EXPECT_EQ(strip->unit(), 3);
    EXPECT_EQ(strip->detailButton()->text(), "mm");
    EXPECT_EQ(navigation->viewControllerCount(), 1);
    // Still the 1 counted for going back earlier: the list also left the stack this time, but
    // after a choice.
    EXPECT_EQ(pad.disappeared, 1);
}

}  // namespace
