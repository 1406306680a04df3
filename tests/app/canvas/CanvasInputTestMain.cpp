/*
 * Runs the tests inside a Qt application with this thread as the main queue's and Qt's shared
 * contexts as the GL provider, then drops the engine's context and the provider while the
 * application still exists.
 */
#include "engine/storage/KivGPUContext.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    GLPlatformContext::setProvider([] { return QtSharedGLContext::create(); });
    const int status = RUN_ALL_TESTS();
    KivGPUContext::resetSharedContext();
    GLPlatformContext::setProvider({});
    return status;
}
