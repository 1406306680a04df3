#pragma once

// The body of the main of the tests that need the window system (Xvfb): a
// widget application whose GL contexts share objects with the engine's, and
// the main queue detached so that tests run its turns themselves.
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/QtSharedGLContext.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace testsupport {

inline int runWidgetTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The engine and the canvas share GL objects, and the engine's shaders are
    // OpenGL ES 2 shaders.
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    GLPlatformContext::setProvider([] { return QtSharedGLContext::create(); });
    const int status = RUN_ALL_TESTS();
    keepGLDriversLoaded();
    // Every GL object goes while the contexts and the window system are there.
    KivProcessingManager::resetSharedInstance();
    KivStorageManager::resetSharedInstance();
    KivGPUContext::resetSharedContext();
    GLPlatformContext::setProvider({});
    return status;
}

}  // namespace testsupport
