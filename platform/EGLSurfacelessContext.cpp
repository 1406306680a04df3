/*
 * Sets up an OpenGL ES 2 context that needs no window or surface, and makes it current or releases
 * it. Creation goes from the client extensions through display, API and configuration to the
 * context; a step that fails leaves context_ null and its reason in the description. A per-thread
 * pointer remembers which context was made current, so repeated makeCurrent calls skip EGL. The
 * code that makes, releases or destroys a context has to keep that pointer in step.
 */
#include "platform/EGLSurfacelessContext.h"

#include "platform/GLES.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace {
// Matches whole names in a space-separated list, since one extension name can begin another.
// Looking for "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image", the hit at 0 is followed by
// '_' and passed over, and the one at 19 ends the list and counts. A null list, which EGL returns
// when the query fails, holds nothing.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    }
    return false;
}
// The context this class last made current on this thread. The engine is the only
// user of EGL's current context on its thread, so asking EGL each time (the GL
// helpers make the context current before every call) is not needed.
thread_local const void* currentOnThisThread = nullptr;

}  // namespace

std::shared_ptr<EGLSurfacelessContext> EGLSurfacelessContext::create() {
    std::shared_ptr<EGLSurfacelessContext> result(new EGLSurfacelessContext);
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        result->description_ = QStringLiteral("EGL: the surfaceless platform is not available");
        return result;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        result->description_ = QStringLiteral("EGL: eglGetPlatformDisplayEXT is missing");
        return result;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        result->description_ = QStringLiteral("EGL: cannot initialise the surfaceless display (0x%1)")
                                   .arg(eglGetError(), 0, 16);
        return result;
    }
    result->display_ = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        result->description_ = QStringLiteral("EGL: OpenGL ES is not available");
        return result;
    }
    EGLConfig config = EGL_NO_CONFIG_KHR;
    // With the extension a context can be made without a configuration, and config stays
    // EGL_NO_CONFIG_KHR. Otherwise one is chosen with a surface type of 0, because the default
    // asks for window support, which a surfaceless display need not offer.
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
            result->description_ = QStringLiteral("EGL: no OpenGL ES 2 configuration");
            return result;
        }
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        result->description_ = QStringLiteral("EGL: cannot create an OpenGL ES 2 context (0x%1)")
                                   .arg(eglGetError(), 0, 16);
        return result;
    }
    // Set before makeCurrent, which refuses a null context; glGetString below in turn needs a
    // current context.
    result->context_ = context;
    result->makeCurrent();
    result->description_ = QStringLiteral("EGL %1.%2 surfaceless: %3, %4")
                               .arg(major)
                               .arg(minor)
                               .arg(QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VERSION))),
                                    QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    return result;
}

EGLSurfacelessContext::~EGLSurfacelessContext() {
    if (display_) {
        if (context_) {
            if (eglGetCurrentContext() == context_) {
                eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            // A later context could get the same address and be taken for current if the pointer
            // were left behind.
            if (currentOnThisThread == context_) currentOnThisThread = nullptr;
            eglDestroyContext(display_, context_);
        }
        // The display stays initialised: EGL displays are shared per process.
    }
}

bool EGLSurfacelessContext::makeCurrent() {
    if (!context_) return false;
    // The quick path trusts the remembered pointer; the slower one asks EGL, and the pointer is
    // set only after EGL has the context current.
    if (currentOnThisThread == context_) return true;
    if (eglGetCurrentContext() != context_ &&
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
        return false;
    }
    currentOnThisThread = context_;
    return true;
}

void EGLSurfacelessContext::doneCurrent() {
    if (currentOnThisThread == context_) currentOnThisThread = nullptr;
    if (display_ && eglGetCurrentContext() == context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}
