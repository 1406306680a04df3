/*
 * Draws the canvas into an offscreen texture: image tiles, a black border, a shadow, guidelines
 * and grids, and the selection's points. layoutSubviews() sizes that drawable and asks the canvas
 * for a full refresh. A pass is made of prepareToDisplay(), clear() when everything is redrawn,
 * draw(), and presentFramebuffer(). The flag cleared_, set by clear() and reset by draw(), tells a
 * full pass from a partial one. Tiles go through GL as textured quads or, with
 * drawsTilesOnTheCPU_, through a rasterizer whose picture is uploaded. Geometry stays in view
 * points with y down until the last step turns it into device coordinates.
 */
#include "app/canvas/MVGLDisplayView.h"

#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVCanvasShaders.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivGPUProgram.h"
#include "engine/storage/KivStorage2.h"
#include "foundation/UIColorAdditions.h"
#include "platform/GLES.h"
#include "platform/MainScreen.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Links the cached program on first use with "position" as attribute 0, so
// positions of every canvas program go through the same index. Null when it
// does not link.
std::shared_ptr<KivGPUProgram> buildProgram(const QString& vertexShader, const QString& fragmentShader,
                                            const QStringList& attributes) {
    KivGPUContext::useContext();
    auto program = KivGPUContext::sharedContext()->programForVertexShader(vertexShader, fragmentShader);
    if (!program) return nullptr;
    if (!program->initialized()) {
        for (const QString& attribute : attributes) program->addAttribute(attribute);
        if (!program->link()) return nullptr;
    }
    return program;
}

int32_t attributeOf(const std::shared_ptr<KivGPUProgram>& program, const char* name) {
    return program ? static_cast<int32_t>(program->attributeIndex(QString::fromLatin1(name))) : -1;
}

int32_t uniformOf(const std::shared_ptr<KivGPUProgram>& program, const char* name) {
    // A missing program gives -1, the uniform location that GL silently ignores.
    if (!program) return -1;
    program->updateUniformIndex(QString::fromLatin1(name));
    return program->uniformIndex(QString::fromLatin1(name));
}

uint8_t to8Bit(double component) { return static_cast<uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }

// The nine shadow images: corners and ends of the top-left quarter and the
// top, left and bottom edges; the right-hand side mirrors them.
const std::array<const char*, 9> kShadowImages = {
    "ShadowTop.png",         "ShadowTopLeft.png",    "ShadowTopLeft1.png",
    "ShadowTopLeft2.png",    "ShadowLeft.png",       "ShadowBottomLeft2.png",
    "ShadowBottomLeft.png",  "ShadowBottomLeft1.png", "ShadowBottom.png"};

}  // namespace

std::shared_ptr<MVGLDisplayView> MVGLDisplayView::init() {
    // The view has to be owned by a shared_ptr from the start, because attachToCanvas() calls
    // shared_from_this(). Only programs are prepared here; the drawable is made later, by
    // layoutSubviews() or by the first setDisplayFramebuffer().
    std::shared_ptr<MVGLDisplayView> view(new MVGLDisplayView());
    view->needsErase_ = true;
    view->drawsTilesOnTheCPU_ = KivGPUContext::rendersOnTheCPU();
    view->initOpenGL();
    view->initMarchingAntsOpenGL();
    view->initShadowOpenGL();
    return view;
}

MVGLDisplayView::~MVGLDisplayView() {
    destroyDisplayFramebuffer();
    for (auto& storage : shadowStorages_)
        if (storage) storage->cleanup();
}

void MVGLDisplayView::attachToCanvas(const std::shared_ptr<KivCanvas>& canvas) {
    canvas_ = canvas;
    contentScaleFactor_ = MainScreen::scale();
    // layoutSubviews() acts on this flag once it has a drawable. It is set even for a null canvas,
    // which merely detaches the view.
    needsErase_ = true;
    if (!canvas) return;
    canvas->setCanvasView(shared_from_this());
    canvas->setScaleFactor(MainScreen::scale());
    canvas->setOpenGLSize(frame_);
}

// --- Set-up ----------------------------------------------------------------------------------

void MVGLDisplayView::initOpenGL() {
    contentScaleFactor_ = MainScreen::scale();
    displayProgram_ =
        buildProgram(MVCanvasShaders::text(QStringLiteral("display.vert")), MVCanvasShaders::text(QStringLiteral("display.frag")), {"position", "inputTextureCoordinate"});
    displayPositionAttribute_ = attributeOf(displayProgram_, "position");
    displayTextureCoordinateAttribute_ = attributeOf(displayProgram_, "inputTextureCoordinate");
    displayInputTextureUniform_ = uniformOf(displayProgram_, "inputImageTexture");
    displayInputHeightUniform_ = uniformOf(displayProgram_, "viewHeight");
    displayTopSpacingUniform_ = uniformOf(displayProgram_, "topSpacing");
    displayLeftSpacingUniform_ = uniformOf(displayProgram_, "leftSpacing");
    displayCheckerSizeUniform_ = uniformOf(displayProgram_, "checkerSize");
}

void MVGLDisplayView::initMarchingAntsOpenGL() {
    marchingAntsProgram_ = buildProgram(MVCanvasShaders::text(QStringLiteral("flat.vert")), MVCanvasShaders::text(QStringLiteral("flat.frag")), {"position"});
    marchingAntsPositionAttribute_ = attributeOf(marchingAntsProgram_, "position");
    marchingAntsColorUniform_ = uniformOf(marchingAntsProgram_, "inputColor");
    marchingAntsPointSizeUniform_ = uniformOf(marchingAntsProgram_, "pointSize");
}

void MVGLDisplayView::initShadowOpenGL() {
    shadowProgram_ =
        buildProgram(MVCanvasShaders::text(QStringLiteral("display.vert")), MVCanvasShaders::text(QStringLiteral("shadow.frag")), {"position", "inputTextureCoordinate"});
    shadowPositionAttribute_ = attributeOf(shadowProgram_, "position");
    shadowTextureCoordinateAttribute_ = attributeOf(shadowProgram_, "inputTextureCoordinate");
    shadowInputTextureUniform_ = uniformOf(shadowProgram_, "inputImageTexture");
}

// --- Drawable ----------------------------------------------------------------------------------

void MVGLDisplayView::createDisplayFramebuffer() {
    // A resize can fail after the texture and framebuffer names were generated. Destroying them
    // keeps the rule the other methods test: viewFramebuffer_ is 0 exactly when there is nothing
    // to draw into.
    if (!resizeFromLayer()) destroyDisplayFramebuffer();
}

void MVGLDisplayView::setDisplayFramebuffer() {
    // Creates the drawable on demand. The second test covers a creation that failed, for instance
    // because the view still has no size; nothing is bound then.
    if (viewFramebuffer_ == 0) createDisplayFramebuffer();
    if (viewFramebuffer_ == 0) return;
    KivGPUContext::sharedContext()->bindFramebuffer(viewFramebuffer_, CGSizeMake(backingWidth_, backingHeight_),
                                                    KivGPUContext::AbsentName);
}

void MVGLDisplayView::destroyDisplayFramebuffer() {
    // With nothing to delete, the GL context is left alone.
    if (viewFramebuffer_ == 0 && viewTexture_ == 0) return;
    KivGPUContext::useContext();
    const auto context = KivGPUContext::sharedContext();
    if (viewFramebuffer_ != 0) {
        const GLuint framebuffer = viewFramebuffer_;
        glDeleteFramebuffers(1, &framebuffer);
        // GL reuses the name: the bind cache must not take a new framebuffer for this one.
        context->unbindFramebuffer();
    }
    if (viewTexture_ != 0) {
        const GLuint texture = viewTexture_;
        glDeleteTextures(1, &texture);
        context->unbindTexture();
    }
    viewFramebuffer_ = 0;
    viewTexture_ = 0;
    // Zero sizes make the comparison in layoutSubviews() fail for a view that has a size, so the
    // next layout allocates a new drawable.
    backingWidth_ = 0;
    backingHeight_ = 0;
}

bool MVGLDisplayView::resizeFromLayer() {
    // The frame is in points and the drawable in whole pixels: 400 by 300 points at a scale of 2
    // gives 800 by 600.
    const auto width = static_cast<int32_t>(std::lround(frame_.width * contentScaleFactor_));
    const auto height = static_cast<int32_t>(std::lround(frame_.height * contentScaleFactor_));
    // An empty or too large size is refused before any GL state changes, so the old drawable is
    // still in place on return; both callers destroy it on false.
    if (width <= 0 || height <= 0 || width > KivGPUContext::maxTextureSize() ||
        height > KivGPUContext::maxTextureSize())
        return false;
    KivGPUContext::useContext();
    const auto context = KivGPUContext::sharedContext();
    // Names are generated once and reused by later resizes; glTexImage2D replaces the storage
    // behind the same texture name.
    if (viewTexture_ == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        viewTexture_ = texture;
    }
    context->bindTexture(viewTexture_, GL_TEXTURE0, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (viewFramebuffer_ == 0) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        viewFramebuffer_ = framebuffer;
    }
    backingWidth_ = width;
    backingHeight_ = height;
    context->bindFramebuffer(viewFramebuffer_, CGSizeMake(width, height), KivGPUContext::AbsentName);
    // The attachment goes to the framebuffer bound at this moment, so the bind must come before
    // it, and the completeness check after it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, viewTexture_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) return false;
    // New storage holds no defined pixels: it shows the background until the
    // full refresh that follows every resize has drawn.
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void MVGLDisplayView::presentFramebuffer() {
    KivGPUContext::useContext();
    // The widget samples the drawable from its own context: the engine's
    // drawing must be complete, not merely queued, when it does.
    glFinish();
    if (presentHandler_) presentHandler_();
}

// --- Sizing ----------------------------------------------------------------------------------

void MVGLDisplayView::layoutSubviews() {
    // Returns without recording anything. The size still differs from the frame, so a later layout
    // does the work.
    if (!KivProcessingManager::sharedInstance().canProcessOpenGL()) return;
    const auto canvas = canvas_.lock();
    const double scale = canvas ? canvas->scaleFactor() : contentScaleFactor_;
    // Compares in points: a backing of 800 by 600 at a scale of 2 matches a frame of 400 by 300
    // and nothing is reallocated. Without this test each layout would discard the picture and
    // force a full refresh.
    if (scale > 0 && backingWidth_ / scale == frame_.width && backingHeight_ / scale == frame_.height) return;
    if (!resizeFromLayer()) destroyDisplayFramebuffer();
    if (canvas) canvas->setOpenGLSize(frame_);
    // The first layout with a usable drawable presents a plain background before any tile is
    // drawn, and only then does the view count as ready. If the allocation failed, needsErase_
    // stays set for the next attempt.
    if (needsErase_ && viewFramebuffer_ != 0) {
        erase();
        needsErase_ = false;
        ready_ = true;
    }
    // The new storage holds nothing but background, so a partial pass would leave the rest of the
    // image missing.
    if (canvas) canvas->fullRefresh();
}

// --- A pass ------------------------------------------------------------------------------------

void MVGLDisplayView::prepareToDisplay() {
    KivGPUContext::useContext();
    setDisplayFramebuffer();
    useDisplayProgram();
}

void MVGLDisplayView::clear() {
    // Drawing on the CPU, the pass's one upload covers the whole drawable,
    // background included.
    if (!drawsTilesOnTheCPU_) fillWithBackground();
    // Tells draw() that the whole drawable is being redone: it then adds border and shadow, and
    // the CPU path covers the full drawable instead of the changed boxes only.
    cleared_ = true;
}

void MVGLDisplayView::fillWithBackground() {
    KivGPUContext::useContext();
    setDisplayFramebuffer();
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void MVGLDisplayView::erase() {
    if (viewFramebuffer_ == 0) return;
    fillWithBackground();
    // The background shown here belongs to no pass, so a partial draw() that follows must not take
    // itself for a full one.
    cleared_ = false;
    presentFramebuffer();
}

void MVGLDisplayView::useDisplayProgram() {
    if (displayProgram_) KivGPUContext::setActiveShaderProgram(displayProgram_);
}

// Makes the single-colour program active, so callers that go on with tiles must return to
// useDisplayProgram(). The point size matters only when GL_POINTS are drawn, as in
// drawMarchingAnts().
void MVGLDisplayView::useFlatProgram(const Color& color, float pointSize) {
    if (!marchingAntsProgram_) return;
    KivGPUContext::setActiveShaderProgram(marchingAntsProgram_);
    marchingAntsProgram_->setUniformFloat1(static_cast<float>(red(color)), static_cast<float>(green(color)),
                                           static_cast<float>(blue(color)), marchingAntsColorUniform_);
    marchingAntsProgram_->setUniformFloat(pointSize, marchingAntsPointSizeUniform_);
}

// Maps view points, y down from the top-left, to GL's range of -1 to 1 with y up. With a backing
// of 800 by 600 and a scale of 2 the view measures 400 by 300 points, so (100, 75) becomes (-0.5,
// 0.5).
CGPoint MVGLDisplayView::normalisedDeviceCoordinates(CGPoint point) const {
    const auto canvas = canvas_.lock();
    const auto s = static_cast<float>(canvas ? canvas->scaleFactor() : contentScaleFactor_);
    const float x = static_cast<float>(point.x) / (static_cast<float>(backingWidth_) / s) * 2.0f - 1.0f;
    const float y = (1.0f - static_cast<float>(point.y) / (static_cast<float>(backingHeight_) / s)) * 2.0f - 1.0f;
    return CGPointMake(x, y);
}

void MVGLDisplayView::drawTexturedQuad(const std::array<CGPoint, 4>& devicePoints,
                                       const std::array<float, 8>& textureCoordinates,
                                       int32_t textureCoordinateAttribute) {
    // Corners in Z order: top-left, top-right, bottom-left, bottom-right.
    std::array<GLfloat, 8> positions{};
    for (size_t i = 0; i < 4; ++i) {
        positions[2 * i] = static_cast<GLfloat>(devicePoints[i].x);
        positions[2 * i + 1] = static_cast<GLfloat>(devicePoints[i].y);
    }
    // With no buffer bound, GL reads the attribute pointers as client memory. The arrays only need
    // to live until glDrawArrays returns, which is why a local array will do.
    KivGPUContext::sharedContext()->bindBuffer(0);
    // One index serves the display, flat and shadow programs alike, because buildProgram() adds
    // "position" first in each of them.
    const auto position = static_cast<GLuint>(displayPositionAttribute_);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
    // A negative attribute means a quad without texture, as drawQuad() asks for.
    if (textureCoordinateAttribute >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinateAttribute));
        glVertexAttribPointer(static_cast<GLuint>(textureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0,
                              textureCoordinates.data());
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Left enabled, the attribute would keep pointing at coordinates that are gone by the time a
    // later flat draw runs.
    if (textureCoordinateAttribute >= 0) glDisableVertexAttribArray(static_cast<GLuint>(textureCoordinateAttribute));
}

void MVGLDisplayView::drawQuad(const std::array<CGPoint, 4>& devicePoints) {
    // Perimeter order p0 p1 p2 p3 drawn as the strip p0 p1 p3 p2.
    drawTexturedQuad({devicePoints[0], devicePoints[1], devicePoints[3], devicePoints[2]}, {}, -1);
}

// Draws one pass over the current drawTiles_ in a fixed order: tiles, then border and shadow on a
// full pass, then guidelines on top. Later layers cover earlier ones, so the order decides what is
// seen.
void MVGLDisplayView::draw() {
    if (!displayProgram_ || viewFramebuffer_ == 0) return;
    const auto canvas = canvas_.lock();
    const auto image = MVCanvasController::activeImage();
    const auto s = static_cast<float>(canvas ? canvas->scaleFactor() : contentScaleFactor_);
    const CGPoint origin = canvas ? canvas->convertPointFromDocumentSpaceToOpenGL(CGPointMake(0, 0)) : CGPointZero;
    useDisplayProgram();
    displayProgram_->setUniformInt(0, displayInputTextureUniform_);
    displayProgram_->setUniformFloat(static_cast<float>(backingHeight_), displayInputHeightUniform_);
    // The document's origin comes in view points, while these uniforms are in drawable pixels,
    // hence the factor s. The checker size likewise is 8 points, or 16 pixels at a scale of 2.
    displayProgram_->setUniformFloat(static_cast<float>(origin.x) * s, displayLeftSpacingUniform_);
    displayProgram_->setUniformFloat(static_cast<float>(origin.y) * s, displayTopSpacingUniform_);
    displayProgram_->setUniformFloat(8.0f * s, displayCheckerSizeUniform_);

    // Pixels show as sharp squares at 100 % of the shown level without rotation and
    // from 200 % up; everything in between is filtered.
    const float zoom = canvas ? canvas->canvasZoom() : 1.0f;
    const float angle = canvas ? canvas->canvasAngle() : 0.0f;
    const int32_t level = image ? image->mipmapLevel() : 1;
    // Each mipmap level above 1 halves the image, so the zoom relative to the shown level doubles
    // with it. At 25 % with level 3 the factor is 2 to the power of 2, giving 0.25 * 4 = 1:
    // without rotation texels match pixels and GL_NEAREST is chosen.
    const float mipmapZoom = zoom * std::exp2(static_cast<float>(level - 1));
    const GLint magFilter = (mipmapZoom > 2.0f || (mipmapZoom == 1.0f && angle == 0.0f)) ? GL_NEAREST : GL_LINEAR;

    if (drawsTilesOnTheCPU_) drawTilesOnTheCPU(s, magFilter == GL_LINEAR, origin);
    const auto context = KivGPUContext::sharedContext();
    for (const MVCanvasDrawTile& tile : drawTiles_) {
        // Entries with no storage or no texture name have nothing to sample and are skipped.
        if (!tile.storage || tile.storage->texture() == KivStorage2::kNoGLName) continue;
        context->bindTexture(tile.storage->texture(), GL_TEXTURE0, GL_LINEAR, magFilter, GL_CLAMP_TO_EDGE);
        std::array<CGPoint, 4> corners{};
        for (size_t i = 0; i < 4; ++i) corners[i] = normalisedDeviceCoordinates(tile.vertices[i]);
        const CGRect t = tile.textureCoords;
        const auto x0 = static_cast<float>(t.origin.x), y0 = static_cast<float>(t.origin.y);
        const auto x1 = static_cast<float>(t.origin.x + t.size.width);
        const auto y1 = static_cast<float>(t.origin.y + t.size.height);
        // The coordinates follow the same Z order as the corners; a different order in one of them
        // would twist the picture.
        drawTexturedQuad(corners, {x0, y0, x1, y0, x0, y1, x1, y1}, displayTextureCoordinateAttribute_);
    }
    // Border and shadow lie outside the image, so a partial pass leaves them standing. The shadow
    // is also blended, and drawing it again over itself would build it up.
    if (cleared_) {
        drawBorder();
        drawShadow();
    }
    // Redrawn on partial passes too, because the tiles just drawn have covered the lines that
    // cross them.
    drawGuidelines();
    cleared_ = false;
}

// Finds the drawable pixels, counted from the top-left, that a partial pass must repaint for one
// tile: the changed document rectangle carried to the screen, widened by a pixel and cut to the
// tile's own quad.
MVCanvasTileRasterizer::Box MVGLDisplayView::changedBoxOfTile(const MVCanvasDrawTile& tile, float scale) const {
    using Rasterizer = MVCanvasTileRasterizer;
    std::array<CGPoint, 4> corners{};
    for (size_t i = 0; i < 4; ++i) corners[i] = CGPointMake(tile.vertices[i].x * scale, tile.vertices[i].y * scale);
    const Rasterizer::Box quad = Rasterizer::boundsOfQuad(corners, backingWidth_, backingHeight_);
    const CGRect changed = tile.tile ? CGRectIntersection(tile.changedRectInDocumentSpace, tile.tile->rectInDocumentSpace())
                                     : CGRectNull;
    // Without a usable changed rectangle the whole tile is repainted. That covers an entry with no
    // tile, a change that does not meet the tile, and an infinite rectangle.
    if (CGRectIsNull(changed) || CGRectIsInfinite(tile.changedRectInDocumentSpace)) return quad;
    const double x0 = CGRectGetMinX(changed), x1 = CGRectGetMaxX(changed);
    const double y0 = CGRectGetMinY(changed), y1 = CGRectGetMaxY(changed);
    std::array<CGPoint, 4> changedCorners = {CGPointMake(x0, y0), CGPointMake(x1, y0), CGPointMake(x0, y1),
                                             CGPointMake(x1, y1)};
    for (CGPoint& p : changedCorners) {
        // Document space to view points through the canvas transform, then to pixels through the
        // scale. All four corners are needed because a rotated rectangle's bounds can come from
        // any of them.
        p = CGPointApplyAffineTransform(p, canvasTransform_);
        p = CGPointMake(p.x * scale, p.y * scale);
    }
    Rasterizer::Box box = Rasterizer::boundsOfQuad(changedCorners, backingWidth_, backingHeight_);
    // Filtering reads a texel beyond what changed.
    box = {box.x - 1, box.y - 1, box.width + 2, box.height + 2};
    // Widening may have pushed the box past the tile. A box of {9, 9, 22, 22} against a quad of
    // {0, 0, 25, 25} becomes {9, 9, 16, 16}; if they do not overlap, the result is an empty box.
    const int32_t left = std::max(box.x, quad.x), top = std::max(box.y, quad.y);
    const int32_t right = std::min(box.x + box.width, quad.x + quad.width);
    const int32_t bottom = std::min(box.y + box.height, quad.y + quad.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// Paints the tiles into picture_ for one box of the drawable and uploads that box. It first
// settles the box, then fills it with what lies beneath the tiles, gathers their pixels,
// rasterizes and uploads.
void MVGLDisplayView::drawTilesOnTheCPU(float scale, bool magnifyLinearly, CGPoint origin) {
    using Rasterizer = MVCanvasTileRasterizer;
    Rasterizer::Box box;
    if (cleared_) {
        box = {0, 0, backingWidth_, backingHeight_};
    } else {
        for (const MVCanvasDrawTile& tile : drawTiles_)
            if (tile.tile) box = Rasterizer::unionOfBoxes(box, changedBoxOfTile(tile, scale));
    }
    // A partial pass whose tiles changed nothing visible needs neither readback nor upload.
    if (box.isEmpty()) return;
    const auto bytes = static_cast<size_t>(box.width) * static_cast<size_t>(box.height) * 4;
    // The buffer only grows and is reused between passes. Its rows are packed to the box's width,
    // not the drawable's, so just the first `bytes` bytes count.
    if (picture_.size() < bytes) picture_.resize(bytes);
    // The drawable's texture rows run bottom up.
    const GLint textureY = backingHeight_ - box.y - box.height;
    if (cleared_) {
        // The same colour as the 0.2 of fillWithBackground(): 0.2 * 255 = 51. The two must stay
        // equal, or the background would differ between CPU and GL drawing.
        static constexpr std::array<uint8_t, 4> kBackground = {51, 51, 51, 255};
        for (size_t i = 0; i < bytes; i += 4) std::memcpy(picture_.data() + i, kBackground.data(), 4);
    } else {
        // What the box shows now, so that pixels no tile covers keep the overlays drawn there.
        setDisplayFramebuffer();
        // Readback and upload share one layout: the first row in picture_ is the lowest row of the
        // box. Rows of four-byte pixels also meet GL's default row alignment without padding.
        glReadPixels(box.x, textureY, box.width, box.height, GL_RGBA, GL_UNSIGNED_BYTE, picture_.data());
    }

    std::vector<Rasterizer::Tile> tiles;
    tiles.reserve(drawTiles_.size());
    // Counts the row buffers in use during this call. Each tile read back needs its own, since its
    // pixels pointer is used only later, in Rasterizer::draw().
    size_t scratchUsed = 0;
    for (const MVCanvasDrawTile& entry : drawTiles_) {
        if (!entry.tile) continue;
        KivStorage2& storage = *entry.tile;
        Rasterizer::Tile tile;
        for (size_t i = 0; i < 4; ++i)
            tile.corners[i] = CGPointMake(entry.vertices[i].x * scale, entry.vertices[i].y * scale);
        tile.textureCoords = entry.textureCoords;
        tile.magnifyLinearly = magnifyLinearly;
        // A tile of one colour is settled before unswapping, as it needs no pixels at all.
        if (storage.plainColor()) {
            const Color& colour = *storage.plainColor();
            tile.color = {to8Bit(colour.red()), to8Bit(colour.green()), to8Bit(colour.blue()), to8Bit(colour.alpha())};
            tiles.push_back(tile);
            continue;
        }
        // A tile whose pixels cannot be brought back is left out, and what was in the box shows in
        // its place.
        if (!storage.unswapIfNecessary()) continue;
        tile.width = storage.width();
        tile.height = storage.height();
        tile.bytesPerRow = storage.bytesPerRow();
        // Pixels already in main memory are used where they are, without a copy, so the storage
        // must keep them until Rasterizer::draw() has run.
        if (storage.data8()) {
            tile.pixels = storage.data8();
            tile.rowCount = tile.height;
        } else {
            // Only the rows the box shows are read back from the texture.
            const auto [first, count] = Rasterizer::texelRowsForBox(tile, box);
            if (count < 1) continue;
            // Adding a buffer does not move the bytes of the earlier ones, so the pixel pointers
            // already stored in `tiles` stay valid.
            if (tileRows_.size() <= scratchUsed) tileRows_.emplace_back();
            std::vector<uint8_t>& rows = tileRows_[scratchUsed];
            rows.resize(static_cast<size_t>(count) * static_cast<size_t>(tile.bytesPerRow));
            // On failure scratchUsed is not raised, and the next tile takes over this buffer.
            if (!storage.copyRowsTo(first, count, rows.data())) continue;
            ++scratchUsed;
            tile.pixels = rows.data();
            tile.firstRow = first;
            tile.rowCount = count;
        }
        tiles.push_back(tile);
    }
    // Reading tiles back binds their framebuffers.
    setDisplayFramebuffer();
    Rasterizer::draw(tiles, {origin.x * scale, origin.y * scale, 8.0 * scale}, box, picture_.data());
    KivGPUContext::sharedContext()->bindTexture(viewTexture_, GL_TEXTURE0, GL_NEAREST, GL_CLAMP_TO_EDGE);
    // Replaces only the box, so the rest of the drawable keeps its earlier picture.
    glTexSubImage2D(GL_TEXTURE_2D, 0, box.x, textureY, box.width, box.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture_.data());
    useDisplayProgram();
}

void MVGLDisplayView::finishDrawing() {
    // Lets the drawn storages be swapped out again, so it belongs after draw() has sampled their
    // textures. drawTiles_ is not emptied here; a second call would release the same storages
    // again.
    for (const MVCanvasDrawTile& tile : drawTiles_)
        if (tile.storage) tile.storage->unpreventFromSwapping();
}

// --- Overlays ----------------------------------------------------------------------------------

void MVGLDisplayView::drawRectInDocumentSpace(const std::array<CGPoint, 4>& points) {
    std::array<CGPoint, 4> device{};
    for (size_t i = 0; i < 4; ++i)
        device[i] = normalisedDeviceCoordinates(CGPointApplyAffineTransform(points[i], canvasTransform_));
    drawQuad(device);
}

void MVGLDisplayView::drawRectFrom4PointsInScreenSpace(const std::array<CGPoint, 4>& points) {
    std::array<CGPoint, 4> device{};
    for (size_t i = 0; i < 4; ++i) device[i] = normalisedDeviceCoordinates(points[i]);
    drawQuad(device);
}

void MVGLDisplayView::drawBorder() {
    const auto canvas = canvas_.lock();
    const auto image = MVCanvasController::activeImage();
    if (!canvas || !image) return;
    useFlatProgram(Color::blackColor(), 1.0f);
    // One view point expressed in document units, which keeps the line equally thick on screen
    // whatever the zoom; at 200 % it is 0.5. The four strips lie wholly outside the image, from -b
    // to 0 and from the far edge to b beyond it, so they hide no image pixels.
    const double b = static_cast<float>(canvas->convertSizeToDocumentSpace(CGSizeMake(1, 1)).width);
    const double w = image->size().width, h = image->size().height;
    drawRectInDocumentSpace({CGPointMake(-b, -b), CGPointMake(w + b, -b), CGPointMake(w + b, 0), CGPointMake(-b, 0)});
    drawRectInDocumentSpace({CGPointMake(-b, h), CGPointMake(w + b, h), CGPointMake(w + b, h + b), CGPointMake(-b, h + b)});
    drawRectInDocumentSpace({CGPointMake(-b, -b), CGPointMake(0, -b), CGPointMake(0, h + b), CGPointMake(-b, h + b)});
    drawRectInDocumentSpace({CGPointMake(w, -b), CGPointMake(w + b, -b), CGPointMake(w + b, h + b), CGPointMake(w, h + b)});
    useDisplayProgram();
}

bool MVGLDisplayView::canDrawShadow() const {
    const auto image = MVCanvasController::activeImage();
    if (!image) return false;
    const double w = image->size().width, h = image->size().height;
    const CGAffineTransform& t = canvasTransform_;
    // The sums are the x and y distances on screen from the image's origin corner to its opposite
    // corner. A 100 by 50 image at 50 % gives 50 and 25, too small. Unrotated, 30 is also the size
    // at which the middle pieces of drawShadow() shrink to nothing: two ends of 16 points less two
    // border points.
    return std::min(w * t.a + h * t.c, w * t.b + h * t.d) >= 30;
}

void MVGLDisplayView::loadShadowTexturesIfNecessary() {
    // The first slot stands for the whole set, so the images are loaded at the first shadow only.
    if (shadowStorages_[0]) return;
    for (size_t i = 0; i < kShadowImages.size(); ++i) {
        const QImage image(QStringLiteral(":/canvas/") + QString::fromLatin1(kShadowImages[i]));
        auto storage = KivStorage2::initWithOSImage(image);
        // An image that cannot be loaded leaves its slot empty, and drawShadowQuad() skips that
        // piece.
        if (!storage) continue;
        storage->setName(QStringLiteral("Shadow%1").arg(i));
        storage->preventFromSwapping();
        shadowStorages_[i] = std::move(storage);
    }
    // Loading binds framebuffers of its own.
    setDisplayFramebuffer();
}

void MVGLDisplayView::drawShadowQuad(int index, double x0, double x1, double y0, double y1) {
    const auto& storage = shadowStorages_[static_cast<size_t>(index)];
    if (!storage) return;
    // Must come before texture() is asked, so that the storage has a texture to bind.
    storage->loadToVRAMForReadingAndWriting();
    KivGPUContext::sharedContext()->bindTexture(storage->texture(), GL_TEXTURE0, GL_LINEAR, GL_LINEAR,
                                                GL_CLAMP_TO_EDGE);
    std::array<CGPoint, 4> device{};
    const std::array<CGPoint, 4> corners = {CGPointMake(x0, y0), CGPointMake(x1, y0), CGPointMake(x0, y1),
                                            CGPointMake(x1, y1)};
    // The corners go through the canvas transform, so the shadow turns and moves with the image.
    for (size_t i = 0; i < 4; ++i)
        device[i] = normalisedDeviceCoordinates(CGPointApplyAffineTransform(corners[i], canvasTransform_));
    drawTexturedQuad(device, {0, 0, 1, 0, 0, 1, 1, 1}, shadowTextureCoordinateAttribute_);
}

void MVGLDisplayView::drawShadow() {
    if (!canDrawShadow() || !shadowProgram_) return;
    const auto canvas = canvas_.lock();
    const auto image = MVCanvasController::activeImage();
    if (!canvas || !image) return;
    loadShadowTexturesIfNecessary();
    KivGPUContext::setActiveShaderProgram(shadowProgram_);
    glEnable(GL_BLEND);
    // Colour is mixed by the shadow's alpha, but alpha itself adds up as source + destination * (1
    // - source). Over the opaque background a shadow alpha of 0.25 gives 0.25 + 0.75 = 1, so the
    // drawable stays opaque; the colour factors would give 0.8125.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    shadowProgram_->setUniformInt(0, shadowInputTextureUniform_);
    const double b = static_cast<float>(canvas->convertSizeToDocumentSpace(CGSizeMake(1, 1)).width);
    // The shadow is 16 view points wide and starts outside the border. At 200 % b is 0.5 and e is
    // 8, so the top-left corner piece spans -8.5 to -0.5 both ways in document units.
    const double e = static_cast<float>(canvas->convertSizeToDocumentSpace(CGSizeMake(16, 16)).width);
    const double w = image->size().width, h = image->size().height;
    // Top row, the two sides from top to bottom, bottom row; a quad whose x runs
    // backwards shows its image mirrored.
    drawShadowQuad(1, -b - e, -b, -b - e, -b);
    drawShadowQuad(2, -b, e - b, -b - e, -b);
    // Only the edge pieces stretch with the image; corners and ends keep their 16 points. This one
    // runs from where the left end stops, e - b, to where the right end begins, w - e + b.
    drawShadowQuad(0, e - b, w - e + b, -b - e, -b);
    drawShadowQuad(2, w + b, w - e + b, -b - e, -b);
    drawShadowQuad(1, w + b + e, w + b, -b - e, -b);
    drawShadowQuad(3, -b - e, -b, -b, e - b);
    drawShadowQuad(3, w + b + e, w + b, -b, e - b);
    drawShadowQuad(4, -b - e, -b, e - b, h - e + b);
    drawShadowQuad(4, w + b + e, w + b, e - b, h - e + b);
    drawShadowQuad(5, -b - e, -b, h - e + b, h + b);
    drawShadowQuad(5, w + b + e, w + b, h - e + b, h + b);
    drawShadowQuad(6, -b - e, -b, h + b, h + b + e);
    drawShadowQuad(7, -b, e - b, h + b, h + b + e);
    drawShadowQuad(8, e - b, w - e + b, h + b, h + b + e);
    drawShadowQuad(7, w + b, w - e + b, h + b, h + b + e);
    drawShadowQuad(6, w + b + e, w + b, h + b, h + b + e);
    // Blending is on for these quads only; the guidelines that follow are drawn without it.
    glDisable(GL_BLEND);
    useDisplayProgram();
}

void MVGLDisplayView::drawGuidelines() {
    const auto canvas = canvas_.lock();
    const auto image = MVCanvasController::activeImage();
    if (!canvas || !image || !image->guidelines()) return;
    const auto& guidelines = image->guidelines();
    // Brought up to date before the grids below are asked for.
    guidelines->updateGridVisibility();
    bool drew = false;
    // The points come from the guidelines in screen space already, so the canvas transform is not
    // applied again. The colour is set for each quad because it lives in a uniform of the flat
    // program.
    const auto quad = [&](const std::array<CGPoint, 4>& points, const Color& color) {
        useFlatProgram(color, 1.0f);
        drawRectFrom4PointsInScreenSpace(points);
        drew = true;
    };
    if (image->drawGuidelines()) {
        // Selected guidelines are yellow, the other static ones cyan, and the dynamic ones below
        // magenta.
        for (const auto& guideline : guidelines->staticGuidelines())
            quad(guideline->screenPoints(*canvas), guideline->selected() ? Color::colorWithRed(1, 1, 0, 1)
                                                                         : Color::colorWithRed(0, 1, 1, 1));
        const auto tool = std::dynamic_pointer_cast<KivToolInterface>(KivPresetGroup::activeTool());
        // Dynamic guidelines appear only while a tool gesture is running, unless the active tool
        // insists on them. The cast yields null for a tool without this interface, and the gesture
        // alone then decides.
        if ((tool && tool->forceShowingDynamicGuidelines()) ||
            KivProcessingManager::sharedInstance().hasToolGestureStarted()) {
            for (const auto& guideline : guidelines->dynamicGuidelines())
                if (guideline->visible()) quad(guideline->screenPoints(*canvas), Color::colorWithRed(1, 0, 1, 1));
        }
    }
    if (image->drawPixelGrid() && guidelines->shouldDisplayPixelGrid()) {
        for (const auto& points : guidelines->pixelGridArrayOfPoints()) quad(points, Color::colorWithWhite(0.8, 1));
    }
    if (image->drawGrid()) {
        // Limits the grid to lines that can be seen. Horizontal lines are placed by their y, so
        // they take the vertical extent of the visible rectangle, and vertical lines the
        // horizontal one.
        const CGRect visible = canvas->canvasRectInDocumentSpace();
        const std::array<std::pair<int, std::pair<double, double>>, 2> ranges = {
            std::make_pair(KivGuidelineDirectionHorizontal,
                           std::make_pair(CGRectGetMinY(visible), CGRectGetMaxY(visible))),
            std::make_pair(KivGuidelineDirectionVertical,
                           std::make_pair(CGRectGetMinX(visible), CGRectGetMaxX(visible)))};
        for (const auto& [direction, range] : ranges) {
            for (const KivGuideline& line : guidelines->gridGuidelines(direction, range.first, range.second, true))
                quad(line.screenPoints(*canvas), Color::colorWithWhite(line.subdivision() ? 0.8 : 0.4, 1));
        }
    }
    // The program needs restoring only if a quad switched it.
    if (drew) useDisplayProgram();
}

// Draws the selection's points, which must already have gone through
// prepareAntsForOpenGLDisplay(), as no transform is applied here. `count` counts x, y pairs, not
// floats. The flat program stays active afterwards and nothing is presented.
void MVGLDisplayView::drawMarchingAnts(const float* points, int32_t count, const Color& color) {
    if (!points || count < 1 || !marchingAntsProgram_) return;
    setDisplayFramebuffer();
    // A point is as wide as one view point, which is 2 pixels at a scale of 2.
    useFlatProgram(color, static_cast<float>(contentScaleFactor_));
    KivGPUContext::sharedContext()->bindBuffer(0);
    const auto position = static_cast<GLuint>(displayPositionAttribute_);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, points);
    glDrawArrays(GL_POINTS, 0, count);
}

void MVGLDisplayView::prepareAntsForOpenGLDisplay(const KivAntsPointList& points) {
    // The selection keeps the points for drawing and hands them over to be
    // converted where they are.
    prepareAntsForOpenGLDisplay(const_cast<float*>(points.points), points.count);
}

// Converts x, y pairs from view points to device coordinates by the formula of
// normalisedDeviceCoordinates(). The input is overwritten, so each set of points may pass through
// only once. With a backing of 800 by 600 and a scale of 2, (300, 225) becomes (0.5, -0.5).
void MVGLDisplayView::prepareAntsForOpenGLDisplay(float* points, int32_t count) const {
    if (!points || count < 1) return;
    const auto f = static_cast<float>(contentScaleFactor_);
    const float width = static_cast<float>(backingWidth_) / f;
    const float height = static_cast<float>(backingHeight_) / f;
    for (int32_t i = 0; i < count; ++i) {
        float& x = points[2 * i];
        float& y = points[2 * i + 1];
        x = x / width * 2.0f - 1.0f;
        y = (1.0f - y / height) * 2.0f - 1.0f;
    }
}
