#pragma once

#include "platform/GLPlatformContext.h"

#include <memory>

class QOpenGLContext;
class QOffscreenSurface;

// The engine's context inside the program: an OpenGL ES context that shares its
// objects with Qt's global share context, and so with the canvas view. Needs a
// QGuiApplication started with Qt::AA_ShareOpenGLContexts and an OpenGL ES
// default surface format.
class QtSharedGLContext : public GLPlatformContext {
public:
    // Makes every Qt context an OpenGL ES 2 context in one share group. Call
    // before the application object is made.
    static void prepareApplication();
    // Never null; check isValid().
    static std::shared_ptr<QtSharedGLContext> create();
    ~QtSharedGLContext() override;

    bool makeCurrent() override;
    void doneCurrent() override;
    bool isValid() const override;
    QString description() const override { return description_; }

private:
    QtSharedGLContext() = default;

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    QString description_;
};
