#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class Error;

// One OpenGL ES 2 shader program (GLSL ES 1.00): a vertex and a fragment shader
// compiled from source texts, linked with fixed attribute locations, and a map
// from uniform names to locations. It remembers the last value sent to each
// uniform location, so setting a uniform to the value it already has costs no
// GL call. Programs are shared through KivGPUContext::programForVertexShader;
// all use is on the main thread with the engine's context current.
class KivGPUProgram {
public:
    // Error domain of link failures; the description carries the driver's messages.
    static const QString ErrorDomain;  // "KivGPUProgramErrorDomain"
    enum ErrorCode : qint64 { CompileFailed = 1, LinkFailed = 2 };

    // Creates the program object, compiles both shaders and attaches them (also
    // when a compile failed: the failure is reported by link()). Needs the
    // engine's context current.
    static std::shared_ptr<KivGPUProgram> initWithVertexShaderString(const QString& vertexShaderString,
                                                                      const QString& fragmentShaderString);
    ~KivGPUProgram();
    KivGPUProgram(const KivGPUProgram&) = delete;
    KivGPUProgram& operator=(const KivGPUProgram&) = delete;

    // Compiles `string` as a shader of `type` into *shader. False when there is no
    // text or the driver rejects it (its message is kept in the shader's log).
    bool compileShader(std::uint32_t* shader, std::uint32_t type, const QString& string);

    // Gives the name the next free attribute location (0, 1, 2 ... in the order
    // first added); effective at the next link. A repeated name changes nothing.
    void addAttribute(const QString& name);
    // The name's attribute location, or -1 when it was never added.
    qsizetype attributeIndex(const QString& name) const;

    // The linked program's location of a uniform; -1 when it does not use it.
    std::int32_t uniformIndex(const QString& name) const;
    // Registers the name with its location; setters by name use the registry.
    void updateUniformIndex(const QString& name);

    // Links the program. On success deletes the shader objects and marks it
    // initialized. On failure returns false, keeps it uninitialized (a later
    // caller may try again) and fills `error` with the driver's compile and link
    // messages; debug builds also log them.
    bool link(Error* error = nullptr);

    // glUseProgram. Only KivGPUContext::setContextShaderProgram calls it, so the
    // context always knows the current program.
    void use();

    // Uniform setters for the current program. A negative location, or a name
    // never registered or unused by the program, is ignored; a value equal to the
    // last one sent to the location issues no GL call.
    void setUniformInt(std::int32_t value, std::int32_t forUniformIndex);
    void setUniformFloat(float value, std::int32_t forUniformIndex);
    void setUniformFloat1(float value1, float float2, float float3, std::int32_t forUniformIndex);
    void setUniformInt(std::int32_t value, const QString& forUniformName);
    void setUniformFloat(float value, const QString& forUniformName);
    void setUniformFloat1(float value1, float float2, float float3, const QString& forUniformName);
    void setUniformFloat1(float value1, float float2, const QString& forUniformName);

    bool initialized() const { return initialized_; }
    void setInitialized(bool initialized) { initialized_ = initialized; }

    std::uint32_t program() const { return program_; }
    const QStringList& attributes() const { return attributes_; }
    const QString& vertexShaderString() const { return vertexShaderString_; }
    const QString& fragmentShaderString() const { return fragmentShaderString_; }

    // "VERTEX: <text> // FRAGMENT: <text>".
    QString description() const;
    // Diagnostics: the driver's messages of the last compile of each shader and
    // of the last link, and a validation of the program against the current state.
    const QString& vertexShaderLog() const { return vertexShaderLog_; }
    const QString& fragmentShaderLog() const { return fragmentShaderLog_; }
    QString programLog() const;
    bool validate();

    // Size of the per-location value caches; uniforms at higher locations are
    // sent every time.
    static constexpr std::int32_t CachedLocations = 1000;

private:
    KivGPUProgram() = default;
    std::int32_t registeredLocation(const QString& name) const;

    QStringList attributes_;
    QHash<QString, std::int32_t> uniforms_;
    std::uint32_t program_ = 0;
    std::uint32_t vertShader_ = 0;
    std::uint32_t fragShader_ = 0;
    QString fragmentShaderString_;
    QString vertexShaderString_;
    QString vertexShaderLog_;
    QString fragmentShaderLog_;
    bool vertexCompiled_ = false;
    bool fragmentCompiled_ = false;
    std::array<std::int32_t, CachedLocations> attributeIntCache_{};
    std::array<float, CachedLocations> attributeFloatCache_{};
    std::array<float, CachedLocations> attributeFloat3Cache1_{};
    std::array<float, CachedLocations> attributeFloat3Cache2_{};
    std::array<float, CachedLocations> attributeFloat3Cache3_{};
    bool initialized_ = false;
};
