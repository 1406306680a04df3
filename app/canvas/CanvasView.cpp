#include "app/canvas/CanvasView.h"

#include "platform/GLES.h"

CanvasView::CanvasView(QWidget* parent) : QOpenGLWidget(parent) {}

Color CanvasView::backgroundColor() { return Color::colorWithWhite(0.2, 1.0); }

void CanvasView::initializeGL() {}

void CanvasView::paintGL() {
    const Color background = backgroundColor();
    glClearColor(static_cast<GLfloat>(background.red()), static_cast<GLfloat>(background.green()),
                 static_cast<GLfloat>(background.blue()), static_cast<GLfloat>(background.alpha()));
    glClear(GL_COLOR_BUFFER_BIT);
}
