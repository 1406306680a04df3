#include "app/mainview/MVApplication.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    // The engine and the canvas share GL objects, and the engine's shaders are
    // OpenGL ES 2 shaders.
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    // The desktop entry's name, so that a Wayland compositor matches the window
    // to the installed entry and its icon; the icon itself travels in the
    // program for window managers that take it from the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.morvessan.Morvessan"));
    QIcon icon;
    for (const int size : {16, 32, 48, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/org.morvessan.Morvessan-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
    return MVApplication::run(application);
}
