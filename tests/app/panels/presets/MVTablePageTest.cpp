// A page of bound cells over a real layer, used with the mouse as a user
// would: the slider, the switch, the segmented control and the option row
// with its pushed list. The window is kept as "TablePageOnALayer.window.png"
// beside the test's log.
#include "OptionListFixtures.h"

#include "app/controls/MVNavigationController.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSliderTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/controls/MVTableViewController.h"
#include "app/panels/presets/MVBasicPresetCell.h"
#include "app/panels/presets/MVBasicPresetController.h"
#include "engine/properties/KivActiveImage.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

namespace {

class MVTablePageTest : public optionlistfixtures::OptionListTest {
protected:
    void SetUp() override {
        OptionListTest::SetUp();
        KivActiveImage::setSource([this]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    }
    void TearDown() override {
        KivActiveImage::reset();
        OptionListTest::TearDown();
    }
};

TEST_F(MVTablePageTest, APageOfBoundCellsOnALayerIsUsedWithTheMouse) {
    addToRoot({painted("Paint", CGRectMake(0, 0, 16, 16), Color::colorWithRed(0.2, 0.4, 0.8, 1))});
    const auto paint = layer("Paint");
    const auto fill = paint->effects()->fillEffect()->properties();
    fill->propertyForKey("blending")->setDataObj(KivPresetManager::sharedInstance()->layerBlendingsContainer());

    auto* navigation = new MVNavigationController(&window);
    navigation->setGeometry(0, 0, 420, 400);
    auto* page = new MVTableViewController;
    navigation->pushViewController(page, false);
    const int layerSection = page->addSection("Layer");
    auto* opacity = new MVSliderTableViewCell("Opacity");
    opacity->setPropertyName("opacity");
    auto* visible = new MVSwitchTableViewCell("Visible");
    visible->setPropertyName("enabled");
    auto* masking = new MVSegmentWideTableViewCell("Masking");
    masking->setPropertyName("masking");
    const int blendingSection = page->addSection("Blending");
    auto* blendMode = new MVBasicPresetCell("Blend Mode");
    blendMode->setPropertyName("blending");
    page->addRow(layerSection, opacity);
    page->addRow(layerSection, visible);
    page->addRow(layerSection, masking);
    page->addRow(blendingSection, blendMode);
    navigation->show();
    page->reloadData();
    paint->properties()->configureTableViewController(*page);
    // The fill effect has an "opacity" of its own: only the blend mode row is bound to it.
    fill->configureControl(*blendMode);
    EXPECT_EQ(blendMode->detailLabel()->text(), "Normal");
    EXPECT_EQ(page->heightForRowAtIndexPath(layerSection, 0), 60);

    // The slider pressed at a quarter of its track.
    MVSlider* slider = opacity->slider();
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 4, slider->height() / 2));
    MediaClock::advance(0.5);
    EXPECT_LT(paint->properties()->floatForKey("opacity"), 0.5f);
    EXPECT_GT(paint->properties()->floatForKey("opacity"), 0.05f);

    // The switch turned off and on again.
    click(visible->switchControl(), middle(visible->switchControl()));
    EXPECT_FALSE(paint->properties()->boolForKey("enabled"));
    click(visible->switchControl(), middle(visible->switchControl()));
    EXPECT_TRUE(paint->properties()->boolForKey("enabled"));

    // The second segment (its buttons are shown on the loop's next turn, as a layout shows new children).
    QCoreApplication::processEvents();
    QToolButton* segment = masking->segment()->segmentButton(1);
    ASSERT_TRUE(segment);
    const int maskingBefore = paint->properties()->integerForKey("masking");
    click(segment, middle(segment));
    EXPECT_NE(paint->properties()->integerForKey("masking"), maskingBefore);

    // The blend mode row pushes its list; "Screen" is written and the list goes.
    click(blendMode, middle(blendMode));
    auto* picker = dynamic_cast<MVBasicPresetController*>(navigation->topViewController());
    ASSERT_TRUE(picker);
    MainQueue::shared().drain();
    MVTableViewCell* screen = nullptr;
    for (int section = 0; section < picker->numberOfSections() && !screen; ++section)
        for (int row = 0; row < picker->numberOfRowsInSection(section); ++row)
            if (picker->presetItemAtIndexPath(section, row)->name() == "Screen")
                screen = picker->tableCellForRowAtIndexPath(section, row);
    ASSERT_TRUE(screen);
    click(screen, middle(screen));
    EXPECT_EQ(paint->blending(), 9);
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(blendMode->detailLabel()->text(), "Screen");

    // Disabled, the row opens nothing.
    blendMode->setEnabled(false);
    click(blendMode, middle(blendMode));
    EXPECT_EQ(navigation->topViewController(), page);
    blendMode->setEnabled(true);

    const QString kept = QStringLiteral("TablePageOnALayer.window.png");
    QFile::remove(kept);
    EXPECT_TRUE(window.grab().save(kept));
}

}  // namespace
