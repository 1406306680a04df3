// The main of the tree view's tests: a widget application on the window system (Xvfb).
#include "platform/MainQueue.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    return RUN_ALL_TESTS();
}
