// The render filters' panels through their real widgets: their values, and the
// colour swatches that open a colour dialog whose colour reaches the filter at
// once and whose Cancel puts the old one back.
#include "app/panels/dock/MVBigDockFilterController.h"

#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivRenderFilter.h"
#include "tests/app/panels/dock/FilterPanelTest.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

// One row per filter. The test types 20 into the spin box named by keys[0], so keys must not be
// empty and that box must have a default other than 20. Each name in colours is read as the first
// colour unless it is exactly "color2".
struct RenderPanelCase {
    const char* filterClass;
    const char* title;
    std::vector<const char*> keys;
    std::vector<const char*> switches;
    std::vector<const char*> colours;
};

class MVRenderFilterPanelsTest : public FilterPanelTest {};

TEST_F(MVRenderFilterPanelsTest, ValuesAndColoursReachTheFilterAndResetGivesTheDefaults) {
    const std::vector<RenderPanelCase> cases = {
        {"KivStripesFilter", "Stripes", {"thickness", "spacing", "angle", "stripeOpacity"}, {}, {"color"}},
        {"KivCheckerboardFilter", "Checkerboard", {"size", "checkerboardOpacity", "checkerboardOpacity2"}, {"invert"},
         {"color", "color2"}},
        {"KivVignetteFilter", "Vignette", {"radius", "hardness", "vignetteOpacity", "centerX", "centerY"},
         {"proportional"}, {"color"}},
    };
    // Opaque red as the engine holds it, the value that Qt::red set in the dialog must arrive as.
    const Color red = Color::colorWithRed(1, 0, 0, 1);
    for (const RenderPanelCase& c : cases) {
        SCOPED_TRACE(c.filterClass);
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QString::fromUtf8(c.filterClass), true));
        const auto filter = std::dynamic_pointer_cast<KivRenderFilter>(KivFilterEdit::shared().activeFilterable());
        ASSERT_TRUE(filter);
        // Built after startFilter, one per pass, so each panel lays out its rows for the filter
        // just started.
        MVBigDockFilterController panel;
        panel.show();
        EXPECT_EQ(panel.titleLabel()->text(), QString::fromUtf8(c.title));
        for (const char* key : c.keys) EXPECT_TRUE(panel.spinBox(QString::fromUtf8(key))) << key;
        for (const char* key : c.switches) EXPECT_TRUE(panel.checkBox(QString::fromUtf8(key))) << key;
        // Moves the first value off its default, so that the check after Reset has something to
        // see.
        type(panel.spinBox(QString::fromUtf8(c.keys[0])), "20");
        for (const char* key : c.colours) {
            QToolButton* swatch = panel.colourButton(QString::fromUtf8(key));
            ASSERT_TRUE(swatch) << key;
            // Compared as a std::string, since == on two const char* would compare addresses and
            // not the text.
            const bool second = std::string(key) == "color2";
            // Asks the filter again on each call, so the same helper gives the colour before,
            // during and after the dialog.
            const auto current = [&] { return second ? filter->color2() : filter->color(); };
            const Color before = current();
            // A colour picked shows at once; Cancel puts the one before back.
            QTest::mouseClick(swatch, Qt::LeftButton);
            ASSERT_TRUE(panel.colourDialog());
            panel.colourDialog()->setCurrentColor(Qt::red);
            EXPECT_EQ(current(), red);
            panel.colourDialog()->reject();
            EXPECT_EQ(current(), before);
            // Picked and accepted, it stays.
            QTest::mouseClick(swatch, Qt::LeftButton);
            // Cancel ended the first dialog, so the second click has to open one again. By now the
            // filter is back at its old colour, so red is once more a real change.
            ASSERT_TRUE(panel.colourDialog());
            panel.colourDialog()->setCurrentColor(Qt::red);
            panel.colourDialog()->accept();
            EXPECT_EQ(current(), red);
        }
        QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
        // The loop left each of the row's colours red, so black here, and white below, can only
        // come from Reset.
        EXPECT_EQ(filter->color(), Color::blackColor());
        if (c.colours.size() > 1) {
            EXPECT_EQ(filter->color2(), Color::whiteColor());
        }
        // The table holds no default values, so this only shows that the typed 20 is gone.
        EXPECT_NE(panel.spinBox(QString::fromUtf8(c.keys[0]))->value(), 20);
        QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
        // Runs what is waiting on the main queue, so that the check below and the next pass's
        // startFilter see the run after that work is done.
        MainQueue::shared().drain();
        EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    }
}

}  // namespace
