// The notice a slow start shows on the window, on a clock the test moves.
#include "app/mainview/MVStartNotice.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Drives a start notice through a start by moving the clock it reads: silent at first, then naming
// each step, then gone after finish. The clock lambda refers to now, which is declared before the
// notice and so outlives it.
TEST(MVStartNotice, SaysTheStepUnderWayOnceTheStartHasTakenLongerThanASecondUntilFinished) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    double now = 50.0;
    MVStartNotice notice(&window, [&now] { return now; });

    now += 0.9;
    notice.preparing(QStringLiteral("Preparing the window..."));
    EXPECT_FALSE(notice.isShown());  // a quick start says nothing

    // The clock is at 51.1, which is 1.1 seconds after the notice was made but only 0.2 after the
    // last call, so the delay counts from construction.
    now += 0.2;
    notice.preparing(QStringLiteral("Preparing the brushes and tools..."));
    ASSERT_TRUE(notice.isShown());
    EXPECT_EQ(notice.text(), QStringLiteral("Preparing the brushes and tools..."));
    auto* label = window.findChild<QLabel*>(QStringLiteral("startNotice"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(window.rect().contains(label->geometry()));
    EXPECT_LT(label->geometry().top(), window.height() / 4);
    EXPECT_NEAR(label->geometry().center().x(), window.rect().center().x(), 2);

    now += 5;
    notice.preparing(QStringLiteral("Opening a new picture..."));
    EXPECT_EQ(label->text(), QStringLiteral("Opening a new picture..."));

    notice.finish();
    EXPECT_FALSE(notice.isShown());
    EXPECT_TRUE(notice.text().isEmpty());
}

}  // namespace
