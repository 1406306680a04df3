// The documents tests show alerts through the main view controller, which
// needs widgets: a widget application on the offscreen platform, the calling
// thread as main thread and the main queue detached.
#include "platform/MainQueue.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    return RUN_ALL_TESTS();
}
