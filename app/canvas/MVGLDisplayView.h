#pragma once

#include "app/canvas/MVCanvasDrawTile.h"
#include "app/canvas/MVCanvasTileRasterizer.h"
#include "engine/document/KivCanvasView.h"
#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGSize.h"
#include "platform/Color.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KivCanvas;
class KivGPUProgram;
class KivStorage2;

// The canvas's drawable and everything drawn into it. The drawable is a
// texture with a framebuffer of its own in the engine's context; it keeps its
// contents between passes, so a pass may redraw only some tiles. The widget
// that shows the canvas draws that texture when it paints, and is asked to
// repaint whenever a pass presents.
//
// A pass, driven by the canvas controller: prepareToDisplay, clear (full
// refreshes only), draw (the tiles of the draw list over a checkerboard, then
// the document's border and shadow after a clear, then guides and grids),
// display, finishDrawing. The marching ants are drawn by the controller between
// draw and display. Main thread only, with the engine's context.
class MVGLDisplayView : public KivCanvasView, public std::enable_shared_from_this<MVGLDisplayView> {
public:
    // Builds the three programs; the drawable comes with the first layout.
    static std::shared_ptr<MVGLDisplayView> init();
    ~MVGLDisplayView() override;
    MVGLDisplayView(const MVGLDisplayView&) = delete;
    MVGLDisplayView& operator=(const MVGLDisplayView&) = delete;

    // Becomes the canvas's view and takes the screen's scale: a newly shown
    // document's canvas. The drawable is erased at the next layout.
    void attachToCanvas(const std::shared_ptr<KivCanvas>& canvas);
    // The canvas it is the view of; null once that has gone.
    std::shared_ptr<KivCanvas> canvas() const { return canvas_.lock(); }

    // --- The view as the canvas sees it --------------------------------------------------
    CGSize frameSize() const override { return frame_; }
    void updateOpenGLSize() override { layoutSubviews(); }
    // The selection's freshly made outline points, converted in place once.
    void prepareAntsForOpenGLDisplay(const KivAntsPointList& points) override;

    // The frame in points, set by the widget showing the drawable before it lays it out.
    void setFrameSize(CGSize size) { frame_ = size; }
    // Called after every presentation, so the widget shows the drawable again.
    void setPresentHandler(std::function<void()> handler) { presentHandler_ = std::move(handler); }
    // Screen pixels per point of the drawable.
    double contentScaleFactor() const { return contentScaleFactor_; }
    // The drawable's texture, 0 while there is none, and its size in pixels.
    uint32_t drawableTexture() const { return viewTexture_; }
    int32_t backingWidth() const { return backingWidth_; }
    int32_t backingHeight() const { return backingHeight_; }

    // --- Sizing ----------------------------------------------------------------------------
    // Re-allocates the drawable when the frame's size in pixels changed, erases it
    // the first time, and asks for a full refresh. Nothing in the background.
    void layoutSubviews();
    // The drawable exists and was erased once.
    bool isReady() const { return ready_; }

    // --- A pass --------------------------------------------------------------------------------
    void prepareToDisplay();
    // Grey 0.2; the next draw adds the border and shadow.
    void clear();
    void draw();
    void display() { presentFramebuffer(); }
    void finishDrawing();
    // Outside a pass: the whole drawable grey 0.2, at once and on either path
    // (a closed document leaves nothing behind), and presented.
    void erase();

    // Whether tiles are drawn on the CPU into one picture uploaded once per pass
    // (entries holding the display tile itself) instead of one GL draw each;
    // where the renderer itself runs on the CPU by default.
    bool drawsTilesOnTheCPU() const { return drawsTilesOnTheCPU_; }
    void setDrawsTilesOnTheCPU(bool value) { drawsTilesOnTheCPU_ = value; }

    const std::vector<MVCanvasDrawTile>& drawTiles() const { return drawTiles_; }
    void setDrawTiles(std::vector<MVCanvasDrawTile> tiles) { drawTiles_ = std::move(tiles); }
    CGAffineTransform canvasTransform() const { return canvasTransform_; }
    void setCanvasTransform(CGAffineTransform transform) { canvasTransform_ = transform; }

    // --- Drawable ------------------------------------------------------------------------------
    void createDisplayFramebuffer();
    void setDisplayFramebuffer();
    void destroyDisplayFramebuffer();
    // Finishes the engine's drawing, so the showing widget's context reads
    // complete pixels, and asks the widget to repaint.
    void presentFramebuffer();
    // Allocates the drawable at the frame's size in pixels; false when it is
    // empty or its framebuffer incomplete.
    bool resizeFromLayer();

    // --- Overlays ------------------------------------------------------------------------------
    void drawBorder();
    void drawShadow();
    // The document is at least 30 points wide and high on screen along both of
    // its transformed axes.
    bool canDrawShadow() const;
    void loadShadowTexturesIfNecessary();
    void drawGuidelines();
    // One flat quad with the current program, corners in perimeter order.
    void drawRectInDocumentSpace(const std::array<CGPoint, 4>& points);
    void drawRectFrom4PointsInScreenSpace(const std::array<CGPoint, 4>& points);
    // Points in device coordinates, one screen point each.
    void drawMarchingAnts(const float* points, int32_t count, const Color& color);
    // Screen points (x, y pairs) to device coordinates, in place.
    void prepareAntsForOpenGLDisplay(float* points, int32_t count) const;

    // Screen points to normalised device coordinates of the drawable.
    CGPoint normalisedDeviceCoordinates(CGPoint point) const;

private:
    MVGLDisplayView() = default;
    void initOpenGL();
    void initMarchingAntsOpenGL();
    void initShadowOpenGL();
    void useDisplayProgram();
    // Clears the drawable to the background grey 0.2.
    void fillWithBackground();
    void useFlatProgram(const Color& color, float pointSize);
    void drawQuad(const std::array<CGPoint, 4>& devicePoints);
    void drawTexturedQuad(const std::array<CGPoint, 4>& devicePoints, const std::array<float, 8>& textureCoordinates,
                          int32_t textureCoordinateAttribute);
    void drawShadowQuad(int index, double x0, double x1, double y0, double y1);
    // The tiles that hold their display tile, drawn on the CPU and uploaded as one
    // rectangle: the whole drawable after a clear, else what changed of them.
    void drawTilesOnTheCPU(float scale, bool magnifyLinearly, CGPoint origin);
    // The drawable pixels a CPU-drawn entry changes.
    MVCanvasTileRasterizer::Box changedBoxOfTile(const MVCanvasDrawTile& tile, float scale) const;

    std::weak_ptr<KivCanvas> canvas_;
    CGSize frame_{};
    double contentScaleFactor_ = 1;
    std::function<void()> presentHandler_;

    uint32_t viewFramebuffer_ = 0;
    uint32_t viewTexture_ = 0;
    int32_t backingWidth_ = 0;
    int32_t backingHeight_ = 0;

    std::shared_ptr<KivGPUProgram> displayProgram_;
    int32_t displayPositionAttribute_ = -1;
    int32_t displayTextureCoordinateAttribute_ = -1;
    int32_t displayInputTextureUniform_ = -1;
    int32_t displayInputHeightUniform_ = -1;
    int32_t displayTopSpacingUniform_ = -1;
    int32_t displayLeftSpacingUniform_ = -1;
    int32_t displayCheckerSizeUniform_ = -1;

    std::shared_ptr<KivGPUProgram> marchingAntsProgram_;
    int32_t marchingAntsPositionAttribute_ = -1;
    int32_t marchingAntsColorUniform_ = -1;
    int32_t marchingAntsPointSizeUniform_ = -1;

    std::shared_ptr<KivGPUProgram> shadowProgram_;
    int32_t shadowPositionAttribute_ = -1;
    int32_t shadowTextureCoordinateAttribute_ = -1;
    int32_t shadowInputTextureUniform_ = -1;

    bool ready_ = false;
    bool needsErase_ = false;
    bool cleared_ = false;
    bool drawsTilesOnTheCPU_ = false;
    // The CPU pass's picture and the tile rows it read back, kept for the next pass.
    std::vector<uint8_t> picture_;
    std::vector<std::vector<uint8_t>> tileRows_;

    std::array<std::shared_ptr<KivStorage2>, 9> shadowStorages_;
    std::vector<MVCanvasDrawTile> drawTiles_;
    CGAffineTransform canvasTransform_{};
};
