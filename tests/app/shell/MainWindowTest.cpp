#include "app/shell/MainWindow.h"

#include <gtest/gtest.h>

namespace {

// Closing the window asks the quit handler, which may quit at once (inside
// that close), later, or not at all (a document could not be saved).
TEST(MainWindowTest, AClosedWindowGoesOnlyWhenTheQuitHandlerQuits) {
    enum class Handler { None, QuitsAtOnce, QuitsLater };
    struct Case {
        Handler handler;
        bool closesAtOnce;
    };
    for (const Case c : {Case{Handler::None, true}, Case{Handler::QuitsAtOnce, true}, Case{Handler::QuitsLater, false}}) {
        SCOPED_TRACE(static_cast<int>(c.handler));
        MainWindow window;
        int asked = 0;
        if (c.handler != Handler::None) {
            window.setQuitHandler([&window, &asked, c] {
                ++asked;
                if (c.handler == Handler::QuitsAtOnce) window.quit();
            });
        }
        EXPECT_EQ(window.close(), c.closesAtOnce);
        EXPECT_EQ(asked, c.handler == Handler::None ? 0 : 1);
        if (c.closesAtOnce) continue;
        // The handler's save finished: the window goes without asking again.
        window.quit();
        EXPECT_TRUE(window.close());
        EXPECT_EQ(asked, 1);
    }
}

}  // namespace
