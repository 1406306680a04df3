// The blur filters' panels through their real widgets: each shows its values,
// a value typed reaches the filter, and Reset gives the defaults back.
#include "app/panels/dock/MVBigDockFilterController.h"

#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivRadialBlurFilter.h"
#include "engine/adjustments/KivZoomBlurFilter.h"
#include "engine/properties/KivProperties.h"
#include "tests/app/panels/dock/FilterPanelTest.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

// Runs the blur filters' panels from tables: each pass starts a filter on the shared
// KivFilterEdit, builds a panel for it, types into its spin boxes and cancels before the next
// pass. The first test stays with what the widgets show, comparing the values after Reset with
// those read when the panel opened. The other two compare typed text with the value the filter
// holds, which can be in another unit, such as radians for degrees. A filter has to be started
// before its panel is built, since the panel takes its title and rows from it.
struct Typed {
    const char* key;
    const char* text;
    double shown;  // what the spin box then holds
};

// One pass of the panel test. Each key in typed must also be in keys, because the null check on
// the spin boxes runs over keys alone. The reverse is not needed: Motion Blur lists radius but
// types just the angle.
struct PanelCase {
    const char* filterClass;
    const char* title;
    std::vector<const char*> keys;  // the spin boxes, in order
    std::vector<Typed> typed;
};

class MVBlurFilterPanelsTest : public FilterPanelTest {};

TEST_F(MVBlurFilterPanelsTest, EachBlurPanelShowsTypesAndResetsItsValues) {
    const std::vector<PanelCase> cases = {
        {"KivBoxBlurFilter", "Box Blur", {"radius"}, {{"radius", "7", 7}}},
        {"KivSurfaceBlurFilter", "Surface Blur", {"radius", "threshold"}, {{"radius", "4", 4}, {"threshold", "3", 3}}},
        {"KivMotionBlurFilter", "Motion Blur", {"radius", "angle"}, {{"angle", "-45", -45}}},
        {"KivRadialBlurFilter", "Radial Blur", {"angle", "centerX", "centerY"},
         {{"angle", "30", 30}, {"centerX", "35", 35}, {"centerY", "7", 7}}},
        {"KivZoomBlurFilter", "Zoom Blur", {"radius", "centerX", "centerY"}, {{"centerX", "-30", -30}}},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.filterClass);
        // A failed ASSERT ends the whole test, so the cases after it do not run; the trace above
        // names the filter at fault.
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QString::fromUtf8(c.filterClass), true));
        ASSERT_TRUE(KivFilterEdit::shared().activeFilterable()->preview()) << "shown live";
        MVBigDockFilterController panel;
        panel.show();
        EXPECT_EQ(panel.titleLabel()->text(), QString::fromUtf8(c.title));
        ASSERT_TRUE(panel.edgeModeComboBox());
        EXPECT_EQ(panel.edgeModeComboBox()->currentText(), QStringLiteral("Clamp"));
        // Defaults are read from the boxes, not written in the table, so they are already in shown
        // units and rounded as the box rounds them. They are stored in the order of keys, which
        // the check after Reset relies on.
        std::vector<double> defaults;
        for (const char* key : c.keys) {
            ASSERT_TRUE(panel.spinBox(QString::fromUtf8(key))) << key;
            defaults.push_back(panel.spinBox(QString::fromUtf8(key))->value());
        }
        for (const Typed& t : c.typed) {
            QDoubleSpinBox* box = panel.spinBox(QString::fromUtf8(t.key));
            type(box, t.text);
            EXPECT_NEAR(box->value(), t.shown, 1e-9) << t.key;
        }
        // The edge mode is set as well, so that Reset has a choice to restore beside the numbers.
        panel.edgeModeComboBox()->setCurrentIndex(3);
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        if (std::string(c.filterClass) == "KivRadialBlurFilter") {
            // The panel as shown, kept beside the test's log.
            EXPECT_TRUE(panel.grab().save(QStringLiteral("DockRadialBlurPanel.png")));
        }

        QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_NEAR(panel.spinBox(QString::fromUtf8(c.keys[i]))->value(), defaults[i], 1e-9) << c.keys[i];
        EXPECT_EQ(panel.edgeModeComboBox()->currentText(), QStringLiteral("Clamp"));
        QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
        // Lets queued work finish while this pass's panel still exists and before the next pass
        // starts another filter on the same edit.
        MainQueue::shared().drain();
        EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    }
}

// The values typed into the panel are the filter's: degrees become radians.
TEST_F(MVBlurFilterPanelsTest, RadialPanelValuesReachTheFilter) {
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivRadialBlurFilter"), true));
    const auto radial = std::dynamic_pointer_cast<KivRadialBlurFilter>(KivFilterEdit::shared().activeFilterable());
    ASSERT_TRUE(radial);
    MVBigDockFilterController panel;
    panel.show();
    // The centre opens in the middle of the image, and centerX is not typed below, so the later
    // check on the centre also shows that typing one coordinate leaves the other alone.
    EXPECT_DOUBLE_EQ(panel.spinBox(QStringLiteral("centerX"))->value(), kWidth / 2.0);
    type(panel.spinBox(QStringLiteral("angle")), "30");
    type(panel.spinBox(QStringLiteral("centerY")), "29");
    // 30 degrees is 30 / 57.29578, about 0.5236 radians.
    EXPECT_NEAR(radial->angle(), 30 / 57.29578, 1e-6);
    EXPECT_TRUE(CGPointEqualToPoint(radial->center(), CGPointMake(kWidth / 2.0, 29)));
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
}

}  // namespace

namespace {

// One number row: what the spin box should offer, and one text with the value it should become.
// The limits are in shown units while stored is in the filter's own, so 150 with the " %" mark is
// stored as 1.5.
struct RowCase {
    const char* filterClass;
    const char* key;
    double minimum, maximum;  // as shown
    int decimals;
    const char* suffix;
    const char* text;
    float stored;  // the filter's value after the text is typed
};

// Each number row is one of the filter's values as its unit shows it: the
// range, decimals and unit mark; what is typed is the filter's value.
TEST_F(MVBlurFilterPanelsTest, RowsAreTheFiltersValuesInTheirUnits) {
    // One row for each kind of conversion: pixels pass through unchanged, per cent is divided by
    // 100, degrees become radians (90 gives 1.5707964). The vignette row has the image's width as
    // its upper limit, so it follows kWidth.
    const std::vector<RowCase> cases = {
        {"KivGaussianBlurFilter", "radius", 0.1, 500, 1, " px", "12", 12},
        {"KivUnsharpMaskFilter", "amount", 1, 500, 0, " %", "150", 1.5f},
        {"KivTwirlFilter", "angle", -720, 720, 0, "°", "90", 1.5707964f},
        {"KivVignetteFilter", "centerX", 0, kWidth, 1, " px", "13", 13},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.filterClass);
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QString::fromUtf8(c.filterClass), true));
        MVBigDockFilterController panel;
        panel.show();
        QDoubleSpinBox* box = panel.spinBox(QString::fromUtf8(c.key));
        ASSERT_TRUE(box);
        EXPECT_NEAR(box->minimum(), c.minimum, 1e-3);
        EXPECT_NEAR(box->maximum(), c.maximum, 1e-3);
        EXPECT_EQ(box->decimals(), c.decimals);
        EXPECT_EQ(box->suffix(), QString::fromUtf8(c.suffix));
        type(box, c.text);
        // Read after typing and through the generic properties, so one lookup by key serves all
        // the filter classes in the table.
        const auto values = KivFilterEdit::shared().activeFilterable()->properties();
        EXPECT_NEAR(values->floatForKey(QString::fromUtf8(c.key)), c.stored, 1e-5);
        QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
        MainQueue::shared().drain();
    }
}

}  // namespace
