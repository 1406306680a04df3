#pragma once

#include "platform/GLPlatformContext.h"

#include <memory>

// An OpenGL ES context on EGL's surfaceless platform: no window, no display
// server. All drawing goes into framebuffer objects.
class EGLSurfacelessContext : public GLPlatformContext {
public:
    // Never null; check isValid() (description() then says what failed).
    static std::shared_ptr<EGLSurfacelessContext> create();
    ~EGLSurfacelessContext() override;

    bool makeCurrent() override;
    void doneCurrent() override;
    bool isValid() const override { return context_ != nullptr; }
    QString description() const override { return description_; }

private:
    EGLSurfacelessContext() = default;

    void* display_ = nullptr;
    void* context_ = nullptr;
    QString description_;
};
