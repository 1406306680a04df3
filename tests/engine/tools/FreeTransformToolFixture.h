/*
 * Builds a small document with the free transform tool ready to run on it, and gives tests the
 * means to drive the tool and read back what it did. The tool exists but is not yet active after
 * SetUp, so activation data or a canvas can be supplied first. A test then activates it and works
 * it through pen drags, typed values or options. Results are read from the four corner helpers or
 * from the layer's pixels.
 */
#pragma once

#include "engine/tools/KivFreeTransformTool.h"

#include "tests/engine/brush/DrawableTestSupport.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/support/ImageComparison.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivSelectionTools.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivNullTool.h"
#include "engine/tools/KivSelectionToolsDispatcher.h"
#include "foundation/NSValueKivPrPoint.h"
#include "platform/CGGeometryDictionary.h"
#include "platform/MainQueue.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"

#include <QColor>
#include <QImage>
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace freetransformtests {

// Converts degrees to the radians that the maths functions take: 90 * kDegree is about 1.5708.
constexpr double kDegree = std::numbers::pi / 180;

class CanvasViewOfTheDocument : public KivCanvasView {
public:
    // Has to stay equal to W by H in the fixture below, so that the view and the document have the
    // same extent.
    CGSize frameSize() const override { return CGSizeMake(32, 24); }
};

// A 32 × 24 document with one opaque grey layer, selected, and the free
// transform tool active on it: the frame starts on (0, 0, 32, 24).
class KivFreeTransformToolTest : public DrawableTest {
protected:
    static constexpr int W = 32, H = 24;
    KivFreeTransformToolTest() : DrawableTest(CGSizeMake(W, H)) {}

    void SetUp() override {
        DrawableTest::SetUp();
        layer = attachedLayer(Color::colorWithRed(0.5, 0.5, 0.5, 1));
        image->activateMerger(layer);
        tools.start(image);
        KivImageHelper::installDefaultFactory();
        KivSelectionTools::setShared(std::make_shared<KivSelectionToolsDispatcher>());
        previous = KivPresetItem::make<KivNullTool>();
        // A null tool holds the active place until activate() runs, so the switch to the transform
        // tool starts from a known tool.
        tools.container->setActiveTool(previous);
        tool = KivPresetItem::make<KivFreeTransformTool>();
    }

    void TearDown() override {
        // The tool goes before the services it works with, and the image lets go of the canvas
        // before the canvas is released. The selection tools and the helper factory are shared by
        // the whole process, so they are cleared to keep one test's setup out of the next.
        tool.reset();
        tools.stop();
        image->setCanvas(std::weak_ptr<KivCanvas>());
        canvas.reset();
        KivSelectionTools::setShared(nullptr);
        KivImageHelper::setFactory(nullptr);
        DrawableTest::TearDown();
    }

    void activate() {
        tools.container->setActiveTool(tool);
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_EQ(tools.container->activeTool(), tool);
    }

    // The order is row by row, top left, top right, bottom left, bottom right, and not around the
    // outline. Expected corners must be listed the same way, and frameTransform passes them on by
    // these positions.
    std::vector<CGPoint> corners() const {
        return {tool->topLeftHelper()->locationInDocumentSpace(), tool->topRightHelper()->locationInDocumentSpace(),
                tool->bottomLeftHelper()->locationInDocumentSpace(), tool->bottomRightHelper()->locationInDocumentSpace()};
    }

    void expectCorners(const std::vector<CGPoint>& expected) const {
        const auto actual = corners();
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3) << "corner " << i;
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3) << "corner " << i;
        }
    }

    // The matrix from the content rectangle to the frame's corners.
    KivPerspectiveTransform frameTransform(CGRect content = CGRectMake(0, 0, W, H)) const {
        // Read from the helpers at the time of the call, so the matrix follows the frame as it is
        // now. On the untouched frame the default content maps onto itself, (16, 12) to (16, 12).
        const auto c = corners();
        return KivPerspectiveTransformMakeRectToQuad(content, c[0], c[1], c[2], c[3]);
    }

    std::vector<uint8_t> layerPixels() {
        const auto ram = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        // The pixels are taken out before cleanup() gives up the storage they are read from.
        auto pixels = pixelsOf(*ram);
        ram->cleanup();
        return pixels;
    }

    void type(const char* key, double value) { tool->properties()->setFloat(static_cast<float>(value), QLatin1String(key)); }
    void setOption(const char* key, int value) { tool->properties()->setInteger(value, QLatin1String(key)); }

    // Shows the image on a canvas at the zoom: guideline snapping then reaches
    // 20 view points, and nudges follow the zoom.
    void showOnCanvas(double zoom) {
        // The fixture's member keeps the canvas alive while the image refers to it. View, drawing
        // size and document are all 32 by 24, so the zoom is the only scale a test varies.
        canvas = KivCanvas::init(image->notificationCenter());
        canvas->setCanvasView(std::make_shared<CanvasViewOfTheDocument>());
        canvas->setOpenGLSize(CGSizeMake(W, H));
        canvas->setScaleFactor(zoom);
        image->setCanvas(canvas);
    }

    // Active on a frame given as activation data, untransformed.
    void activateOn(CGRect bounds) {
        // The bounds go in before activation, so the tool has them when it starts.
        tool->setActivateData({{QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(bounds)}});
        activate();
    }

    // A pen drag in the view (document space at zoom 1) through the points given, then lifted.
    void drag(const std::vector<CGPoint>& points) {
        // Needs at least one point; a single point makes a press and a lift with no move. Three
        // points give two moves, 0.02 s apart on the test clock, and the lift happens at the last
        // point with no further time passing.
        KivTouch touch = stylusTouchAt(points.front());
        tool->touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
        for (std::size_t i = 1; i < points.size(); ++i) {
            MediaClock::advance(0.02);
            touch = stylusTouchAt(points[i]);
            tool->touchesMoved({touch}, touchEventOf(touch), &view, -1.0);
        }
        tool->touchesEnded({touch}, touchEventOf(touch), &view, -1.0);
        // Runs the work the drag left on the main queue, so that the caller checks a settled
        // state.
        MainQueue::shared().drain();
    }

    PaintingToolsSupport tools;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivToolInterface> previous;
    std::shared_ptr<KivFreeTransformTool> tool;
    QObject view;
    std::shared_ptr<KivCanvas> canvas;
};

}  // namespace freetransformtests
