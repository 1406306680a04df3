/*
 * Builds a working canvas, document and tool around the base fixture's image, and takes them apart
 * again after the test. Setup goes from the outside in: manual clock and input state, canvas,
 * layers, active document, then the tool, which is activated last. The clock, event state,
 * modifier source, image factory and active document are shared by the process, so TearDown has to
 * put them back. Helpers fill a new layer from a function of x and y and read single pixels back
 * for comparison.
 */
#pragma once

#include "engine/tools/KivImageDocument.h"

#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/engine/tools/PaintingToolsSupport.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivModifierKeys.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"

#include <QObject>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

// A tool of class T on a real document shown at zoom 1 (view points are
// document pixels) in a view of the given size, with the real handles, driven
// through the tool's touch handling; the keyboard modifiers are `flags`, and
// the info bar and alert requests are recorded. Subclasses add their layers
// in addLayers, before the document becomes the active one.
template <typename T>
class DocumentToolTest : public DocumentGraphTest {
protected:
    using Pixel = std::array<uint8_t, 4>;

    DocumentToolTest(CGSize documentSize, CGSize viewSize) : DocumentGraphTest(documentSize), viewSize_(viewSize) {}

    virtual void addLayers() {}

    // A subclass that overrides this must call it first, because the image used here comes from
    // the base SetUp.
    void SetUp() override {
        DocumentGraphTest::SetUp();
        // Time stands at 1000 until a test moves it, so results that depend on time do not vary
        // with the speed of the machine.
        MediaClock::setManual(1000.0);
        KivEvent::resetClassState();
        // Reads `flags` at the moment of asking, so a test can change the modifiers in the middle
        // of a gesture. The callback points at this fixture and must be removed before the fixture
        // is destroyed.
        KivModifierKeys::setSource([this] { return flags; });
        KivImageHelper::installDefaultFactory();
        canvas = KivCanvas::init(image->notificationCenter());
        canvas->setCanvasView(std::make_shared<FixedView>(viewSize_));
        canvas->setOpenGLSize(viewSize_);
        canvas->setScaleFactor(1);
        image->setCanvas(canvas);
        addLayers();
        document = KivImageDocument::initWithImage(image);
        // The callback holds its own reference to the document, which therefore lives on until the
        // active document is reset, even if the member is cleared before that.
        const auto shown = document;
        KivActiveDocument::setSource([shown] { return shown; });
        tool = std::dynamic_pointer_cast<T>(T::itemClass().instantiate());
        // A failed assertion leaves SetUp at once, yet TearDown still runs; that is why it tests
        // `tool` before deactivating it.
        ASSERT_TRUE(tool);
        tool->activate();
        // Registered after activation, so the lists begin with requests made by the test's own
        // actions and not with those posted while the tool started.
        NotificationCenter::defaultCenter()->addObserver(this, KivInfoBarRequestNotification, nullptr,
                                                         [this](const Notification& n) { infos << n.object().toMap(); });
        NotificationCenter::defaultCenter()->addObserver(this, KivShowAlertRequestNotification, nullptr,
                                                         [this](const Notification& n) { alerts << n.object().toMap(); });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(this);
        // The tool is deactivated while the document and canvas still exist, as it may need them
        // to finish its work.
        if (tool) tool->deactivate();
        tool.reset();
        KivImageHelper::setFactory(nullptr);
        KivActiveDocument::reset();
        KivModifierKeys::reset();
        KivEvent::resetClassState();
        MediaClock::reset();
        document.reset();
        layer.reset();
        // The image is given just a weak reference to the canvas, so the fixture's member keeps
        // the canvas alive during the test.
        image->setCanvas(std::weak_ptr<KivCanvas>());
        canvas.reset();
        DocumentGraphTest::TearDown();
    }

    // A new top layer over the whole document with the colour of each pixel.
    std::shared_ptr<KivLayer3> addLayerOf(const std::function<Pixel(int x, int y)>& colour) {
        const int w = static_cast<int>(image->size().width), h = static_cast<int>(image->size().height);
        auto added = KivLayer3::initWithImage(image);
        // Inserting at the current count puts the layer above those already there.
        image->rootLayers()->attachMerger(added, image->rootLayers()->numberOfMergers());
        std::vector<uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel c = colour(x, y);
                std::copy(c.begin(), c.end(), pixels.begin() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4);
            }
        // The pixels go straight into the full-size level as tightly packed rows of w * 4 bytes.
        // The content bounds and the graph are invalidated afterwards, so that neither keeps
        // results from before the pixels were loaded.
        added->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, image->size(), w * 4, 4,
                                                               CGPointMake(0, 0));
        added->invalidateContentBounds();
        image->invalidateGraph();
        return added;
    }
    // A layer's pixel at a document point; clear where it has none.
    static Pixel pixelAt(KivLoadContentMerger& merger, int x, int y) {
        // Asks for a single pixel. The answer can be null or have no area where the layer holds
        // nothing, and both cases return four zeros.
        const auto ram = merger.getContentRAMStorageInRect(CGRectMake(x, y, 1, 1));
        if (!ram) return {};
        Pixel pixel{};
        if (ram->width() > 0 && ram->height() > 0) {
            const auto bytes = GraphTest::pixelsOf(*ram);
            if (bytes.size() >= 4) pixel = {bytes[0], bytes[1], bytes[2], bytes[3]};
        }
        // The bytes were copied out above, so the storage can be released before returning.
        ram->cleanup();
        return pixel;
    }

    std::int64_t flags = 0;
    QObject view;
    std::shared_ptr<KivCanvas> canvas;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivImageDocument> document;
    std::shared_ptr<T> tool;
    QList<QVariantMap> infos, alerts;

private:
    // Reports a constant size in place of a real window, so the view geometry is the same on any
    // machine.
    class FixedView : public KivCanvasView {
    public:
        explicit FixedView(CGSize size) : size_(size) {}
        CGSize frameSize() const override { return size_; }

    private:
        CGSize size_;
    };

    // Kept from the constructor because the canvas that needs it is not created until SetUp.
    CGSize viewSize_;
};
