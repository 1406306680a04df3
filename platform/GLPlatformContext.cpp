/*
 * Keeps one process-wide context that shared() makes on demand, from the installed provider or
 * else with EGL, and then hands out again until it is reset.
 */
#include "platform/GLPlatformContext.h"

#include "platform/EGLSurfacelessContext.h"

namespace {
struct SharedState {
    GLPlatformContext::Provider provider;
    std::shared_ptr<GLPlatformContext> context;
};

SharedState& state() {
    static SharedState s;
    return s;
}
}  // namespace

std::shared_ptr<GLPlatformContext> GLPlatformContext::shared() {
    SharedState& s = state();
    // A null result is not kept as an answer: the next call tries again.
    if (!s.context) {
        s.context = s.provider ? s.provider() : EGLSurfacelessContext::create();
    }
    return s.context;
}

void GLPlatformContext::setProvider(Provider provider) {
    SharedState& s = state();
    s.provider = std::move(provider);
    s.context.reset();
}

void GLPlatformContext::resetShared() { state().context.reset(); }
