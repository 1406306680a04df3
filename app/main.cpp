#include "app/shell/MainWindow.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/tools/KivInputEventAdapter.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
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
    MainTimer::attachToEventLoop(&application);
    KivInputEventAdapter::disableTabletEventCompression();
    GLPlatformContext::setProvider([] { return QtSharedGLContext::create(); });

    int status = 0;
    {
        MainWindow window;
        window.show();
        status = application.exec();
    }
    // The engine's programs and context go before the application that owns the share group.
    KivGPUContext::resetSharedContext();
    MainTimer::reset();
    MainQueue::shared().reset();
    return status;
}
