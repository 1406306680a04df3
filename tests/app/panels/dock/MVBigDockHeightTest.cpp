// How tall the dock gets for a panel: the half-screen limit, the ceilings and
// the whole-point total of the panel's rows.
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/panels/dock/MVBigDockTableViewController.h"

#include <gtest/gtest.h>

namespace {

TEST(MVBigDockHeightTest, TheDockTakesThePanelAndItsBarWithinHalfTheScreenAndTheCeiling) {
    const struct {
        const char* name;
        double content;
        QSizeF screen;
        bool overHalfAllowed;
        bool smallScreen;
        double expected;
    } cases[] = {
        // 500 + 44 = 544, half of 1024 is 512, the ceiling 488.
        {"tablet", 500, QSizeF(1024, 768), false, false, 488},
        // Half of 667 is 333.5; the small-screen ceiling 304 is lower.
        {"small screen", 400, QSizeF(667, 375), false, true, 304},
        {"short panel", 100, QSizeF(1024, 768), false, false, 144},
        {"half of a small area", 300, QSizeF(300, 250), false, false, 150},
        {"may take more than half", 300, QSizeF(300, 250), true, false, 344},
        {"area not laid out", 300, QSizeF(150, 100), false, false, 344},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MVBigDockRootController::dockHeight(c.content, c.screen, c.overHalfAllowed, c.smallScreen),
                         c.expected)
            << c.name;
}

TEST(MVBigDockHeightTest, ContentHeightRoundsHeadersAndFootersAndTruncatesTheTotal) {
    using Section = MVBigDockTableViewController::Section;
    // 11 + 0 + 44.6 = 55.6, truncated to 55.
    EXPECT_DOUBLE_EQ(MVBigDockTableViewController::expectedContentHeight({Section{10.5, 0.4, {44.6}}}), 55);
    EXPECT_DOUBLE_EQ(MVBigDockTableViewController::expectedContentHeight({}), 0);
    // Truncated after every row: 44.6 twice gives 88, not 89.
    EXPECT_DOUBLE_EQ(MVBigDockTableViewController::expectedContentHeight({Section{0, 0, {44.6, 44.6}},
                                                                          Section{2.5, 0, {}}}),
                     91);
}

}  // namespace
