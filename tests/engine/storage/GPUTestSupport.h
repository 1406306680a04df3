/*
 * Gives GPU tests their common setup and a few raw GL helpers. SetUp replaces the shared context,
 * makes it current and drains old GL errors, so an error found in TearDown arose during the test.
 * The helpers call GL directly and go round the caches of KivGPUContext.
 */
#pragma once

#include "engine/storage/KivGPUContext.h"
#include "platform/GLES.h"

#include <gtest/gtest.h>

// Each GPU test starts with a fresh KivGPUContext (empty caches) on the shared
// headless context and checks that it left no GL error behind.
class GPUTest : public ::testing::Test {
protected:
    void SetUp() override {
        KivGPUContext::resetSharedContext();
        context = KivGPUContext::sharedContext();
        auto platform = context->context();
        ASSERT_TRUE(platform) << "no OpenGL ES context";
        KivGPUContext::useContext();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        KivGPUContext::useContext();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        context.reset();
        KivGPUContext::resetSharedContext();
    }

    std::shared_ptr<KivGPUContext> context;

    static GLint integer(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    static GLint textureParameter(GLuint texture, GLenum name) {
        // Reading a parameter needs the texture bound, so the caller's binding is saved here and
        // put back below; tests that inspect the binding afterwards still see their own.
        GLint previous = integer(GL_TEXTURE_BINDING_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        return value;
    }
    static GLuint makeTexture(int width = 2, int height = 2) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }
};
