#pragma once

#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivSelectRectTool.h"
#include "engine/tools/KivShapeToolHandles.h"

#include "tests/engine/document/DocumentGraphTest.h"
#include "tests/engine/tools/ToolTestFixtures.h"
#include "tests/support/TestSupport.h"

#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivSelectionTools.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivEvent.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/MediaClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

// A 40 × 30 document with one selected raster layer, shown as the active
// document, and the rectangle select tool active (its handles reachable by the
// selection's undo steps); helpers read the mask back and load the layer.
class SelectToolDocumentTest : public DocumentGraphTest {
protected:
    SelectToolDocumentTest() : DocumentGraphTest(CGSizeMake(40, 30)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        MediaClock::setManual(1000.0);
        KivEvent::resetClassState();
        layer = KivLayer3::initWithImage(image);
        image->rootLayers()->attachMerger(layer, 0);
        layer->properties()->setBool(true, "selected");
        image->updateActiveLayer();
        document = KivImageDocument::initWithImage(image);
        const auto shown = document;
        KivActiveDocument::setSource([shown] { return shown; });
        tool = std::dynamic_pointer_cast<KivSelectRectTool>(KivSelectRectTool::itemClass().instantiate());
        ASSERT_TRUE(tool);
        KivPresetGroup::setActiveToolProvider([this] { return tool; });
        KivSelectionTools::setShared(std::make_shared<KivShapeToolHandles>());
        KivImageHelper::installDefaultFactory();
        tool->activate();
    }
    void TearDown() override {
        tool->deactivate();
        KivSelectionTools::setShared(nullptr);
        KivImageHelper::setFactory(nullptr);
        KivPresetGroup::setActiveToolProvider(nullptr);
        tool.reset();
        KivActiveDocument::reset();
        KivEvent::resetClassState();
        MediaClock::reset();
        document.reset();
        DocumentGraphTest::TearDown();
    }

    void drag(CGPoint from, CGPoint to) { tooltests::dragTool(*tool, from, to); }

    // The mask's values over the document, row by row.
    std::vector<uint8_t> maskBytes() {
        const auto copy = image->selectable()->getTiledBuffer()->getRAMStorageWithRect(CGRectMake(0, 0, 40, 30));
        std::vector<uint8_t> bytes(40 * 30);
        for (int y = 0; y < 30; ++y)
            std::copy_n(copy->data8() + y * copy->bytesPerRow(), 40, bytes.begin() + y * 40);
        copy->cleanup();
        return bytes;
    }

    // The rectangle of mask values of 128 or more, as x y w h; empty when none.
    QString selectedRect() {
        const auto copy = image->selectable()->getTiledBuffer()->getRAMStorageWithRect(CGRectMake(0, 0, 40, 30));
        int minX = 40, minY = 30, maxX = -1, maxY = -1;
        for (int y = 0; y < copy->height(); ++y)
            for (int x = 0; x < copy->width(); ++x)
                if (copy->data8()[y * copy->bytesPerRow() + x] >= 128) {
                    minX = std::min(minX, x), minY = std::min(minY, y);
                    maxX = std::max(maxX, x), maxY = std::max(maxY, y);
                }
        copy->cleanup();
        if (maxX < 0) return QString();
        return QStringLiteral("%1 %2 %3 %4").arg(minX).arg(minY).arg(maxX - minX + 1).arg(maxY - minY + 1);
    }

    // Loads the layer opaque white with 10 × 10 red blocks whose top left corners are the points.
    void paintRedBlocks(const std::vector<CGPoint>& corners) { paintBlocks(*layer, corners, {255, 0, 0, 255}, 255); }
    // Loads a layer with the background byte in every channel and 10 × 10 blocks of the colour.
    static void paintBlocks(KivLayer3& target, const std::vector<CGPoint>& corners, std::array<uint8_t, 4> colour,
                            uint8_t background) {
        std::vector<uint8_t> pixels(40 * 30 * 4, background);
        for (const CGPoint& c : corners)
            for (int y = int(c.y); y < int(c.y) + 10; ++y)
                for (int x = int(c.x); x < int(c.x) + 10; ++x)
                    std::copy(colour.begin(), colour.end(), pixels.begin() + (y * 40 + x) * 4);
        target.contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(40, 30), 40 * 4, 4,
                                                               CGPointMake(0, 0));
    }

    // The handles' places as "x0 y0 x1 y1" (top-left, bottom-right); empty without handles.
    QString handles() const {
        const auto& corners = tool->editingCornerHelpers();
        if (corners.size() != 4) return QString();
        const CGPoint a = corners[0]->locationInDocumentSpace(), b = corners[3]->locationInDocumentSpace();
        return QStringLiteral("%1 %2 %3 %4").arg(a.x).arg(a.y).arg(b.x).arg(b.y);
    }

    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivImageDocument> document;
    std::shared_ptr<KivSelectRectTool> tool;
};

