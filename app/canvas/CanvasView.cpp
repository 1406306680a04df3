#include "app/canvas/CanvasView.h"

#include "engine/storage/KivGPUContext.h"
#include "platform/GLES.h"

CanvasView::CanvasView(QWidget* parent) : QOpenGLWidget(parent) {}

Color CanvasView::backgroundColor() { return Color::colorWithWhite(0.2, 1.0); }

void CanvasView::initializeGL() {
    // The engine's context joins the canvas's share group before anything is
    // drawn, so engine textures can be shown here directly.
    KivGPUContext::sharedContext()->createContext();
    makeCurrent();
}

void CanvasView::paintGL() {
    const Color background = backgroundColor();
    glClearColor(static_cast<GLfloat>(background.red()), static_cast<GLfloat>(background.green()),
                 static_cast<GLfloat>(background.blue()), static_cast<GLfloat>(background.alpha()));
    glClear(GL_COLOR_BUFFER_BIT);
}
