#include "app/mainview/MVApplication.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The engine and the canvas share GL objects, and the engine's shaders are
    // OpenGL ES 2 shaders.
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    return MVApplication::run(application);
}
