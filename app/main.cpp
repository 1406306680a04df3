#include "app/mainview/MVApplication.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>
#include <QIcon>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

namespace {

// While the application object connects to the display, Qt ends the process
// with abort() when it cannot (no display, a display not yet accepting
// connections, no platform plugin): a crash and a core dump for what is the
// desktop's state, not a fault of the program. Said plainly instead, with a
// failure status the session or the script that started us can read.
void reportStartFailure(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    if (type != QtFatalMsg) return;
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "morvessan: cannot start: no usable display (DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\").\n",
                 display.constData(), wayland.constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks of a few megabytes come and go at every frame the window shows:
    // the window's image copied for its upload, the GL driver's textures and
    // framebuffers. By default glibc maps each one afresh and unmaps it when
    // freed, and hands the heap's free top back from 128 KiB on, so such
    // blocks are new pages faulted in and zeroed again and again: a fifth of
    // a warm start's main-thread samples were the kernel's page faults. Served
    // from the heap, and up to 64 MiB of free top kept, they reuse pages
    // already faulted in, for a few megabytes more resident.
    (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The engine and the canvas share GL objects, and the engine's shaders are
    // OpenGL ES 2 shaders.
    QtSharedGLContext::prepareApplication();
    const QtMessageHandler previous = qInstallMessageHandler(reportStartFailure);
    QApplication application(argc, argv);
    // From here a fatal message is a fault of ours: let it abort as usual.
    qInstallMessageHandler(previous);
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
