#include "app/shell/MainWindow.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>
#include <QSurfaceFormat>

int main(int argc, char** argv) {
    // The engine and the canvas share GL objects, and the engine's shaders are
    // OpenGL ES 2 shaders: every context is an ES context in one share group.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(2, 0);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvessan"));
    QApplication::setOrganizationName(QStringLiteral("Morvessan"));

    MainQueue::shared().setMainThread();
    MainQueue::shared().attachToEventLoop(&application);
    GLPlatformContext::setProvider([] { return QtSharedGLContext::create(); });

    MainWindow window;
    window.show();
    return application.exec();
}
