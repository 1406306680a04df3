/*
 * Creates the engine's GL context on first need and filters redundant state changes through caches
 * of what was last bound. The class functions go through one shared instance, whose answers about
 * the device are asked of GL once and then remembered. Binding calls compare with the caches,
 * issue GL commands only on a difference and record the new state. The caches hold only while GL
 * state is changed through this class; the unbind and invalidate calls make it forget what may no
 * longer be true.
 */
#include "engine/storage/KivGPUContext.h"

#include "engine/storage/KivGPUProgram.h"
#include "platform/GLES.h"
#include "platform/GLPlatformContext.h"

#include <QtDebug>

#include <algorithm>

namespace {
std::shared_ptr<KivGPUContext>& sharedInstance() {
    static std::shared_ptr<KivGPUContext> instance;
    return instance;
}
}  // namespace

std::shared_ptr<KivGPUContext> KivGPUContext::sharedContext() {
    auto& instance = sharedInstance();
    if (!instance) instance = std::make_shared<KivGPUContext>();
    return instance;
}

// Drops only this reference: a caller that still holds the instance keeps it and its programs
// alive.
void KivGPUContext::resetSharedContext() { sharedInstance().reset(); }

void KivGPUContext::useContext() { sharedContext()->useAsCurrentContext(); }

int KivGPUContext::maxTextureSize() {
    // Asked for every node of every tile made: a known answer is read without a counted reference.
    if (const auto& instance = sharedInstance(); instance && instance->maxTextureSize_)
        return *instance->maxTextureSize_;
    // The slow path runs until an answer is stored. The context must be current before the query,
    // since GL answers for the current context.
    auto shared = sharedContext();
    if (!shared->maxTextureSize_) {
        shared->useAsCurrentContext();
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        shared->maxTextureSize_ = size;
    }
    return *shared->maxTextureSize_;
}

const QStringList& KivGPUContext::extensions() {
    if (!extensions_) {
        useAsCurrentContext();
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // GL returns null when it cannot answer, which becomes an empty list, so every extension
        // then counts as unsupported.
        extensions_ = text ? QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
    }
    return *extensions_;
}

bool KivGPUContext::deviceSupportsOpenGLESExtension(const QString& name) {
    // Compares whole list entries, so a name that is merely the beginning of a longer extension
    // name does not match.
    return sharedContext()->extensions().contains(name);
}

bool KivGPUContext::deviceSupportsFramebufferReads() {
    if (const auto& instance = sharedInstance(); instance && instance->framebufferReads_)
        return *instance->framebufferReads_;
    auto shared = sharedContext();
    if (!shared->framebufferReads_) {
        shared->framebufferReads_ = shared->extensions().contains(QStringLiteral("GL_EXT_shader_framebuffer_fetch"));
    }
    return *shared->framebufferReads_;
}

bool KivGPUContext::rendersOnTheCPU() {
    // Asked for every tile made: a known answer is read without a counted reference.
    if (const auto& instance = sharedInstance(); instance && instance->rendersOnTheCPU_)
        return *instance->rendersOnTheCPU_;
    auto shared = sharedContext();
    if (!shared->rendersOnTheCPU_) {
        shared->useAsCurrentContext();
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const QString renderer = text ? QString::fromLatin1(text) : QString();
        shared->rendersOnTheCPU_ = renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) ||
                                   renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive);
    }
    return *shared->rendersOnTheCPU_;
}

// Keeps the proportions: with a limit of 4096, 8192 × 2048 becomes 4096 × 1024. A longer side
// exactly at the limit takes the scaling path too, but with a factor of one.
CGSize KivGPUContext::sizeThatFitsWithinATextureForSize(CGSize size) {
    const double limit = maxTextureSize();
    if (size.width < limit && size.height < limit) return size;
    if (size.width > size.height) return CGSizeMake(limit, size.height * limit / size.width);
    return CGSizeMake(size.width * limit / size.height, limit);
}

void KivGPUContext::setActiveShaderProgram(const std::shared_ptr<KivGPUProgram>& program) {
    sharedContext()->setContextShaderProgram(program);
}

// The array has no initial values of its own. Absent means nothing is known to be bound, so the
// first real texture on each unit is sent to GL.
KivGPUContext::KivGPUContext() { bindTexturesCache_.fill(AbsentName); }

KivGPUContext::~KivGPUContext() {
    // The programs delete their GL objects, which needs the context current.
    if (context_ && context_->isValid()) context_->makeCurrent();
    // A program also held elsewhere survives this and is deleted by its last holder.
    currentShaderProgram_.reset();
    shaderProgramCache_.clear();
}

std::shared_ptr<GLPlatformContext> KivGPUContext::context() {
    if (!contextCreated_) createContext();
    return context_;
}

void KivGPUContext::createContext() {
    // Set before anything can fail, so that a failed creation is not tried, and its warning not
    // logged, again on each use.
    contextCreated_ = true;
    auto platform = GLPlatformContext::shared();
    if (!platform || !platform->isValid()) {
        qWarning().noquote() << "The engine has no OpenGL ES context:"
                             << (platform ? platform->description() : QStringLiteral("no provider"));
        return;
    }
    context_ = platform;
    if (!context_->makeCurrent()) {
        qWarning().noquote() << "The engine's OpenGL ES context cannot be made current:" << context_->description();
        return;
    }
    glDisable(GL_DITHER);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Each row read back starts at a multiple of 4 bytes: five one-byte pixels take up 8 bytes,
    // not 5.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The framebuffer cache starts at "absent", which stands for framebuffer 0.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void KivGPUContext::useAsCurrentContext() {
    if (!contextCreated_) createContext();
    if (context_) context_->makeCurrent();
}

void KivGPUContext::setContextShaderProgram(const std::shared_ptr<KivGPUProgram>& program) {
    // Compares objects, not sources. A glUseProgram() or KivGPUProgram::use() called directly goes
    // unnoticed here, and asking for the remembered program would then do nothing.
    if (program == currentShaderProgram_) return;
    useAsCurrentContext();
    // The shared reference keeps the program alive for as long as it is the current one.
    currentShaderProgram_ = program;
    if (program) {
        program->use();
    } else {
        glUseProgram(0);
    }
}

void KivGPUContext::bindTexture(std::uint32_t texture, std::uint32_t unit, std::int32_t filter, std::int32_t clamp) {
    bindTexture(texture, unit, filter, filter, clamp);
}

void KivGPUContext::bindTexture(std::uint32_t texture, std::uint32_t unit, std::int32_t minFilter,
                                std::int32_t magFilter, std::int32_t clamp) {
    useAsCurrentContext();
    // Signed 64-bit arithmetic makes a unit below GL_TEXTURE0 negative instead of wrapping round;
    // GL_TEXTURE0 + 3 gives index 3.
    const std::int64_t index = std::int64_t(unit) - GL_TEXTURE0;
    const bool cachedUnit = index >= 0 && index < CachedTextureUnits;
    if (texture == AbsentName) {
        // Binding the absent name would create a texture object of that name.
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (cachedUnit) bindTexturesCache_[std::size_t(index)] = AbsentName;
        return;
    }
    const TextureParameters wanted{minFilter, magFilter, clamp};
    // Both the unit and the texture's settings must match. If texture 7 sits in units 0 and 1 and
    // gets a new filter through unit 1, unit 0 still holds it, but asking there for the old filter
    // must set it again.
    if (cachedUnit && bindTexturesCache_[std::size_t(index)] == texture) {
        const auto known = textureParametersCache_.find(texture);
        if (known != textureParametersCache_.end() && known->second == wanted) {
            // Needed even when nothing is rebound, because later texture commands act on the
            // active unit.
            glActiveTexture(unit);
            return;
        }
    }
    // The order matters: the bind goes to the active unit, and the parameters go to the texture
    // bound there.
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(clamp));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(clamp));
    if (cachedUnit) bindTexturesCache_[std::size_t(index)] = texture;
    textureParametersCache_[texture] = wanted;
}

// Issues no GL command: textures stay bound in GL, and the next bindTexture() for any unit sends
// everything again.
void KivGPUContext::unbindTexture() {
    bindTexturesCache_.fill(AbsentName);
    textureParametersCache_.clear();
}

void KivGPUContext::invalidateTextureParameters(std::uint32_t texture) { textureParametersCache_.erase(texture); }

void KivGPUContext::bindFramebuffer(std::uint32_t framebuffer, CGSize size, std::uint32_t /*texture*/) {
    useAsCurrentContext();
    // The size counts as well, since the same framebuffer with another size needs a new viewport.
    if (framebuffer == bindFramebufferCached_ && size == bindFramebufferSizeCached_) return;
    // The absent name would silently create an empty framebuffer; draw nowhere instead.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer == AbsentName ? 0 : framebuffer);
    // The casts drop fractions, so a width of 100.7 gives a viewport 100 wide.
    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    // The name is stored as it was asked for, so absent and 0 stay distinct here although both
    // bind framebuffer 0.
    bindFramebufferCached_ = framebuffer;
    bindFramebufferSizeCached_ = size;
}

void KivGPUContext::unbindFramebuffer() {
    useAsCurrentContext();
    bindFramebufferCached_ = AbsentName;
    // Matches the empty viewport set below, so asking next for the absent framebuffer with zero
    // size is rightly skipped.
    bindFramebufferSizeCached_ = CGSizeZero;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 0, 0);
}

void KivGPUContext::bindBuffer(std::uint32_t buffer) {
    // The cache starts at 0, which is GL's own initial binding. A skipped call does not make the
    // context current either.
    if (buffer == bindBufferCached_) return;
    useAsCurrentContext();
    glBindBuffer(GL_ARRAY_BUFFER, buffer == AbsentName ? 0 : buffer);
    bindBufferCached_ = buffer;
}

void KivGPUContext::unbindBuffer() {
    useAsCurrentContext();
    // Absent rather than 0, so the next bindBuffer() with any real name, or with 0, reaches GL.
    bindBufferCached_ = AbsentName;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

std::shared_ptr<KivGPUProgram> KivGPUContext::programForVertexShader(const QString& vertexShader,
                                                                    const QString& fragmentShader) {
    // Keyed by the pair itself: a joined text could make two pairs collide.
    const ProgramKey key{vertexShader, fragmentShader};
    auto found = shaderProgramCache_.constFind(key);
    if (found != shaderProgramCache_.constEnd()) return found.value();
    useAsCurrentContext();
    auto program = KivGPUProgram::initWithVertexShaderString(vertexShader, fragmentShader);
    // Stored whether or not its shaders compiled: the same pair gives the same program back, and
    // the failure shows when the caller links it. The cache keeps programs for the life of this
    // object.
    shaderProgramCache_.insert(key, program);
    return program;
}
