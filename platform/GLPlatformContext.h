#pragma once

#include <QString>

#include <functional>
#include <memory>

// The platform side of the engine's one GL context: something that can make an
// OpenGL ES 2 context current on the main thread. Headless runs (tests, tools)
// use EGL with no surface at all; the program installs a provider whose context
// shares its objects with the canvas view's, so the canvas shows engine
// textures without reading them back.
class GLPlatformContext {
public:
    using Provider = std::function<std::shared_ptr<GLPlatformContext>()>;

    virtual ~GLPlatformContext() = default;

    virtual bool makeCurrent() = 0;
    virtual void doneCurrent() = 0;
    virtual bool isValid() const = 0;
    // A line naming the API, version and renderer, or why creation failed.
    virtual QString description() const = 0;

    // The engine's context, created on first use by the installed provider
    // (EGL surfaceless by default). Main thread only.
    static std::shared_ptr<GLPlatformContext> shared();
    // Replaces the provider; the next shared() creates a new context. Passing an
    // empty provider restores the default.
    static void setProvider(Provider provider);
    // Forgets the shared context; for tests.
    static void resetShared();
};
