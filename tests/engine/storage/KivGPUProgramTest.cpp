/*
 * Checks a GL shader program wrapper against the real driver: linking, attribute and uniform
 * locations, a cache that skips repeated uniform values, and error reports. The fixture links one
 * program and makes it current; tests then set uniforms both through the wrapper and with direct
 * glUniform calls, and read the result back from GL. A direct call leaves the wrapper's cache
 * stale, so whether the direct value survives the next set tells whether that set reached GL. The
 * failure tests build programs of their own and look at the logs and the Error.
 */
#include "GPUTestSupport.h"

#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivGPUProgram.h"
#include "platform/Error.h"

#include <array>

namespace {

const QString vertexShader = QStringLiteral(
    "attribute vec2 position;\n"
    "attribute vec2 texcoord;\n"
    "varying vec2 v;\n"
    "void main() { v = texcoord; gl_Position = vec4(position, 0.0, 1.0); }\n");
// Each uniform declared here feeds the output colour, because a linker may drop one that does not,
// and its location would then be -1.
const QString fragmentShader = QStringLiteral(
    "precision mediump float;\n"
    "uniform int mode;\n"
    "uniform float amount;\n"
    "uniform vec3 tint;\n"
    "uniform vec2 offset;\n"
    "varying vec2 v;\n"
    "void main() { gl_FragColor = vec4(tint * amount + vec3(offset + v, float(mode)), 1.0); }\n");

class KivGPUProgramTest : public GPUTest {
protected:
    // The order matters: attributes are registered before link, which fixes their locations, and
    // uniforms are looked up after it, since GL has no uniform locations until a program is
    // linked.
    void SetUp() override {
        GPUTest::SetUp();
        program = KivGPUContext::sharedContext()->programForVertexShader(vertexShader, fragmentShader);
        program->addAttribute(QStringLiteral("position"));
        program->addAttribute(QStringLiteral("texcoord"));
        Error error;
        ASSERT_TRUE(program->link(&error)) << error.localizedDescription().toStdString();
        // No shader declares "unused", so its location is -1 although the name has been looked up.
        for (const char* name : {"mode", "amount", "tint", "offset", "unused"}) {
            program->updateUniformIndex(QString::fromLatin1(name));
        }
        // glUniform calls write to the current program, so the tests' direct calls need this one
        // bound.
        KivGPUContext::setActiveShaderProgram(program);
    }

    // Asks GL instead of the wrapper's cache. The -1 stays in place if the query fails, for
    // instance on a location of -1.
    GLint intUniform(const char* name) const {
        GLint value = -1;
        glGetUniformiv(program->program(), program->uniformIndex(QString::fromLatin1(name)), &value);
        return value;
    }
    // N has to match the uniform's component count: GL writes as many floats as the uniform has,
    // so a smaller N would be written past its end.
    template <std::size_t N>
    std::array<GLfloat, N> floatUniform(const char* name) const {
        std::array<GLfloat, N> value{};
        glGetUniformfv(program->program(), program->uniformIndex(QString::fromLatin1(name)), value.data());
        return value;
    }

    std::shared_ptr<KivGPUProgram> program;
};

TEST_F(KivGPUProgramTest, LinkingFixesAttributeLocationsAndDropsTheShaders) {
    EXPECT_TRUE(program->initialized());
    // A repeated name, even after linking, adds no second entry.
    program->addAttribute(QStringLiteral("position"));
    EXPECT_EQ(program->attributes(), QStringList({"position", "texcoord"}));
    // The index follows the order of registration in SetUp: position is 0, texcoord is 1.
    EXPECT_EQ(program->attributeIndex(QStringLiteral("texcoord")), 1);
    EXPECT_EQ(program->attributeIndex(QStringLiteral("colour")), -1);
    EXPECT_EQ(glGetAttribLocation(program->program(), "position"), 0);
    EXPECT_EQ(glGetAttribLocation(program->program(), "texcoord"), 1);
    GLint shaders = -1;
    glGetProgramiv(program->program(), GL_ATTACHED_SHADERS, &shaders);
    EXPECT_EQ(shaders, 0);
    EXPECT_EQ(program->uniformIndex(QStringLiteral("unused")), -1);
    EXPECT_TRUE(program->description().startsWith("VERTEX: attribute vec2 position;"));
    EXPECT_TRUE(program->description().contains(" // FRAGMENT: precision mediump float;"));
}

TEST_F(KivGPUProgramTest, RepeatedIntValuesIssueNoCall) {
    // Changes behind the cache's back survive a set that the cache skips.
    glUniform1i(program->uniformIndex("mode"), 7);
    program->setUniformInt(0, QStringLiteral("mode"));  // 0 is what a fresh link gives
    EXPECT_EQ(intUniform("mode"), 7);
    program->setUniformInt(1, QStringLiteral("mode"));
    EXPECT_EQ(intUniform("mode"), 1);
    // The setter by location shares its cache with the setter by name: 1 is already recorded, so
    // the 5 written here stays.
    glUniform1i(program->uniformIndex("mode"), 5);
    program->setUniformInt(1, program->uniformIndex("mode"));
    EXPECT_EQ(intUniform("mode"), 5);
}

TEST_F(KivGPUProgramTest, FloatAndVectorValuesAreCachedPerLocation) {
    program->setUniformFloat(0.5f, QStringLiteral("amount"));
    EXPECT_EQ(floatUniform<1>("amount")[0], 0.5f);
    glUniform1f(program->uniformIndex("amount"), 2.0f);
    program->setUniformFloat(0.5f, QStringLiteral("amount"));
    EXPECT_EQ(floatUniform<1>("amount")[0], 2.0f);

    program->setUniformFloat1(1, 2, 3, QStringLiteral("tint"));
    glUniform3f(program->uniformIndex("tint"), 9, 9, 9);
    program->setUniformFloat1(1, 2, 3, QStringLiteral("tint"));
    EXPECT_EQ(floatUniform<3>("tint"), (std::array<GLfloat, 3>{9, 9, 9}));
    // GL holds 9, 9, 9 while the cache holds 1, 2, 3. One differing component sends all three,
    // hence 1, 5, 3 and not 9, 5, 9.
    program->setUniformFloat1(1, 5, 3, QStringLiteral("tint"));  // only the second differs
    EXPECT_EQ(floatUniform<3>("tint"), (std::array<GLfloat, 3>{1, 5, 3}));

    program->setUniformFloat1(0.25f, 0.75f, QStringLiteral("offset"));
    EXPECT_EQ(floatUniform<2>("offset"), (std::array<GLfloat, 2>{0.25f, 0.75f}));
    glUniform2f(program->uniformIndex("offset"), 0, 0);
    program->setUniformFloat1(0.25f, 0.75f, QStringLiteral("offset"));
    EXPECT_EQ(floatUniform<2>("offset"), (std::array<GLfloat, 2>{0, 0}));
}

TEST_F(KivGPUProgramTest, UnknownAndUnusedUniformsAreIgnored) {
    // The first name was looked up and found absent, the second was never given to
    // updateUniformIndex; the setters have to tolerate both.
    for (const QString& name : {QStringLiteral("unused"), QStringLiteral("neverRegistered")}) {
        program->setUniformInt(3, name);
        program->setUniformFloat(3, name);
        program->setUniformFloat1(3, 4, 5, name);
        program->setUniformFloat1(3, 4, name);
    }
    program->setUniformInt(3, -1);
    program->setUniformFloat(3, -1);
    program->setUniformFloat1(3, 4, 5, -1);
    // The untouched 0 shows that none of the 3s ended up in mode.
    EXPECT_EQ(intUniform("mode"), 0);
}

TEST_F(KivGPUProgramTest, ABrokenShaderIsReportedWithTheDriversMessage) {
    auto broken = KivGPUContext::sharedContext()->programForVertexShader(
        vertexShader, QStringLiteral("precision mediump float;\nvoid main() { gl_FragColor = undeclaredThing; }\n"));
    // The logs are read before link is called, so compiling has to have happened when the program
    // was made.
    EXPECT_FALSE(broken->fragmentShaderLog().isEmpty());
    EXPECT_TRUE(broken->vertexShaderLog().isEmpty());
    Error error;
    EXPECT_FALSE(broken->link(&error));
    EXPECT_FALSE(broken->initialized());
    EXPECT_EQ(error.domain(), KivGPUProgram::ErrorDomain);
    EXPECT_EQ(error.code(), KivGPUProgram::CompileFailed);
    EXPECT_TRUE(error.localizedDescription().contains(broken->fragmentShaderLog()));
    EXPECT_TRUE(error.localizedDescription().contains("undeclaredThing"));
    // A second try fails the same way.
    EXPECT_FALSE(broken->link());
    // glGetError clears one flag per call, so the loop empties them all and leaves no error behind
    // for a later check to pick up.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(KivGPUProgramTest, ALinkFailureIsReported) {
    // Both shaders compile but the varying types do not match.
    auto mismatched = KivGPUContext::sharedContext()->programForVertexShader(
        QStringLiteral("varying vec2 v;\nvoid main() { v = vec2(0.0); gl_Position = vec4(0.0); }\n"),
        QStringLiteral("precision mediump float;\nvarying vec3 v;\nvoid main() { gl_FragColor = vec4(v, 1.0); }\n"));
    Error error;
    EXPECT_FALSE(mismatched->link(&error));
    // Since both shaders compiled, the code is LinkFailed and the text comes from programLog, not
    // from the shader logs.
    EXPECT_EQ(error.code(), KivGPUProgram::LinkFailed);
    EXPECT_FALSE(mismatched->programLog().isEmpty());
    EXPECT_TRUE(error.localizedDescription().contains(mismatched->programLog()));
}

TEST_F(KivGPUProgramTest, NoShaderTextIsACompileFailure) {
    // This local hides the fixture's program and is made directly instead of through the shared
    // context. The null vertex text alone makes linking fail, though the fragment shader is valid.
    auto program = KivGPUProgram::initWithVertexShaderString(QString(), fragmentShader);
    Error error;
    EXPECT_FALSE(program->link(&error));
    EXPECT_EQ(error.code(), KivGPUProgram::CompileFailed);
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace
