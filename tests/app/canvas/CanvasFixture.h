#pragma once

#include "app/canvas/CanvasView.h"
#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVDisplayLink.h"
#include "app/canvas/MVGLDisplayView.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivProcessingManager.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

// A real canvas view on screen under Xvfb showing one document through a
// controller whose frames the test runs itself.
class CanvasFixture : public ::testing::Test {
protected:
    static constexpr int kViewWidth = 64;
    static constexpr int kViewHeight = 48;

    void SetUp() override {
        MainScreen::setScaleOverride(1.0);
        MediaClock::setManual();
        MainQueue::shared().reset();
        MainQueue::shared().setMainThread();
        KivProcessingManager::resetSharedInstance();
        view = std::make_unique<CanvasView>();
        view->resize(kViewWidth, kViewHeight);
        view->show();
        // The first paint creates the widget's context and lays the drawable out.
        (void)view->grabFramebuffer();
    }

    void TearDown() override {
        if (controller) controller->cleanup();
        controller.reset();
        KivGraphActiveImage::reset();
        if (image) image->cleanup();
        image.reset();
        canvas.reset();
        view.reset();
        MainQueue::shared().drain();
        KivProcessingManager::resetSharedInstance();
        MainTimer::reset();
        MediaClock::reset();
        MainScreen::setScaleOverride(std::nullopt);
    }

    // A document of the size with one layer of the straight colour, shown at
    // the transform, enabled and active.
    void showDocument(CGSize size, const Color& colour, CGAffineTransform transform = CGAffineTransformIdentity) {
        image = KivImage3::initWithSize(size);
        image->undoManager()->setGroupsByEvent(false);
        layer = KivLayer3::initWithImage(image, size, colour);
        image->rootLayers()->attachMerger(layer, 0);
        canvas = KivCanvas::init(image->notificationCenter());
        image->setCanvas(canvas);
        const std::weak_ptr<KivImage3> weak = image;
        KivGraphActiveImage::setSource([weak] { return weak.lock(); });
        controller = view->makeCanvasController(
            image, [](MVDisplayLink::Frame frame) { return MVDisplayLink::manualLinkWithFrame(std::move(frame)); });
        controller->setEnabled(true);
        canvas->setCanvasTransform(transform);
    }

    // Frames until the pending refresh has been processed and drawn.
    void runFrames() {
        for (int i = 0; i < 4 && (controller->refresh() != MVCanvasRefreshNone || controller->process()); ++i) {
            controller->displayLinkCallback();
            MainQueue::shared().drain();
        }
    }

    // The view as it is on screen, one pixel per point.
    QColor shownAt(int x, int y) { return view->grabFramebuffer().pixelColor(x, y); }

    static void expectColour(const QColor& actual, double r, double g, double b, double tolerance = 1.5 / 255) {
        EXPECT_NEAR(actual.redF(), r, tolerance) << "red of " << actual.name().toStdString();
        EXPECT_NEAR(actual.greenF(), g, tolerance) << "green of " << actual.name().toStdString();
        EXPECT_NEAR(actual.blueF(), b, tolerance) << "blue of " << actual.name().toStdString();
    }

    std::unique_ptr<CanvasView> view;
    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivCanvas> canvas;
    std::shared_ptr<MVCanvasController> controller;
};
