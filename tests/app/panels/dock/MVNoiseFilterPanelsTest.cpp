// The noise filters' panels through their real widgets: the values shown,
// typed and clicked reach the filter, and Reset gives the defaults back.
#include "app/panels/dock/MVBigDockFilterController.h"

#include "engine/adjustments/KivAddNoiseFilter.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "tests/app/panels/dock/FilterPanelTest.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

class MVNoiseFilterPanelsTest : public FilterPanelTest {};

// "Amount" in per cent and the "Color" switch, without an edge mode.
TEST_F(MVNoiseFilterPanelsTest, AddNoisePanelValuesReachTheFilter) {
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivAddNoiseFilter"), true));
    const auto noise = std::dynamic_pointer_cast<KivAddNoiseFilter>(KivFilterEdit::shared().activeFilterable());
    ASSERT_TRUE(noise);
    ASSERT_TRUE(noise->preview()) << "shown live";
    MVBigDockFilterController panel;
    panel.show();
    EXPECT_EQ(panel.titleLabel()->text(), QStringLiteral("Add Noise"));
    EXPECT_FALSE(panel.edgeModeComboBox());
    QDoubleSpinBox* amount = panel.spinBox(QStringLiteral("amount"));
    QCheckBox* color = panel.checkBox(QStringLiteral("color"));
    ASSERT_TRUE(amount);
    ASSERT_TRUE(color);
    EXPECT_DOUBLE_EQ(amount->value(), 20);
    EXPECT_FALSE(color->isChecked());
    type(amount, "150");
    color->click();
    EXPECT_DOUBLE_EQ(noise->amount(), 1.5);
    EXPECT_TRUE(noise->color());
    EXPECT_TRUE(panel.grab().save(QStringLiteral("DockAddNoisePanel.png")));
    QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(amount->value(), 20);
    EXPECT_FALSE(color->isChecked());
    EXPECT_FLOAT_EQ(float(noise->amount()), 0.2f);
    EXPECT_FALSE(noise->color());
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
}

}  // namespace
