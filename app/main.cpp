#include "app/shell/MainWindow.h"
#include "engine/storage/KivGPUContext.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The engine and the canvas share GL objects, and the engine's shaders are
    // OpenGL ES 2 shaders.
    QtSharedGLContext::prepareApplication();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvessan"));
    QApplication::setOrganizationName(QStringLiteral("Morvessan"));

    MainQueue::shared().setMainThread();
    MainQueue::shared().attachToEventLoop(&application);
    GLPlatformContext::setProvider([] { return QtSharedGLContext::create(); });

    int status = 0;
    {
        MainWindow window;
        window.show();
        status = application.exec();
    }
    // The engine's programs and context go before the application that owns the share group.
    KivGPUContext::resetSharedContext();
    MainQueue::shared().reset();
    return status;
}
