// The row widgets of the table pages: the enabled state, the bound cells'
// forwarding to their controls, their layout and the busy indicator.
#include "ControlFixtures.h"

#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/controls/MVTableViewCell.h"
#include "app/controls/MVTableViewController.h"
#include "engine/document/KivLayer3.h"
#include "platform/MainQueue.h"
#include "tests/engine/document/DocumentFixtures.h"

#include <QGraphicsOpacityEffect>
#include <QProgressBar>

namespace {

using Accessory = MVTableViewCell::Accessory;

class MVTableViewCellTest : public controlfixtures::ControlsTest {};

double contentOpacity(const MVTableViewCell& cell) {
    const auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(cell.contentView()->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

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
        EXPECT_EQ(cell.accessoryType(), Accessory::None);
        EXPECT_FALSE(cell.userInteractionEnabled());
        EXPECT_FALSE(cell.contentView()->isEnabled());
        EXPECT_DOUBLE_EQ(contentOpacity(cell), 0.3);
        EXPECT_EQ(cell.accessoryTypeAfterEnabling(), c.accessory);

        cell.setEnabled(true);
        EXPECT_EQ(cell.accessoryType(), c.accessory);
        EXPECT_EQ(cell.userInteractionEnabled(), c.interaction);
        EXPECT_EQ(cell.contentView()->isEnabled(), c.interaction);
        EXPECT_DOUBLE_EQ(contentOpacity(cell), 1.0);
    }
}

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
    cell.showProgressIndicatorWithCompletion([&] { ++runs; });
    EXPECT_FALSE(cell.progressIndicator()->isHidden());
    EXPECT_EQ(runs, 0);
    MainQueue::shared().drain();
    EXPECT_EQ(runs, 1);
    cell.hideProgressIndicator();
    EXPECT_TRUE(cell.progressIndicator()->isHidden());
}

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

TEST_F(MVBoundCellsTest, TheBinderWalksThePageAndEachCellHandsItsControlTheKeyAndProperty) {
    const auto center = NotificationCenter::defaultCenter();
    layer->properties()->configureTableViewController(*page);
    EXPECT_EQ(slider->slider()->MVBoundControl::property(), layer->properties()->propertyForKey("opacity"));
    EXPECT_EQ(visible->switchControl()->MVBoundControl::property(), layer->properties()->propertyForKey("enabled"));
    EXPECT_EQ(masking->segment()->MVBoundControl::property(), layer->properties()->propertyForKey("masking"));
    EXPECT_EQ(slider->slider()->propertyName(), "opacity");
    // Binding again registers nothing more.
    const std::size_t bound = center->observerCount();
    layer->properties()->configureTableViewController(*page);
    EXPECT_EQ(center->observerCount(), bound);

    // A click on the switch: one write, one undo step.
    const std::size_t steps = image->undoManager()->undoCount();
    QTest::mouseClick(visible->switchControl(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(layer->properties()->boolForKey("enabled"));
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
}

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
