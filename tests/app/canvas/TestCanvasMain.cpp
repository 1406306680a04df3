// The main of the canvas tests: a widget application on the window system
// (Xvfb), whose GL contexts share objects with the engine's, and the main
// queue detached so that tests run its turns themselves.
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// The window system's GL driver is unloaded when the application closes its
// display, and with it the only references to what the driver keeps for the
// life of the process (its shader compiler's tables), which the leak checker
// would then report. Keeping every loaded driver module in memory keeps those
// references.
void keepGLDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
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
