/*
 * Tests KivGPUContext against the real GL state. The context remembers the textures, framebuffer
 * and program it has bound and leaves out GL calls that would change nothing. To see a call left
 * out, the tests alter GL directly and then repeat the request: if the altered state survives, the
 * call was skipped; if it is corrected, the call was made. Textures and framebuffers are deleted
 * by the test that made them, with an unbind so that the context forgets their names. The last
 * test sends pixels through six formats and back.
 */
#include "GPUTestSupport.h"

#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivGPUProgram.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivPixelTools.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

using KivGPUContextTest = GPUTest;

constexpr GLint Nearest = GL_NEAREST;
constexpr GLint Linear = GL_LINEAR;
constexpr GLint Clamp = GL_CLAMP_TO_EDGE;

TEST_F(KivGPUContextTest, SharedContextIsOneInstanceUntilReset) {
    EXPECT_EQ(context, KivGPUContext::sharedContext());
    KivGPUContext::resetSharedContext();
    // The fixture still holds the first instance, so the new one cannot sit at the same address
    // and compare equal by chance.
    EXPECT_NE(context, KivGPUContext::sharedContext());
}

TEST_F(KivGPUContextTest, CreationSetsTheFixedState) {
    for (GLenum capability : {GL_DITHER, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_BLEND}) {
        EXPECT_FALSE(glIsEnabled(capability)) << capability;
    }
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
}

TEST_F(KivGPUContextTest, CapabilitiesComeFromTheContext) {
    EXPECT_EQ(KivGPUContext::maxTextureSize(), integer(GL_MAX_TEXTURE_SIZE));
    EXPECT_GE(KivGPUContext::maxTextureSize(), 2048);
    EXPECT_EQ(KivGPUContext::minTextureSize(), 64);
    // GL ES 2 returns one string with names separated by spaces. A plain substring search would
    // accept parts of names, which is why the shortened name below must be refused.
    const QString list = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    const QString first = list.section(' ', 0, 0);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(KivGPUContext::deviceSupportsOpenGLESExtension(first));
    EXPECT_FALSE(KivGPUContext::deviceSupportsOpenGLESExtension(first.left(first.size() - 1)));
    EXPECT_FALSE(KivGPUContext::deviceSupportsOpenGLESExtension(QString()));
    EXPECT_EQ(KivGPUContext::deviceSupportsFramebufferReads(),
              list.split(' ').contains(QStringLiteral("GL_EXT_shader_framebuffer_fetch")));
    // The pixel formats rely on these.
    EXPECT_TRUE(KivGPUContext::deviceSupportsOpenGLESExtension(QStringLiteral("GL_EXT_texture_rg")));
    EXPECT_TRUE(KivGPUContext::deviceSupportsOpenGLESExtension(QStringLiteral("GL_OES_texture_half_float")));
}

TEST_F(KivGPUContextTest, SizesAreScaledToFitATexture) {
    const double max = KivGPUContext::maxTextureSize();
    EXPECT_EQ(KivGPUContext::sizeThatFitsWithinATextureForSize(CGSizeMake(100, 50)), CGSizeMake(100, 50));
    // The longer side is brought down to the limit and the other by the same factor, here 1/2,
    // which keeps the aspect ratio.
    EXPECT_EQ(KivGPUContext::sizeThatFitsWithinATextureForSize(CGSizeMake(2 * max, max)), CGSizeMake(max, max / 2));
    EXPECT_EQ(KivGPUContext::sizeThatFitsWithinATextureForSize(CGSizeMake(max, 4 * max)), CGSizeMake(max / 4, max));
}

TEST_F(KivGPUContextTest, RepeatedBindOnlyActivatesTheUnit) {
    const GLuint texture = makeTexture();
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(texture));
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), Nearest);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_S), Clamp);

    // Change the state behind the cache's back: a skipped bind leaves it so.
    glBindTexture(GL_TEXTURE_2D, 0);
    // With unit 3 active, the repeated call still has something to do: select unit 0. The binding
    // of unit 0 stays at 0, showing that glBindTexture was left out.
    glActiveTexture(GL_TEXTURE3);
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    glDeleteTextures(1, &texture);
    // GL may hand out a deleted name again, so the context must forget it; a remembered name would
    // make the next bind look redundant.
    context->unbindTexture();
}

TEST_F(KivGPUContextTest, ChangedFilterIssuesTheWholeBind) {
    const GLuint texture = makeTexture();
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    // The wrap mode is changed unseen, while the filter is changed through the context. Finding
    // Clamp again shows that one differing parameter sends them all.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    context->bindTexture(texture, GL_TEXTURE0, Linear, Nearest, Clamp);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(texture));
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), Linear);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), Nearest);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_T), Clamp);
    glDeleteTextures(1, &texture);
    context->unbindTexture();
}

TEST_F(KivGPUContextTest, AfterUnbindTheSameTextureIsBoundAgain) {
    const GLuint texture = makeTexture();
    context->bindTexture(texture, GL_TEXTURE1, Nearest, Clamp);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Without this call the bind below would be skipped, as in RepeatedBindOnlyActivatesTheUnit,
    // and 0 would stay bound.
    context->unbindTexture();
    context->bindTexture(texture, GL_TEXTURE1, Nearest, Clamp);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(texture));
    glDeleteTextures(1, &texture);
    context->unbindTexture();
}

TEST_F(KivGPUContextTest, FiltersAreRememberedPerTextureNotPerUnit) {
    const GLuint texture = makeTexture();
    context->bindTexture(texture, GL_TEXTURE0, Linear, Clamp);
    // Filters belong to the texture object in GL, so this also alters what unit 0 samples with. A
    // cache kept per unit would still have Linear for unit 0, skip the third call and leave
    // Nearest in place.
    context->bindTexture(texture, GL_TEXTURE1, Nearest, Clamp);  // the same object, now nearest
    context->bindTexture(texture, GL_TEXTURE0, Linear, Clamp);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), Linear);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), Linear);
    glDeleteTextures(1, &texture);
    context->unbindTexture();
}

TEST_F(KivGPUContextTest, AnotherWrapModeIsApplied) {
    const GLuint texture = makeTexture();
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    context->bindTexture(texture, GL_TEXTURE0, Nearest, GL_REPEAT);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    glDeleteTextures(1, &texture);
    context->unbindTexture();
}

TEST_F(KivGPUContextTest, InvalidatedParametersAreSetAgain) {
    const GLuint texture = makeTexture();
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    // This change bypasses the context, which still takes the filter to be Nearest; the
    // invalidation is what makes it send the parameters again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    context->invalidateTextureParameters(texture);
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), Nearest);
    glDeleteTextures(1, &texture);
    context->unbindTexture();
}

TEST_F(KivGPUContextTest, TheAbsentTextureIsNeverBound) {
    const GLuint texture = makeTexture();
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    context->bindTexture(KivGPUContext::AbsentName, GL_TEXTURE0, Nearest, Clamp);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    // In GL ES 2 binding an unused name creates the object, so glIsTexture would report true had
    // AbsentName reached glBindTexture.
    EXPECT_FALSE(glIsTexture(KivGPUContext::AbsentName));
    glDeleteTextures(1, &texture);
    context->unbindTexture();
}

TEST_F(KivGPUContextTest, FramebufferBindIsSkippedOnlyForTheSameNameAndSize) {
    const GLuint texture = makeTexture(4, 4);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    context->bindFramebuffer(framebuffer, CGSizeMake(4, 4), texture);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    // The extra parentheses keep the commas from splitting the macro argument.
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 4, 4}));

    // A 1 by 1 viewport serves as a marker: it survives a bind with the same name and size, and a
    // new size replaces it.
    glViewport(0, 0, 1, 1);
    context->bindFramebuffer(framebuffer, CGSizeMake(4, 4), texture);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 1, 1}));

    // The fraction is dropped, so 5.9 gives a viewport height of 5.
    context->bindFramebuffer(framebuffer, CGSizeMake(4, 5.9), texture);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 4, 5}));

    context->unbindFramebuffer();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 0, 0}));
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

TEST_F(KivGPUContextTest, TheAbsentFramebufferBindsNone) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    context->bindFramebuffer(framebuffer, CGSizeMake(4, 4), KivGPUContext::AbsentName);
    context->bindFramebuffer(KivGPUContext::AbsentName, CGSizeMake(8, 8), KivGPUContext::AbsentName);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_FALSE(glIsFramebuffer(KivGPUContext::AbsentName));
    glDeleteFramebuffers(1, &framebuffer);
    context->unbindFramebuffer();
}

TEST_F(KivGPUContextTest, AFramebufferChangeKeepsTheTextureBindings) {
    const GLuint texture = makeTexture();
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    context->bindFramebuffer(framebuffer, CGSizeMake(2, 2), texture);
    // The framebuffer change lies between two identical texture binds; that the second is skipped
    // shows that the texture cache outlived it.
    glBindTexture(GL_TEXTURE_2D, 0);
    context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);  // not bound again

    // A texture that had other filters gets the requested ones.
    const GLuint other = makeTexture();
    context->bindTexture(other, GL_TEXTURE0, Linear, Clamp);
    context->bindFramebuffer(framebuffer, CGSizeMake(3, 3), texture);
    context->bindTexture(other, GL_TEXTURE0, Nearest, Clamp);
    EXPECT_EQ(textureParameter(other, GL_TEXTURE_MIN_FILTER), Nearest);
    context->unbindFramebuffer();
    glDeleteFramebuffers(1, &framebuffer);
    const GLuint textures[] = {texture, other};
    glDeleteTextures(2, textures);
    context->unbindTexture();
}

const QString vertexShader = QStringLiteral(
    "attribute vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n");
const QString fragmentShader = QStringLiteral(
    "precision mediump float;\n"
    "void main() { gl_FragColor = vec4(1.0); }\n");

TEST_F(KivGPUContextTest, ProgramsAreCompiledOncePerSourcePair) {
    auto program = context->programForVertexShader(vertexShader, fragmentShader);
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->initialized());  // linking is left to the caller
    EXPECT_EQ(context->programForVertexShader(vertexShader, fragmentShader), program);
    // Sources are compared as exact text, so one trailing space is enough for a separate program.
    EXPECT_NE(context->programForVertexShader(vertexShader, fragmentShader + " "), program);
}

TEST_F(KivGPUContextTest, ProgramKeysDoNotCollide) {
    // Joined with " - F: ", both pairs would give the same text, a - F: a - F: a, so a key made
    // that way would return the first program for the second pair.
    const QString a = QStringLiteral("void main() {}");
    auto first = context->programForVertexShader(a + " - F: " + a, a);
    auto second = context->programForVertexShader(a, a + " - F: " + a);
    EXPECT_NE(first, second);
}

TEST_F(KivGPUContextTest, ActiveProgramIsSetOnlyWhenItChanges) {
    auto program = context->programForVertexShader(vertexShader, fragmentShader);
    // Linking comes first because glUseProgram raises an error for an unlinked program, which
    // TearDown would report.
    ASSERT_TRUE(program->link());
    KivGPUContext::setActiveShaderProgram(program);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), GLint(program->program()));
    EXPECT_EQ(context->currentShaderProgram(), program);

    // Dropped unseen by the context: the next call asks for the program it already remembers and
    // leaves 0 in place.
    glUseProgram(0);
    KivGPUContext::setActiveShaderProgram(program);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);

    auto other = context->programForVertexShader(vertexShader, fragmentShader + "\n");
    ASSERT_TRUE(other->link());
    KivGPUContext::setActiveShaderProgram(other);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), GLint(other->program()));
    KivGPUContext::setActiveShaderProgram(nullptr);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
}

// Every GPU pixel format uploads and reads back with the GL format and types of
// the format table, on this machine's driver.
TEST_F(KivGPUContextTest, GPUFormatsUploadAndReadBack) {
    for (std::int64_t format : {KivPixelFormat::OneComponent8, KivPixelFormat::OneComponentHalf, KivPixelFormat::OneComponent16, KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf, KivPixelFormat::RGBA16}) {
        SCOPED_TRACE(format);
        const int bytes = KivPixelTools::bytesPerPixel(format);
        std::vector<std::uint8_t> pixels(std::size_t(4 * bytes));
        // Since 17 is odd, the bytes do not repeat within 256 steps, so swapped channels or rows
        // are noticed; at i = 15 the sum 258 wraps to 2.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(17 * i + 3);
        if (format == KivPixelFormat::OneComponentHalf || format == KivPixelFormat::RGBAHalf) {
            // Halves that survive the round trip exactly: 0.0 to 1.0.
            for (std::size_t i = 0; i < pixels.size() / 2; ++i) {
                // An 8-byte buffer gets 0, 1/8, 2/8 and 3/8. Dividing by a power of two keeps the
                // values exact as halves, while the byte pattern above could form NaNs.
                const std::uint16_t half = KivPixelTools::floatToHalf(float(i) / float(pixels.size()));
                std::memcpy(&pixels[2 * i], &half, 2);
            }
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        context->bindTexture(texture, GL_TEXTURE0, Nearest, Clamp);
        // Rows of a one-byte format are 2 bytes long. With the default alignment of 4, GL would
        // look for the second row at byte 4 rather than 2.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(KivPixelTools::glInternalFormat(format)), 2, 2, 0,
                     KivPixelTools::glFormat(format), KivPixelTools::glType(format), pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        context->bindFramebuffer(framebuffer, CGSizeMake(2, 2), texture);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        std::vector<std::uint8_t> back(pixels.size() + 16, 0);
        // Reading needs tight rows too, or back would not line up with pixels; afterwards 4 is
        // restored, the value CreationSetsTheFixedState expects.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 2, 2, KivPixelTools::glFormat(format), KivPixelTools::glReadType(format), back.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        back.resize(pixels.size());
        EXPECT_EQ(back, pixels);

        context->unbindFramebuffer();
        glDeleteFramebuffers(1, &framebuffer);
        // The next round may receive the same texture name with the same filter and wrap. Were it
        // still remembered, the bind would be skipped and glTexImage2D would meet texture 0.
        context->unbindTexture();
        glDeleteTextures(1, &texture);
    }
}

}  // namespace
