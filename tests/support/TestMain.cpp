// The main of every test program: a GUI application on the offscreen platform
// (fonts, images and painting need one), the calling thread as main thread, and
// the main queue detached so that tests run its turns themselves.
#include "platform/MainQueue.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    return RUN_ALL_TESTS();
}
