#pragma once

#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVDisplayLink.h"
#include "app/canvas/MVGLDisplayView.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivImageDocument.h"
#include "platform/Color.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"

#include <QTemporaryDir>

#include <cstddef>
#include <memory>

// The document a tool drags on in the tool benchmarks: one selected opaque
// layer of side × side pixels, the active document, shown in a 1024 × 768
// canvas at zoom 1 that draws its tiles on the CPU, fully refreshed once.
class ToolDragDocument {
public:
    static constexpr std::size_t TileBytes = 512 * 512 * 4;

    explicit ToolDragDocument(int side) {
        MainScreen::setScaleOverride(1.0);
        MainQueue::shared().reset();
        MainQueue::shared().setMainThread();
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivProcessingManager::resetSharedInstance();
        KivGPUContext::sharedContext()->useAsCurrentContext();
        image = KivImage3::initWithSize(CGSizeMake(side, side));
        auto layer = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.2, 0.6, 0.9, 1));
        image->rootLayers()->attachMerger(layer, 0);
        layer->properties()->setBool(true, "selected");
        image->updateActiveLayer();
        canvas = KivCanvas::init(image->notificationCenter());
        image->setCanvas(canvas);
        const std::weak_ptr<KivImage3> weak = image;
        KivGraphActiveImage::setSource([weak] { return weak.lock(); });
        view = MVGLDisplayView::init();
        view->setFrameSize(CGSizeMake(1024, 768));
        view->setDrawsTilesOnTheCPU(true);
        controller = MVCanvasController::initWithDocument(
            image, view, [](MVDisplayLink::Frame frame) { return MVDisplayLink::manualLinkWithFrame(std::move(frame)); });
        view->layoutSubviews();
        controller->setEnabled(true);
        canvas->setCanvasTransform(CGAffineTransformMake(1, 0, 0, 1, 0, 0));
        controller->syncFullRefresh();
        const auto document = KivImageDocument::initWithImage(image);
        KivActiveDocument::setSource([document] { return document; });
    }

    ~ToolDragDocument() {
        KivActiveDocument::reset();
        controller->cleanup();
        controller.reset();
        KivGraphActiveImage::reset();
        image->cleanup();
        image.reset();
        canvas.reset();
        view.reset();
        MainQueue::shared().drain();
        KivProcessingManager::resetSharedInstance();
        KivStorageManager::resetSharedInstance();
        MainScreen::setScaleOverride(std::nullopt);
    }

    ToolDragDocument(const ToolDragDocument&) = delete;
    ToolDragDocument& operator=(const ToolDragDocument&) = delete;

    std::size_t visibleTiles() const { return image->getGLBuffer()->visibleStorages().size(); }

    QTemporaryDir directory;
    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivCanvas> canvas;
    std::shared_ptr<MVGLDisplayView> view;
    std::shared_ptr<MVCanvasController> controller;
};
