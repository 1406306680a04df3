// The engine's context and the canvas's context share objects: a texture the
// engine fills is read by a context made the way the canvas view makes its own.
#include "app/canvas/CanvasView.h"
#include "engine/storage/KivGPUContext.h"
#include "platform/GLES.h"
#include "platform/GLPlatformContext.h"
#include "platform/MainQueue.h"
#include "platform/QtSharedGLContext.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(CanvasSharing, EngineTexturesAreVisibleToTheCanvasContext) {
    auto engine = KivGPUContext::sharedContext();
    ASSERT_TRUE(engine->context() && engine->context()->isValid());
    engine->useAsCurrentContext();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // All 256 bytes start at zero; the loop then sets the first and fourth byte of each pixel in
    // the copy, which makes it opaque red (255, 0, 0, 255).
    const std::vector<unsigned char> red(8 * 8 * 4, 0);
    std::vector<unsigned char> pixels(red);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 3] = 255;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Waits until the upload is complete, since another context may see a shared texture's new
    // contents only once the commands that changed it have finished.
    glFinish();

    // A context like the canvas view's: Qt's, in the global share group.
    QOpenGLContext canvasContext;
    // The share group is fixed when the context is created, so it has to be set before create().
    canvasContext.setShareContext(QOpenGLContext::globalShareContext());
    ASSERT_TRUE(canvasContext.create());
    QOffscreenSurface surface;
    // The surface takes the created context's actual format, because makeCurrent() needs the two
    // to be compatible.
    surface.setFormat(canvasContext.format());
    surface.create();
    ASSERT_TRUE(canvasContext.makeCurrent(&surface));
    ASSERT_TRUE(canvasContext.isOpenGLES());
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The texture's name comes from the engine's context and means the same texture here only if
    // the two share objects. The framebuffer is made in this context because framebuffer objects
    // are not shared, and it serves to read the texture back with glReadPixels.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::array<unsigned char, 4> pixel{};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);
    glDeleteFramebuffers(1, &framebuffer);
    canvasContext.doneCurrent();

    // The canvas context was released above, and deleting the texture needs a current context, so
    // the engine's is made current again.
    engine->useAsCurrentContext();
    glDeleteTextures(1, &texture);
}

// No controller or document is attached, so the pixel read from the middle is what the view paints
// by itself.
TEST(CanvasSharing, CanvasViewClearsToTheBackground) {
    CanvasView view;
    view.resize(64, 48);
    view.show();
    const QImage image = view.grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    const QColor centre = image.pixelColor(32, 24);
    EXPECT_NEAR(centre.redF(), CanvasView::backgroundColor().red(), 1.0 / 255);
    EXPECT_NEAR(centre.alphaF(), 1.0, 1.0 / 255);
}

}  // namespace
