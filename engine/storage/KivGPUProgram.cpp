/*
 * Wraps one GL program from shader texts to uniform values. Creation compiles and attaches both
 * shaders but reports no failure; the flags and logs are kept until link() turns them into an
 * error. Attributes must be added before link(), and uniforms registered by name after it, for
 * their locations to hold. The setters remember the last value per location and skip GL calls that
 * would change nothing. The GL calls need the engine's context current, the destructor's included.
 */
#include "engine/storage/KivGPUProgram.h"

#include "platform/Error.h"
#include "platform/GLES.h"

#include <QByteArray>
#include <QtDebug>

const QString KivGPUProgram::ErrorDomain = QStringLiteral("KivGPUProgramErrorDomain");

namespace {

// Locations outside the arrays are never looked up in them; the setters send those to GL every
// time.
bool cached(std::int32_t location) { return location >= 0 && location < KivGPUProgram::CachedLocations; }

// Shaders and programs have separate GL functions of the same shape, so the getters are passed in.
template <typename GetLength, typename GetLog>
QString readLog(GLuint object, GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    QByteArray log(length, '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    // The length from GL counts the closing zero byte but the written count does not: for "abc"
    // they are 4 and 3, and the cut drops the zero.
    log.truncate(qBound(0, written, length));
    return QString::fromUtf8(log).trimmed();
}

}  // namespace

// Never returns null, even when a shader fails to compile; callers learn of that from link().
std::shared_ptr<KivGPUProgram> KivGPUProgram::initWithVertexShaderString(const QString& vertexShaderString,
                                                                          const QString& fragmentShaderString) {
    std::shared_ptr<KivGPUProgram> result(new KivGPUProgram);
    result->program_ = glCreateProgram();
    result->vertexShaderString_ = vertexShaderString;
    result->fragmentShaderString_ = fragmentShaderString;
    result->vertexCompiled_ = result->compileShader(&result->vertShader_, GL_VERTEX_SHADER, vertexShaderString);
    result->fragmentCompiled_ =
        result->compileShader(&result->fragShader_, GL_FRAGMENT_SHADER, fragmentShaderString);
    // A shader that failed to compile still has a name and is attached; linking then fails and
    // reports its log. Only a missing shader is left out.
    if (result->vertShader_) glAttachShader(result->program_, result->vertShader_);
    if (result->fragShader_) glAttachShader(result->program_, result->fragShader_);
    return result;
}

KivGPUProgram::~KivGPUProgram() {
    // After a successful link both shader names are 0, so only the program remains to delete.
    if (vertShader_) glDeleteShader(vertShader_);
    if (fragShader_) glDeleteShader(fragShader_);
    if (program_) glDeleteProgram(program_);
}

bool KivGPUProgram::compileShader(std::uint32_t* shader, std::uint32_t type, const QString& string) {
    QString& log = type == GL_VERTEX_SHADER ? vertexShaderLog_ : fragmentShaderLog_;
    // Only a null string is refused here; an empty one goes to the compiler. Without a shader
    // object the name stays unset.
    if (string.isNull()) {
        log = QStringLiteral("no shader text");
        return false;
    }
    // The bytes must live until glShaderSource() has copied them, so they are held in a variable.
    const QByteArray text = string.toUtf8();
    const GLuint name = glCreateShader(type);
    // Stored before compiling, so that the destructor also frees a shader that fails.
    if (shader) *shader = name;
    const char* source = text.constData();
    glShaderSource(name, 1, &source, nullptr);
    glCompileShader(name);
    GLint status = 0;
    glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    // Read on success too, since a compiler may leave warnings.
    log = readLog(name, glGetShaderiv, glGetShaderInfoLog);
    if (status == GL_TRUE) return true;
    if (log.isEmpty()) log = QStringLiteral("the shader did not compile");
    return false;
}

void KivGPUProgram::addAttribute(const QString& name) {
    if (attributes_.contains(name)) return;
    attributes_.append(name);
    // The index is the order of adding: the first name gets 0, the second 1. GL applies the
    // binding at the next link, so adding a name to a linked program has no effect until then.
    glBindAttribLocation(program_, GLuint(attributes_.size() - 1), name.toUtf8().constData());
}

// Gives the index bound by addAttribute(), or -1 for a name never added.
qsizetype KivGPUProgram::attributeIndex(const QString& name) const { return attributes_.indexOf(name); }

std::int32_t KivGPUProgram::uniformIndex(const QString& name) const {
    // Meaningful only once linked. GL answers -1 for an unknown name and for a uniform the linker
    // dropped as unused.
    return glGetUniformLocation(program_, name.toUtf8().constData());
}

// Has to run after link() and before the setters that take a name. A missing uniform is stored as
// -1, which those setters ignore.
void KivGPUProgram::updateUniformIndex(const QString& name) { uniforms_.insert(name, uniformIndex(name)); }

bool KivGPUProgram::link(Error* error) {
    glLinkProgram(program_);
    GLint status = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (status == 0) {
        QStringList messages;
        if (!vertexCompiled_) messages << QStringLiteral("vertex shader: %1").arg(vertexShaderLog_);
        if (!fragmentCompiled_) messages << QStringLiteral("fragment shader: %1").arg(fragmentShaderLog_);
        const QString linkLog = programLog();
        messages << QStringLiteral("link: %1").arg(linkLog.isEmpty() ? QStringLiteral("failed") : linkLog);
        const QString description = QStringLiteral("The shader program cannot be used (%1)").arg(messages.join("; "));
#ifndef NDEBUG
        qWarning().noquote() << description << "\n" << this->description();
#endif
        // A shader that did not compile makes the link fail as well, so the compile error is the
        // one reported as the cause.
        const bool compileFailed = !vertexCompiled_ || !fragmentCompiled_;
        Error::fill(error, Error::errorWithDomain(ErrorDomain, compileFailed ? CompileFailed : LinkFailed,
                                                  description));
        return false;
    }
    // The linked program keeps its code; the shader objects are freed.
    for (std::uint32_t* shader : {&vertShader_, &fragShader_}) {
        if (*shader) {
            // Detached first, because GL only marks an attached shader for deletion and frees it
            // later.
            glDetachShader(program_, *shader);
            glDeleteShader(*shader);
            *shader = 0;
        }
    }
    // A (re)linked program starts with every uniform at zero.
    attributeIntCache_.fill(0);
    // The caches must match GL here: a leftover 5 would make setting 5 look redundant while the
    // uniform is in fact 0.
    attributeFloatCache_.fill(0.0f);
    attributeFloat3Cache1_.fill(0.0f);
    attributeFloat3Cache2_.fill(0.0f);
    attributeFloat3Cache3_.fill(0.0f);
    initialized_ = true;
    return true;
}

void KivGPUProgram::use() { glUseProgram(program_); }

// GL writes to the program in use, while the cache belongs to this object. This program must
// therefore be current, or the cache records a value that its uniform never received.
void KivGPUProgram::setUniformInt(std::int32_t value, std::int32_t location) {
    if (location < 0) return;
    if (cached(location)) {
        if (attributeIntCache_[std::size_t(location)] == value) return;
        attributeIntCache_[std::size_t(location)] = value;
    }
    glUniform1i(location, value);
}

void KivGPUProgram::setUniformFloat(float value, std::int32_t location) {
    if (location < 0) return;
    if (cached(location)) {
        // An exact comparison, so even the smallest change is sent; NaN equals nothing and is sent
        // every time.
        if (attributeFloatCache_[std::size_t(location)] == value) return;
        attributeFloatCache_[std::size_t(location)] = value;
    }
    glUniform1f(location, value);
}

void KivGPUProgram::setUniformFloat1(float value1, float float2, float float3, std::int32_t location) {
    if (location < 0) return;
    if (cached(location)) {
        const auto i = std::size_t(location);
        // All three parts must match; one changed part sends the whole vector.
        if (attributeFloat3Cache1_[i] == value1 && attributeFloat3Cache2_[i] == float2 &&
            attributeFloat3Cache3_[i] == float3) {
            return;
        }
        attributeFloat3Cache1_[i] = value1;
        attributeFloat3Cache2_[i] = float2;
        attributeFloat3Cache3_[i] = float3;
    }
    glUniform3f(location, value1, float2, float3);
}

// A name not registered through updateUniformIndex() gives -1, so setting it does nothing and
// reports nothing.
std::int32_t KivGPUProgram::registeredLocation(const QString& name) const { return uniforms_.value(name, -1); }

void KivGPUProgram::setUniformInt(std::int32_t value, const QString& name) {
    setUniformInt(value, registeredLocation(name));
}

void KivGPUProgram::setUniformFloat(float value, const QString& name) {
    setUniformFloat(value, registeredLocation(name));
}

void KivGPUProgram::setUniformFloat1(float value1, float float2, float float3, const QString& name) {
    setUniformFloat1(value1, float2, float3, registeredLocation(name));
}

// Shares the first two arrays with the three-part setter. The two do not clash, as a location has
// one type, either two floats or three.
void KivGPUProgram::setUniformFloat1(float value1, float float2, const QString& name) {
    const std::int32_t location = registeredLocation(name);
    if (location < 0) return;
    if (cached(location)) {
        const auto i = std::size_t(location);
        if (attributeFloat3Cache1_[i] == value1 && attributeFloat3Cache2_[i] == float2) return;
        attributeFloat3Cache1_[i] = value1;
        attributeFloat3Cache2_[i] = float2;
    }
    glUniform2f(location, value1, float2);
}

QString KivGPUProgram::description() const {
    return QStringLiteral("VERTEX: %1").arg(vertexShaderString_) +
           QStringLiteral(" // FRAGMENT: %1").arg(fragmentShaderString_);
}

QString KivGPUProgram::programLog() const { return readLog(program_, glGetProgramiv, glGetProgramInfoLog); }

// GL judges the program against the state of the moment, such as the textures bound to its
// samplers, so the answer holds only until that state changes.
bool KivGPUProgram::validate() {
    glValidateProgram(program_);
    GLint status = 0;
    glGetProgramiv(program_, GL_VALIDATE_STATUS, &status);
    return status != 0;
}
