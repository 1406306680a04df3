#pragma once

#include "platform/Color.h"

#include <QOpenGLWidget>

// The canvas: an OpenGL ES view whose context shares its objects with the
// engine's context, so engine textures can be shown directly.
class CanvasView : public QOpenGLWidget {
public:
    explicit CanvasView(QWidget* parent = nullptr);

    // The colour around and behind the document.
    static Color backgroundColor();

protected:
    void initializeGL() override;
    void paintGL() override;
};
