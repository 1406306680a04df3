#include "engine/tools/KivMoveTool.h"
#include "engine/tools/KivImageDocument.h"

#include "tests/engine/tools/DocumentToolTest.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivModifierKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/CGAffineTransform.h"
#include "platform/MainQueue.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"

#include <QObject>

#include <gtest/gtest.h>

#include <limits>

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr int W = 40;
constexpr int H = 30;
constexpr double kNone = std::numeric_limits<double>::max();

// The move tool on a real 40 × 30 document with one selected raster layer
// painted opaque white with a red 10 × 10 block at (5, 5).
class KivMoveToolTest : public DocumentToolTest<KivMoveTool> {
protected:
    KivMoveToolTest() : DocumentToolTest(CGSizeMake(W, H), CGSizeMake(400, 300)) {}

    void addLayers() override {
        layer = addLayer({255, 255, 255, 255}, {255, 0, 0, 255});
        layer->properties()->setBool(true, "selected");
        image->updateActiveLayer();
    }
    void SetUp() override {
        DocumentToolTest::SetUp();
        NotificationCenter::defaultCenter()->addObserver(
            this, KivTool::ContextMenuRequestNotification, nullptr,
            [this](const Notification& n) { menus << n.object().toMap(); });
    }

    // A new top layer of the background colour with a 10 × 10 block of the colour at (5, 5).
    std::shared_ptr<KivLayer3> addLayer(std::array<uint8_t, 4> background, std::array<uint8_t, 4> block) {
        return addLayerOf([=](int x, int y) { return (x >= 5 && x < 15 && y >= 5 && y < 15) ? block : background; });
    }
    void select(CGRect rect) {
        image->undoManager()->disableUndoRegistration();
        image->selectable()->selectRectangle(rect);
        image->undoManager()->enableUndoRegistration();
    }
    void setOption(const char* key, double value) { tool->properties()->setFloat(value, QLatin1String(key)); }

    // A mouse gesture through the points, moving nowhere when given one point.
    void gesture(const std::vector<CGPoint>& points) { mouseGesture(*tool, view, points); }

    // A layer's own pixels over the document, row by row.
    static std::vector<uint8_t> pixelsOf(KivLoadContentMerger& merger) {
        const auto ram = merger.contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, 0, W, H));
        auto pixels = GraphTest::pixelsOf(*ram);
        ram->cleanup();
        return pixels;
    }
    static Pixel at(const std::vector<uint8_t>& pixels, int x, int y) {
        const auto* p = &pixels[std::size_t((y * W + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }
    CGRect maskBounds() const { return image->selectable()->contentBoundsInDocumentSpace(); }
    std::size_t layerCount() const { return image->rootLayers()->numberOfMergers(); }
    std::size_t steps() const { return image->undoManager()->undoCount(); }

    QList<QVariantMap> menus;
};

const Pixel kRed{255, 0, 0, 255};
const Pixel kWhite{255, 255, 255, 255};
const Pixel kClear{0, 0, 0, 0};

TEST_F(KivMoveToolTest, PickModeMovesNothingAndListsTheLayersUnderTheTouch) {
    setOption("mode", KivMoveTool::Pick);
    auto top = addLayer({0, 0, 0, 0}, {0, 0, 255, 255});
    top->setName(QStringLiteral("Top"));
    layer->setName(QStringLiteral("Bottom"));
    // The list is of the layers where the touch ends.
    gesture({{28, 16}, {18, 12}, {8, 8}});
    EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
    EXPECT_TRUE(CGPointEqualToPoint(top->origin(), CGPointZero));
    ASSERT_EQ(menus.size(), 1);
    QStringList names;
    for (const QVariant& entry : menus[0].value(QStringLiteral("object")).toList())
        names << entry.toMap().value(QStringLiteral("name")).toString();
    EXPECT_EQ(names, QStringList({"Top", "Bottom"}));
}

// One raster layer with a selection: a drag from a selected pixel moves the
// part only, cutting it or leaving a copy; from outside, the layer and the mask.
TEST_F(KivMoveToolTest, APartMoveNeedsOneRasterLayerAndADragFromASelectedPixel) {
    struct Case {
        const char* name;
        CGPoint start;
        bool duplicateOption, option;
        Pixel leftBehind;
        bool wholeLayer;
    };
    // The whole-layer drag comes last on purpose: the part moves' undos put back
    // copied buffers, and a later drag must move their pixels with the layer.
    for (const Case c : {Case{"cut", {8, 8}, false, false, kClear, false},
                         Case{"duplicate", {8, 8}, true, false, kRed, false},
                         Case{"option", {8, 8}, false, true, kRed, false},
                         Case{"outside", {30, 25}, false, false, kRed, true}}) {
        SCOPED_TRACE(c.name);
        select(CGRectMake(5, 5, 10, 10));
        setOption("duplicate", c.duplicateOption ? 1 : 0);
        flags = c.option ? std::int64_t(KivModifierKeys::Option) : 0;
        const auto before = pixelsOf(*layer);
        const std::size_t stepsBefore = steps();
        gesture({c.start, {c.start.x + 6, c.start.y + 2}, {c.start.x + 12, c.start.y + 4}});
        flags = 0;
        EXPECT_TRUE(CGRectEqualToRect(maskBounds(), CGRectMake(17, 9, 10, 10)))
            << maskBounds().origin.x << "," << maskBounds().origin.y << " layer " << layer->origin().x;
        if (c.wholeLayer) {
            EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointMake(12, 4)));
            EXPECT_EQ(pixelAt(*layer, 7 + 12, 7 + 4), kRed);
            EXPECT_EQ(pixelAt(*layer, 16 + 12, 16 + 4), kWhite);
        } else {
            EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
            const auto after = pixelsOf(*layer);
            EXPECT_EQ(at(after, 7, 7), c.leftBehind);
            EXPECT_EQ(at(after, 20, 12), kRed);
            EXPECT_EQ(at(after, 30, 25), kWhite);
        }
        EXPECT_EQ(layerCount(), 1u);
        EXPECT_EQ(steps(), stepsBefore + 1);
        image->undoManager()->undo();
        EXPECT_EQ(pixelsOf(*layer), before);
        EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
        EXPECT_TRUE(CGRectEqualToRect(maskBounds(), CGRectMake(5, 5, 10, 10)));
    }
}

TEST_F(KivMoveToolTest, TwoLayersWithASelectionMoveWholeTogetherWithTheMask) {
    auto top = addLayer({0, 0, 0, 0}, {0, 0, 255, 255});
    top->properties()->setBool(true, "selected");
    image->updateActiveLayer();
    select(CGRectMake(5, 5, 10, 10));
    const auto bottomPixels = pixelsOf(*layer), topPixels = pixelsOf(*top);
    gesture({{8, 8}, {10, 9}, {11, 10}});
    for (const auto& moved : {layer, top}) EXPECT_TRUE(CGPointEqualToPoint(moved->origin(), CGPointMake(3, 2)));
    EXPECT_EQ(pixelAt(*layer, 5 + 3, 5 + 2), kRed);
    EXPECT_EQ(pixelAt(*top, 5 + 3, 5 + 2), Pixel({0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*top, 4 + 3, 4 + 2), kClear);
    EXPECT_TRUE(CGRectEqualToRect(maskBounds(), CGRectMake(8, 7, 10, 10)));
    image->undoManager()->undo();
    for (const auto& moved : {layer, top}) EXPECT_TRUE(CGPointEqualToPoint(moved->origin(), CGPointZero));
    EXPECT_EQ(pixelsOf(*layer), bottomPixels);
    EXPECT_EQ(pixelsOf(*top), topPixels);
    EXPECT_TRUE(CGRectEqualToRect(maskBounds(), CGRectMake(5, 5, 10, 10)));
}

TEST_F(KivMoveToolTest, DuplicateCopiesOncePerDragAndOncePerArrowPress) {
    setOption("duplicate", 1);
    gesture({{8, 8}, {10, 8}, {12, 8}, {14, 8}});
    EXPECT_EQ(layerCount(), 2u);
    EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
    EXPECT_TRUE(tool->keyDown(KivMoveTool::RightKey));
    EXPECT_TRUE(tool->keyDown(KivMoveTool::RightKey));
    EXPECT_EQ(layerCount(), 4u);
    // The original never moves: each step moved a copy.
    EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
    // Each copy holds the block moved on from the one below it: 6 by the drag, then 1
    // per press. A copy's rectangle is fitted to its content and the document, so
    // its corner is no measure of where it lies; its pixels and bounds are.
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto merger = std::dynamic_pointer_cast<KivLoadContentMerger>(image->rootLayers()->mergerAtIndex(i));
        ASSERT_TRUE(merger);
        const int dx = i == 0 ? 0 : int(5 + i);
        EXPECT_EQ(pixelAt(*merger, 5 + dx, 5), kRed);
        EXPECT_EQ(pixelAt(*merger, 14 + dx, 14), kRed);
        EXPECT_EQ(pixelAt(*merger, 4 + dx, 5), kWhite);
        EXPECT_EQ(pixelAt(*merger, 15 + dx, 14), kWhite);
        EXPECT_TRUE(CGRectEqualToRect(merger->contentBoundsInDocumentSpace(), CGRectMake(dx, 0, W, H)));
    }
}

TEST_F(KivMoveToolTest, ArrowsNudgeByScreenPointsWhenZoomedOut) {
    struct Case {
        double zoom;
        bool shift;
        double step;
    };
    for (const Case c : {Case{0.5, false, 2}, Case{0.5, true, 20}, Case{1, false, 1}, Case{1, true, 10}}) {
        SCOPED_TRACE(testing::Message() << c.zoom << (c.shift ? " shift" : ""));
        canvas->setCanvasTransform(CGAffineTransformMakeScale(c.zoom, c.zoom));
        const CGPoint before = layer->origin();
        flags = c.shift ? std::int64_t(KivModifierKeys::Shift) : 0;
        EXPECT_TRUE(tool->keyDown(KivMoveTool::DownKey));
        flags = 0;
        EXPECT_EQ(layer->origin().y - before.y, c.step);
        EXPECT_EQ(layer->origin().x, before.x);
    }
    EXPECT_FALSE(tool->keyDown(36));
    // The nudges fold into one step that undoes exactly.
    image->undoManager()->undo();
    EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
}

// Shift holds a dragged layer to the longer axis of the offset only when held
// alone: with Option (which duplicates) or Command it counts as up.
TEST_F(KivMoveToolTest, ShiftAloneHoldsADragToOneAxis) {
    using Keys = std::int64_t;
    constexpr Keys none = 0, shift = KivModifierKeys::Shift, option = KivModifierKeys::Option;
    constexpr Keys command = KivModifierKeys::Command;
    struct Case {
        const char* what;
        CGPoint to;
        Keys keys;
        CGPoint offset;
        std::size_t layers;
    };
    for (const Case c : {Case{"no keys", {20, 11}, none, {12, 3}, 1},
                         Case{"Shift, x longer", {20, 11}, shift, {12, 0}, 1},
                         Case{"Shift, y longer", {11, 14}, shift, {0, 6}, 1},
                         Case{"Shift with Option", {20, 11}, shift | option, {12, 3}, 2},
                         Case{"Shift with Command", {11, 14}, shift | command, {3, 6}, 1}}) {
        SCOPED_TRACE(c.what);
        infos.clear();
        layer->properties()->setBool(true, "selected");
        image->updateActiveLayer();
        const std::size_t stepsBefore = steps();
        flags = c.keys;
        gesture({{8, 8}, {9, 9}, c.to});
        flags = none;
        QString offset;
        for (const QVariantMap& info : infos)
            if (const QString text = info.value(QStringLiteral("text")).toString(); text.startsWith(QLatin1String("DX:")))
                offset = text;
        EXPECT_EQ(offset, QStringLiteral("DX:%1 DY:%2").arg(c.offset.x).arg(c.offset.y));
        EXPECT_EQ(layerCount(), c.layers);
        // A duplicating drag moves the copy and leaves the original where it was.
        const CGPoint origin = c.layers == 1 ? c.offset : CGPointZero;
        EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), origin));
        // A duplicating drag records the copy and its move as two steps.
        while (steps() > stepsBefore) image->undoManager()->undo();
        EXPECT_EQ(layerCount(), 1u);
        EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
    }
}

// The probes' distances stand in for the guidelines: one horizontal guideline
// at y 20.3 and, for the two-axis case, one vertical at x 30.2 as well.
TEST_F(KivMoveToolTest, TheOffsetSnapsConstrainsAndRounds) {
    struct Case {
        const char* name;
        CGPoint delta;
        bool shift;
        bool vertical;
        CGPoint expected;
    };
    const CGRect bounds = CGRectMake(0, 0, 10, 10);
    for (const Case c : {Case{"no guide in reach", {3.4, -2.5}, false, false, {3, -3}},
                         Case{"shift keeps the larger", {3.4, -7.5}, true, false, {0, -8}},
                         Case{"shift with equal components keeps y", {4, -4}, true, false, {0, -4}},
                         // Bottom edge 10 + 9.9 lies 0.4 from 20.3: y snaps to 10.3.
                         Case{"one axis", {0.5, 9.9}, false, false, {1, 10}},
                         // The corner (10, 10) + (19.6, 9.9) is 0.6 from x 30.2 and 0.4 from y 20.3:
                         // its two axes win over the bottom edge's nearer one.
                         Case{"two axes preferred", {19.6, 9.9}, false, true, {20, 10}}}) {
        SCOPED_TRACE(c.name);
        const auto distance = [&](CGPoint p) {
            CGSize d{kNone, kNone};
            if (std::abs(p.y - 20.3) < 2) d.height = std::abs(p.y - 20.3);
            if (c.vertical && std::abs(p.x - 30.2) < 2) d.width = std::abs(p.x - 30.2);
            return d;
        };
        const auto snapped = [&](CGPoint p) {
            const CGSize d = distance(p);
            return CGPoint{d.width < kNone ? 30.2 : p.x, d.height < kNone ? 20.3 : p.y};
        };
        const CGPoint result = KivMoveTool::snappedDeltaFor(c.delta, bounds, c.shift, distance, snapped);
        EXPECT_EQ(result.x, c.expected.x);
        EXPECT_EQ(result.y, c.expected.y);
    }
}

TEST_F(KivMoveToolTest, AGuidelineIsDraggedInEveryModeAndDeletedOverItsRuler) {
    auto& guides = *image->guidelines();
    for (int mode : {1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        setOption("mode", mode);
        ASSERT_TRUE(guides.addGuidelineAtLocation(100, KivGuidelineDirectionHorizontal, false));
        const std::size_t before = steps();
        // 14 points away it is picked and follows the pointer; the layer stays.
        gesture({{50, 114}, {50, 130}, {50, 150}});
        ASSERT_EQ(guides.staticGuidelines().size(), 1u);
        EXPECT_EQ(guides.staticGuidelines()[0]->location(), 150);
        EXPECT_TRUE(CGPointEqualToPoint(layer->origin(), CGPointZero));
        EXPECT_EQ(steps(), before + 1);
        // Released over the top ruler band it goes, as one step.
        gesture({{50, 150}, {50, 60}, {50, 30}});
        EXPECT_TRUE(guides.staticGuidelines().empty()) << guides.staticGuidelines()[0]->location();
        EXPECT_EQ(steps(), before + 2);
        image->undoManager()->undo();
        EXPECT_EQ(guides.staticGuidelines().size(), 1u);
        image->undoManager()->undo();
        ASSERT_EQ(guides.staticGuidelines().size(), 1u);
        EXPECT_EQ(guides.staticGuidelines()[0]->location(), 100);
        guides.deleteGuideline(guides.staticGuidelines()[0]);
    }
}

TEST_F(KivMoveToolTest, TheInfoBarShowsTheOffsetAndThePickedLayer) {
    gesture({{8, 8}, {8, 10}, {8, 13}});
    ASSERT_GE(infos.size(), 2);
    EXPECT_EQ(infos[infos.size() - 2].value(QStringLiteral("text")).toString(), QStringLiteral("DX:0 DY:5"));
    EXPECT_TRUE(infos.back().isEmpty()) << "hidden at the end";

    setOption("mode", KivMoveTool::PickLayerAndMove);
    layer->setName(QStringLiteral("Paper"));
    infos.clear();
    gesture({{20, 20}});
    ASSERT_FALSE(infos.isEmpty());
    EXPECT_EQ(infos[0].value(QStringLiteral("text")).toString(), QStringLiteral("Layer 'Paper' selected"));
    EXPECT_TRUE(infos[0].value(QStringLiteral("autohide")).toBool());
}

TEST_F(KivMoveToolTest, MoveModeRefusesPositionLockedOrMissingLayers) {
    image->lockPosition();
    EXPECT_FALSE(tool->isCorrectLayerSelectedForTool());
    image->unlockPosition();
    EXPECT_TRUE(tool->isCorrectLayerSelectedForTool());
    image->deselectLayers();
    EXPECT_FALSE(tool->isCorrectLayerSelectedForTool());
    setOption("mode", KivMoveTool::PickLayerAndMove);
    EXPECT_TRUE(tool->isCorrectLayerSelectedForTool());
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].value(QStringLiteral("title")).toString(), QStringLiteral("Disable 'Lock Position'"));
    EXPECT_EQ(alerts[1].value(QStringLiteral("title")).toString(),
              QStringLiteral("Select raster/text layers, or group containing them"));
}

TEST_F(KivMoveToolTest, HoveringAGuidelineChangesTheCursor) {
    ASSERT_TRUE(image->guidelines()->addGuidelineAtLocation(20, KivGuidelineDirectionVertical, false));
    auto hover = [this](CGPoint p) {
        tool->mouseMovedWithEvent(KivEvent::testEventWithLocation(p, KivEventPhase::Moved));
        return tool->specialCursorName();
    };
    EXPECT_EQ(hover({30, 10}), QStringLiteral("resizeLeftRightCursor"));
    EXPECT_EQ(hover({40, 10}), QString());
}

}  // namespace
