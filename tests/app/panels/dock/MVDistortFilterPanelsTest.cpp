// The distortion filters' panels through their real widgets: each shows its
// values, a value typed reaches the filter, and Reset gives the defaults back.
#include "app/panels/dock/MVBigDockFilterController.h"

#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivPatternizeFilter.h"
#include "engine/adjustments/KivPolarCoordinatesFilter.h"
#include "engine/adjustments/KivTwirlFilter.h"
#include "tests/app/panels/dock/FilterPanelTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace {

// Checks the distortion filters' panels, whose rows include check boxes and choices beside the
// numbers. A table test takes one filter per pass through start, build, change, Reset and Cancel,
// and compares the widgets with the values they had at opening. The tests after it keep a typed
// pointer to the running filter and check that widget changes arrive there in the filter's own
// units. All of them share the one KivFilterEdit, so a pass must cancel and drain before the next
// filter starts.
struct Typed {
    const char* key;
    const char* text;
    double shown;  // what the spin box then holds
};

// One pass of the table test. Any of the lists may be empty, as for Polar Coordinates, which has
// no numbers and a single choice. Keys in typed must also be in keys, since only those boxes are
// checked for null. The edge mode title is kept per filter because Offset opens with "Repeat
// (Seamless)" where the others open with "Clamp".
struct PanelCase {
    const char* filterClass;
    const char* title;
    std::vector<const char*> keys;  // the spin boxes
    std::vector<const char*> switches;
    std::vector<const char*> choices;
    const char* edgeMode;  // the default's title
    std::vector<Typed> typed;
};

class MVDistortFilterPanelsTest : public FilterPanelTest {};

TEST_F(MVDistortFilterPanelsTest, EachDistortionPanelShowsTypesAndResetsItsValues) {
    const std::vector<PanelCase> cases = {
        {"KivTwirlFilter", "Twirl", {"angle", "scale", "centerX", "centerY"}, {"proportional"}, {}, "Clamp",
         {{"angle", "-90", -90}, {"scale", "150", 150}, {"centerX", "35", 35}, {"centerY", "29", 29}}},
        {"KivPinchFilter", "Pinch", {"amount", "scale", "centerX", "centerY"}, {"proportional"}, {}, "Clamp",
         {{"amount", "-100", -100}, {"scale", "10", 10}}},
        {"KivCircleWavesFilter", "Circle Waves", {"angle", "count", "scale", "centerX", "centerY"}, {"proportional"}, {},
         "Clamp", {{"angle", "-45", -45}, {"count", "3", 3}}},
        {"KivPixelizeFilter", "Pixelize", {"size", "ratio"}, {}, {}, "Clamp", {{"size", "8", 8}, {"ratio", "-50", -50}}},
        {"KivDiffuseFilter", "Diffuse", {"amount"}, {}, {}, "Clamp", {{"amount", "25", 25}}},
        {"KivPolarCoordinatesFilter", "Polar Coordinates", {}, {}, {"coordinateChange"}, "Clamp", {}},
        {"KivOffsetFilter", "Offset", {"offsetX", "offsetY"}, {}, {}, "Repeat (Seamless)",
         {{"offsetX", "-40", -40}, {"offsetY", "12", 12}}},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.filterClass);
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QString::fromUtf8(c.filterClass), true));
        ASSERT_TRUE(KivFilterEdit::shared().activeFilterable()->preview()) << "shown live";
        // Built after startFilter, and new for every pass, so no row or value is carried over from
        // the filter before.
        MVBigDockFilterController panel;
        panel.show();
        EXPECT_EQ(panel.titleLabel()->text(), QString::fromUtf8(c.title));
        ASSERT_TRUE(panel.edgeModeComboBox());
        EXPECT_EQ(panel.edgeModeComboBox()->currentText(), QString::fromUtf8(c.edgeMode));
        // Opening values are collected per kind of widget, in the order of the case's lists, and
        // matched by index again after Reset.
        std::vector<double> defaults;
        for (const char* key : c.keys) {
            ASSERT_TRUE(panel.spinBox(QString::fromUtf8(key))) << key;
            defaults.push_back(panel.spinBox(QString::fromUtf8(key))->value());
        }
        std::vector<bool> switchDefaults;
        for (const char* key : c.switches) {
            ASSERT_TRUE(panel.checkBox(QString::fromUtf8(key))) << key;
            switchDefaults.push_back(panel.checkBox(QString::fromUtf8(key))->isChecked());
            // A click flips the box whatever its default, so Reset has something to undo without
            // the table naming the state.
            panel.checkBox(QString::fromUtf8(key))->click();
        }
        std::vector<int> choiceDefaults;
        for (const char* key : c.choices) {
            ASSERT_TRUE(panel.comboBox(QString::fromUtf8(key))) << key;
            choiceDefaults.push_back(panel.comboBox(QString::fromUtf8(key))->currentIndex());
            // Picks the other entry of a two-entry choice: 0 becomes 1 and 1 becomes 0. A choice
            // with more entries could open at 2, and 1 - 2 = -1 would clear the selection instead.
            panel.comboBox(QString::fromUtf8(key))->setCurrentIndex(1 - choiceDefaults.back());
        }
        for (const Typed& t : c.typed) {
            QDoubleSpinBox* box = panel.spinBox(QString::fromUtf8(t.key));
            type(box, t.text);
            // Checks the box after Return, so a value that was clamped or rounded away shows up
            // here; -45 and the other negative entries need a range that reaches below zero.
            EXPECT_NEAR(box->value(), t.shown, 1e-9) << t.key;
        }
        // Set after the numbers, so Reset has to restore all the kinds of row in one go.
        panel.edgeModeComboBox()->setCurrentIndex(0);
        if (std::string(c.filterClass) == "KivTwirlFilter") {
            // The panel as shown, kept beside the test's log.
            EXPECT_TRUE(panel.grab().save(QStringLiteral("DockTwirlPanel.png")));
        }

        QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
        // The loops over keys, switches and choices simply do nothing for an empty list, so one
        // body fits all the panels.
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_NEAR(panel.spinBox(QString::fromUtf8(c.keys[i]))->value(), defaults[i], 1e-9) << c.keys[i];
        for (std::size_t i = 0; i < c.switches.size(); ++i)
            EXPECT_EQ(panel.checkBox(QString::fromUtf8(c.switches[i]))->isChecked(), switchDefaults[i]);
        for (std::size_t i = 0; i < c.choices.size(); ++i)
            EXPECT_EQ(panel.comboBox(QString::fromUtf8(c.choices[i]))->currentIndex(), choiceDefaults[i]);
        EXPECT_EQ(panel.edgeModeComboBox()->currentText(), QString::fromUtf8(c.edgeMode));
        QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
        // Queued work is finished while the panel is still alive; the check below then makes sure
        // the next pass starts with no filter running.
        MainQueue::shared().drain();
        EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    }
}

// The polar panel's mode reaches the filter.
TEST_F(MVDistortFilterPanelsTest, PolarModeReachesTheFilter) {
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivPolarCoordinatesFilter"), true));
    // The cast gives null if the edit started a filter of another class, which the ASSERT catches
    // before the mode is read.
    const auto polar = std::dynamic_pointer_cast<KivPolarCoordinatesFilter>(KivFilterEdit::shared().activeFilterable());
    ASSERT_TRUE(polar);
    MVBigDockFilterController panel;
    panel.show();
    QComboBox* mode = panel.comboBox(QStringLiteral("coordinateChange"));
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Rectangular To Polar"));
    // The filter's modes count from 1 and the entries from 0, so entry 1 has to arrive as mode 2.
    // Passing the bare index through would give 1 and fail.
    mode->setCurrentIndex(1);
    EXPECT_EQ(polar->coordinateChange(), 2);
    EXPECT_TRUE(panel.grab().save(QStringLiteral("DockPolarCoordinatesPanel.png")));
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
}

// The twirl's values typed into the panel are the filter's: degrees become
// radians, per cent a fraction, the check box the proportion.
TEST_F(MVDistortFilterPanelsTest, TwirlPanelValuesReachTheFilter) {
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivTwirlFilter"), true));
    const auto twirl = std::dynamic_pointer_cast<KivTwirlFilter>(KivFilterEdit::shared().activeFilterable());
    ASSERT_TRUE(twirl);
    MVBigDockFilterController panel;
    panel.show();
    // The opening state is pinned first: the angle is shown in degrees, and the check box must
    // start checked for the click below to turn it off.
    EXPECT_DOUBLE_EQ(panel.spinBox(QStringLiteral("angle"))->value(), 180);
    EXPECT_TRUE(panel.checkBox(QStringLiteral("proportional"))->isChecked());
    type(panel.spinBox(QStringLiteral("angle")), "45");
    type(panel.spinBox(QStringLiteral("scale")), "50");
    type(panel.spinBox(QStringLiteral("centerY")), "29");
    panel.checkBox(QStringLiteral("proportional"))->click();
    // 45 degrees is 45 / 57.29578, about 0.7854 radians. The small tolerance covers the rounded
    // conversion factor.
    EXPECT_NEAR(twirl->angle(), 45 / 57.29578, 1e-6);
    // 50 per cent is 0.5, which binary floating point holds exactly, so no tolerance is needed.
    EXPECT_DOUBLE_EQ(twirl->scale(), 0.5);
    EXPECT_FALSE(twirl->proportional());
    // Just centerY was typed, so x must still be the middle of the image; both coordinates are
    // compared exactly.
    EXPECT_TRUE(CGPointEqualToPoint(twirl->center(), CGPointMake(kWidth / 2.0, 29)));
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
}

}  // namespace

// Patternize's panel: its source rectangle in pixels starting from the layer,
// spacings and offset in per cent, the alignment as a
// check box; Reset gives the opening's values back.
TEST_F(MVDistortFilterPanelsTest, PatternizePanelValuesReachTheFilter) {
    // Patternize has a test of its own because its panel has no edge mode row, which the table
    // test asserts for each of its cases.
    ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QStringLiteral("KivPatternizeFilter"), true));
    const auto filter = std::dynamic_pointer_cast<KivPatternizeFilter>(KivFilterEdit::shared().activeFilterable());
    ASSERT_TRUE(filter);
    MVBigDockFilterController panel;
    panel.show();
    EXPECT_EQ(panel.titleLabel()->text(), QStringLiteral("Patternize"));
    EXPECT_FALSE(panel.edgeModeComboBox());
    // The expected values come from the filter's own default rectangle, so the test does not
    // depend on how that rectangle is derived from the layer.
    EXPECT_DOUBLE_EQ(panel.spinBox(QStringLiteral("sourceOriginX"))->value(), filter->defaultSourceRect().origin.x);
    EXPECT_DOUBLE_EQ(panel.spinBox(QStringLiteral("sourceSizeHeight"))->value(), filter->defaultSourceRect().size.height);
    EXPECT_TRUE(panel.checkBox(QStringLiteral("topLeftAlign"))->isChecked());
    // The width is typed alone, so Reset has a changed rectangle to put back. It is in pixels and
    // arrives as 24, while the three values after it are per cent and arrive divided by 100.
    type(panel.spinBox(QStringLiteral("sourceSizeWidth")), "24");
    type(panel.spinBox(QStringLiteral("spacingX")), "100");
    type(panel.spinBox(QStringLiteral("spacingY")), "-40");
    type(panel.spinBox(QStringLiteral("lineOffset")), "25");
    panel.checkBox(QStringLiteral("topLeftAlign"))->click();
    EXPECT_EQ(filter->sourceSizeWidth(), 24);
    EXPECT_EQ(filter->spacingX(), 1);
    // -40 per cent is -0.4, which has no exact binary form, so it is compared as float; 1 and 0.25
    // are exact and compared directly.
    EXPECT_FLOAT_EQ(float(filter->spacingY()), -0.4f);
    EXPECT_EQ(filter->lineOffset(), 0.25);
    EXPECT_FALSE(filter->topLeftAlign());
    EXPECT_TRUE(panel.grab().save(QStringLiteral("DockPatternizePanel.png")));
    QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
    // The rectangle is put together from the filter's four separate values, which shows that Reset
    // reached the filter and not just the boxes.
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(filter->sourceOriginX(), filter->sourceOriginY(), filter->sourceSizeWidth(),
                                             filter->sourceSizeHeight()),
                                  filter->defaultSourceRect()));
    EXPECT_EQ(filter->spacingX(), 0);
    EXPECT_TRUE(filter->topLeftAlign());
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
}
