// The player's tests need a widget application on a real (virtual) screen;
// the calling thread is the main thread and the main queue stays detached.
#include "platform/MainQueue.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    return RUN_ALL_TESTS();
}
