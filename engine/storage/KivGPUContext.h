#pragma once

#include "platform/CGSize.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

class GLPlatformContext;
class KivGPUProgram;

// The engine's one OpenGL ES 2 context and the keeper of its bind state. Every
// GL user reaches it through sharedContext() (or the class functions below),
// calls useContext() before issuing GL commands and binds through it, so that
// texture, filter, framebuffer, viewport and program changes already in place
// are skipped. It also caches shader programs by their source texts.
//
// The GL context itself comes from GLPlatformContext::shared(): EGL with no
// surface when headless, a context sharing objects with the canvas view in the
// program. Main thread only.
//
// GL object names are plain integers here so that this header stays free of GL
// headers; "absent" is all bits set (AbsentName).
class KivGPUContext {
public:
    static constexpr std::uint32_t AbsentName = 0xFFFFFFFFu;
    // Texture units 0 ..< CachedTextureUnits are cached; others are always set.
    static constexpr std::int32_t CachedTextureUnits = 1000;

    // The single instance, created on first use.
    static std::shared_ptr<KivGPUContext> sharedContext();
    // Forgets the single instance (its programs are deleted); for tests. The next
    // sharedContext() starts with empty caches on GLPlatformContext::shared().
    static void resetSharedContext();

    // Makes the engine's context current.
    static void useContext();
    // GL_MAX_TEXTURE_SIZE, read once.
    static int maxTextureSize();
    static int minTextureSize() { return 64; }
    // Whether the context lists the extension (the list is read once).
    static bool deviceSupportsOpenGLESExtension(const QString& name);
    // Whether fragment shaders can read the framebuffer (GL_EXT_shader_framebuffer_fetch); asked once.
    static bool deviceSupportsFramebufferReads();
    // Whether the driver rasterises on the CPU (Mesa's llvmpipe or softpipe): a
    // texture read back is then a copy in memory, cheaper than any draw; asked once.
    static bool rendersOnTheCPU();
    // The size, scaled down to fit maxTextureSize on its longer side when it does not fit.
    static CGSize sizeThatFitsWithinATextureForSize(CGSize size);
    // Makes the program current (through the shared instance).
    static void setActiveShaderProgram(const std::shared_ptr<KivGPUProgram>& program);

    KivGPUContext();
    ~KivGPUContext();
    KivGPUContext(const KivGPUContext&) = delete;
    KivGPUContext& operator=(const KivGPUContext&) = delete;

    // The platform context, created (with the fixed state set) on first access.
    // Null when creation failed; GL calls then have no effect.
    std::shared_ptr<GLPlatformContext> context();
    // Creates the platform context and sets the fixed state: no dithering,
    // stencil, depth or blending; pack alignment 4; framebuffer 0 bound.
    void createContext();
    void useAsCurrentContext();

    // Makes the program current unless it already is.
    void setContextShaderProgram(const std::shared_ptr<KivGPUProgram>& program);
    const std::shared_ptr<KivGPUProgram>& currentShaderProgram() const { return currentShaderProgram_; }

    // Binds `texture` (a GL texture name, AbsentName for none) to `unit`
    // (GL_TEXTURE0 + i) and sets its filters and wrap mode. When the unit already
    // holds the texture and the texture already has these filters and wrap mode,
    // only the unit is made active. Filters and wrap are remembered per texture
    // object, since that is where GL keeps them.
    void bindTexture(std::uint32_t texture, std::uint32_t inUnit, std::int32_t withFilter, std::int32_t withClamp);
    void bindTexture(std::uint32_t texture, std::uint32_t inUnit, std::int32_t minFilter, std::int32_t magFilter,
                     std::int32_t withClamp);
    // Forgets every bound texture and every remembered texture setting; call it
    // when deleting a texture (GL reuses names).
    void unbindTexture();
    // Forgets what is remembered of one texture's filters and wrap mode; call it
    // after setting them with GL directly.
    void invalidateTextureParameters(std::uint32_t texture);

    // Binds the framebuffer and sets the viewport to (0, 0, size) unless both are
    // in place. The absent name binds framebuffer 0, so nothing draws into a
    // framebuffer bound earlier. The texture argument is not used.
    void bindFramebuffer(std::uint32_t framebuffer, CGSize withSize, std::uint32_t withTexture);
    // Binds framebuffer 0 with an empty viewport.
    void unbindFramebuffer();
    void bindBuffer(std::uint32_t buffer);
    // Forgets the bound buffer object and unbinds GL_ARRAY_BUFFER.
    void unbindBuffer();

    // The cached program for the pair of texts; created (compiled, attached, not
    // linked) on first request. The caller links it when it is not initialized.
    std::shared_ptr<KivGPUProgram> programForVertexShader(const QString& vertexShader, const QString& fragmentShader);

    // Draws issued by the graph's operations (counted where they draw), so that
    // tests can tell which work reached the renderer.
    void countDraw() { ++draws_; }
    std::uint64_t draws() const { return draws_; }

private:
    struct TextureParameters {
        std::int32_t minFilter;
        std::int32_t magFilter;
        std::int32_t wrap;
        friend bool operator==(const TextureParameters&, const TextureParameters&) = default;
    };

    const QStringList& extensions();

    using ProgramKey = std::pair<QString, QString>;
    QHash<ProgramKey, std::shared_ptr<KivGPUProgram>> shaderProgramCache_;
    std::array<std::uint32_t, CachedTextureUnits> bindTexturesCache_;
    std::unordered_map<std::uint32_t, TextureParameters> textureParametersCache_;
    std::uint32_t bindFramebufferCached_ = AbsentName;
    CGSize bindFramebufferSizeCached_ = CGSizeZero;
    std::uint32_t bindBufferCached_ = 0;
    std::shared_ptr<KivGPUProgram> currentShaderProgram_;
    std::shared_ptr<GLPlatformContext> context_;
    bool contextCreated_ = false;
    std::optional<int> maxTextureSize_;
    std::optional<QStringList> extensions_;
    std::optional<bool> framebufferReads_;
    std::optional<bool> rendersOnTheCPU_;
    std::uint64_t draws_ = 0;
};
