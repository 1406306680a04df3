/*
 * Checks which layers a point on the canvas picks and which colours are read there. Each test
 * builds a small tree of painted layers and groups, calls a search or a sampling method on the
 * image, and compares names or colour bytes. The searches go by painted pixels, except for text
 * layers, where some go by the area of the text. The last test renders snapshots of the selected
 * layers and of the whole document, and checks that visibility and undo history are left alone.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "platform/Color.h"

#include <QImage>
#include <QStringList>

#include <cmath>

namespace {

// A raster layer that reports itself as a text layer whose text covers a rectangle.
class FakeTextLayer : public KivLayer3 {
public:
    // Builds the object itself because the base class's own factory would make a plain KivLayer3
    // without these overrides. The content starts clear, so a search by pixels finds nothing in it
    // until a test paints some.
    static std::shared_ptr<FakeTextLayer> make(const std::shared_ptr<KivMergerImage>& image, CGRect text) {
        auto layer = std::make_shared<FakeTextLayer>();
        layer->initWithContentMipmapBuffer(image, layer->contentMipmapBufferWithRect(
                                                      CGRectMake(0, 0, 40, 40), Color::clearColor(), 5));
        layer->textRect = text;
        return layer;
    }
    bool isTextType() const override { return true; }
    // Answers from the rectangle alone, so a test can place text where there are no pixels and
    // pixels where there is no text.
    bool isTouchingTextAtLocation(CGPoint location) const override { return CGRectContainsPoint(textRect, location); }

    CGRect textRect{};

protected:
    // Gives the base class a new object of this same type. Its rectangle starts as zero and so
    // contains no point until it is set.
    MergerPtr instantiate() const override { return std::make_shared<FakeTextLayer>(); }
};

// Keeps the order of the list, so comparing names checks the stacking order as well as the
// members.
QStringList namesOf(const KivImage3::MergerList& mergers) {
    QStringList names;
    for (const auto& merger : mergers) names << merger->name();
    return names;
}

// Rounds halves up: an alpha of 0.5 is 127.5 and reads as 128.
QList<int> bytesOf(const Color& color) {
    return {static_cast<int>(std::lround(color.red() * 255)), static_cast<int>(std::lround(color.green() * 255)),
            static_cast<int>(std::lround(color.blue() * 255)), static_cast<int>(std::lround(color.alpha() * 255))};
}

class KivImage3PickingTest : public DocumentGraphTest {
protected:
    KivImage3PickingTest() : DocumentGraphTest(CGSizeMake(40, 40)) {}

    // A raster layer holding opaque pixels of the colour in the rectangle only.
    std::shared_ptr<KivLayer3> paintedLayer(const QString& name, CGRect painted,
                                            const Color& color = Color::colorWithRed(1, 0, 0, 1)) {
        // The layer is neither attached nor activated here; the test decides its place in the tree
        // and what is selected.
        auto layer = KivLayer3::initWithImage(image);
        fillWithColor(*layer->contentBuffer()->bufferInLevel(1), color, painted);
        layer->setNameQuiet(name);
        return layer;
    }
    std::shared_ptr<KivLayersGroup> group(const QString& name, const std::vector<std::shared_ptr<KivMerger>>& children) {
        auto made = KivLayersGroup::initWithImage(image);
        made->setNameQuiet(name);
        // Each child goes on top of the one before, so children are listed from the bottom up.
        for (const auto& child : children) made->attachMerger(child, made->numberOfMergers());
        return made;
    }
    void addToRoot(const std::vector<std::shared_ptr<KivMerger>>& mergers) {
        // Same order as in group(): the last merger in the list ends up topmost.
        for (const auto& merger : mergers)
            image->rootLayers()->attachMerger(merger, image->rootLayers()->numberOfMergers());
    }
    // An empty name stands for no active layer, so a comparison fails cleanly instead of
    // dereferencing null.
    QString activeName() const { return image->activeLayer() ? image->activeLayer()->name() : QString(); }
    QStringList selectedNames() const { return namesOf(image->selectedLayersAndGroupsAndAdjustments()); }
};

TEST_F(KivImage3PickingTest, ATouchActivatesTheTopmostVisibleMovableLayerWithAPixelThere) {
    const auto bottom = paintedLayer("Bottom", CGRectMake(0, 0, 40, 40));
    const auto locked = paintedLayer("Locked", CGRectMake(0, 0, 10, 10));
    const auto hidden = paintedLayer("Hidden", CGRectMake(0, 0, 40, 40));
    const auto top = paintedLayer("Top", CGRectMake(20, 20, 10, 10));
    addToRoot({bottom, locked, hidden, top});
    locked->lockPosition();
    // Hidden has pixels everywhere and lies above Bottom, so if its flag were ignored it would
    // take the touches meant for Bottom.
    hidden->properties()->setBool(false, QStringLiteral("enabled"));

    struct Case {
        CGPoint location;
        const char* active;
    };
    // A point belongs to the pixel it falls in. Top covers pixels 20 to 29, so y 29.9 is still
    // inside it, while x 30.0 is already the first column outside.
    const Case cases[] = {
        {CGPointMake(25.5, 29.9), "Top"},
        {CGPointMake(30.0, 25.0), "Bottom"},  // transparent in Top: the first layer below with a pixel
        {CGPointMake(5.0, 5.0), "Bottom"},    // a position-locked layer lets the touch through
    };
    for (const Case& c : cases) {
        // Each case starts with nothing selected, since a touch on a layer that is already
        // selected leaves the selection as it is.
        image->deselectLayers();
        image->activateVisibleMovableLayerAtLocation(c.location);
        EXPECT_EQ(activeName(), c.active) << c.location.x << "," << c.location.y;
    }

    // Already selected among others: nothing changes.
    top->select();
    // Bottom is still active from the last case and Top has joined it. The touch finds Bottom, and
    // the selection must not shrink to that one layer.
    image->activateVisibleMovableLayerAtLocation(CGPointMake(5, 5));
    EXPECT_EQ(selectedNames(), QStringList({"Bottom", "Top"}));

    // Over nothing at all every layer is deselected.
    image->deselectLayers();
    // Leaves no candidate at (5, 5): Locked and Bottom are both fixed, Hidden is switched off and
    // Top is clear there. Top is activated next, so the empty selection must come from the touch.
    bottom->lockPosition();
    image->activateMerger(top);
    image->activateVisibleMovableLayerAtLocation(CGPointMake(5, 5));
    EXPECT_TRUE(selectedNames().isEmpty());
}

TEST_F(KivImage3PickingTest, ATouchOnALayerInAGroupActivatesItsTopLevelGroupUnlessThatHoldsALockedLayer) {
    const auto loose = paintedLayer("Loose", CGRectMake(0, 0, 10, 10));
    const auto deep = paintedLayer("Deep", CGRectMake(20, 20, 10, 10));
    const auto other = paintedLayer("Other", CGRectMake(30, 0, 10, 10));
    addToRoot({loose, group("Outer", {group("Inner", {deep}), other})});

    // The pixel belongs to Deep, two groups down; the search climbs past Inner to the group
    // directly under the root.
    image->activateRootGroupWithVisibleMovableLayerAtLocation(CGPointMake(25, 25));
    EXPECT_EQ(activeName(), "Outer");
    image->activateRootGroupWithVisibleMovableLayerAtLocation(CGPointMake(5, 5));
    EXPECT_EQ(activeName(), "Loose");
    image->activateRootGroupWithVisibleMovableLayerAtLocation(CGPointMake(15, 35));
    EXPECT_TRUE(selectedNames().isEmpty());

    // Other is not under the point, yet locking it holds back the whole of Outer. Loose is
    // activated first, so that the empty selection shows the touch cleared it.
    other->lockPosition();
    image->activateMerger(loose);
    image->activateRootGroupWithVisibleMovableLayerAtLocation(CGPointMake(25, 25));
    EXPECT_TRUE(selectedNames().isEmpty());
}

TEST_F(KivImage3PickingTest, TheLayersAtAPointComeTopmostFirstWithTheirEnclosingGroups) {
    addToRoot({paintedLayer("Below", CGRectMake(0, 0, 40, 40)),
               group("Outer", {group("Inner", {paintedLayer("Deep", CGRectMake(20, 20, 10, 10))}),
                               paintedLayer("Elsewhere", CGRectMake(0, 0, 5, 5))}),
               paintedLayer("Above", CGRectMake(0, 0, 5, 5))});
    // Each group comes just before its own members. Elsewhere and Above have no pixel at this
    // point and are left out.
    EXPECT_EQ(namesOf(image->visibleMergersAtLocation(CGPointMake(22, 27))),
              QStringList({"Outer", "Inner", "Deep", "Below"}));
    // Outer is listed because of Elsewhere; Inner is not, as its one layer is clear here.
    EXPECT_EQ(namesOf(image->visibleMergersAtLocation(CGPointMake(2, 2))),
              QStringList({"Above", "Outer", "Elsewhere", "Below"}));
    EXPECT_TRUE(image->visibleMergersAtLocation(CGPointMake(-3, 2)).empty());
}

TEST_F(KivImage3PickingTest, TheTextLayerBeingEditedKeepsPriorityOverTheOneAbove) {
    const auto lower = FakeTextLayer::make(image, CGRectMake(0, 0, 20, 20));
    lower->setNameQuiet("Lower");
    const auto upper = FakeTextLayer::make(image, CGRectMake(10, 10, 20, 20));
    upper->setNameQuiet("Upper");
    // Pixels where the upper layer's text is not: they do not make it a text to edit.
    fillWithColor(*upper->contentBuffer()->bufferInLevel(1), Color::colorWithRed(0, 0, 1, 1), CGRectMake(0, 0, 10, 10));
    addToRoot({lower, upper});

    // This list runs from the bottom up, the reverse of visibleMergersAtLocation(). The point lies
    // in both texts, which share the square from 10 to 20.
    EXPECT_EQ(namesOf(image->visibleTextLayersAtLocation(CGPointMake(15, 15))), QStringList({"Lower", "Upper"}));
    // No layer is active yet, so the topmost text wins; once Lower is activated it wins although
    // Upper covers it.
    EXPECT_EQ(image->activeOrTopmostVisibleTextLayerAtLocation(CGPointMake(15, 15)), upper);
    image->activateMerger(lower);
    EXPECT_EQ(image->activeOrTopmostVisibleTextLayerAtLocation(CGPointMake(15, 15)), lower);
    EXPECT_EQ(image->activeOrTopmostVisibleTextLayerAtLocation(CGPointMake(35, 35)), nullptr);

    image->deselectLayers();
    image->activateVisibleMovableLayerAtLocation(CGPointMake(5, 5));
    // Upper has blue pixels at (5, 5), but its text begins at 10. Lower has no pixels at all, yet
    // its text covers the point, so it is chosen.
    EXPECT_EQ(activeName(), "Lower");
    // The root-group search goes by pixels, text or not.
    image->activateRootGroupWithVisibleMovableLayerAtLocation(CGPointMake(5, 5));
    // Here the blue pixels count, and Lower with its clear content is passed over.
    EXPECT_EQ(activeName(), "Upper");
}

// Each pixel of the picture carries its own position: red = 5x, green = 5y.
QImage positionPicture() {
    // The largest value is 5 * 39 = 195, which fits in a byte, so no two pixels share a colour and
    // a sample shifted by one pixel is noticed.
    QImage picture(40, 40, QImage::Format_RGBA8888);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) picture.setPixelColor(x, y, QColor(5 * x, 5 * y, 0, 255));
    return picture;
}

TEST_F(KivImage3PickingTest, AnAreaIsTheSquareAroundThePointsPixel) {
    addToRoot({KivLayer3::initWithImage(image, positionPicture(), CGPointMake(0, 0))});
    struct Case {
        int size;
        int left, top;
    };
    // The point falls in pixel (10, 20), and the square starts half its size, rounded down, before
    // that. Size 3 starts at 10 - 1 = 9; size 4 starts at 10 - 2 = 8 and so reaches one pixel
    // further to the left and top than to the right and bottom.
    const Case cases[] = {{3, 9, 19}, {4, 8, 18}, {1, 10, 20}};
    for (const Case& c : cases) {
        const std::vector<Color> colors = image->sampleAreaAtPoint(CGPointMake(10.7, 20.2), c.size);
        ASSERT_EQ(colors.size(), static_cast<std::size_t>(c.size * c.size)) << "size " << c.size;
        // Colours come row by row from the top left. For size 3, index 5 is row 1, column 2, which
        // is pixel (11, 20) with the colour 55, 100, 0.
        for (int row = 0; row < c.size; ++row)
            for (int column = 0; column < c.size; ++column)
                EXPECT_EQ(bytesOf(colors[row * c.size + column]),
                          QList<int>({5 * (c.left + column), 5 * (c.top + row), 0, 255}))
                    << "size " << c.size << " at " << column << "," << row;
    }
}

TEST_F(KivImage3PickingTest, SamplingReadsTheCompositeOrOneLayerAndNothingOutsideTheDocument) {
    const auto red = paintedLayer("Red", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 0, 1));
    const auto blue = paintedLayer("Blue", CGRectMake(0, 0, 20, 40), Color::colorWithRed(0, 0, 1, 0.5));
    addToRoot({red, blue});

    const auto composite = image->sampleColorAtPoint(CGPointMake(5.5, 5.5));
    ASSERT_TRUE(composite);
    const QList<int> mixed = bytesOf(*composite);
    // Half-opaque blue over red gives 127.5 in both channels, so either way of rounding is
    // accepted.
    EXPECT_NEAR(mixed[0], 128, 1);
    EXPECT_NEAR(mixed[2], 128, 1);
    EXPECT_EQ(mixed[3], 255);

    // Without an active layer the composite answers; with one, its own pixels.
    EXPECT_EQ(bytesOf(*image->sampleColorInActiveLayerAtPoint(CGPointMake(5, 5))), mixed);
    image->activateMerger(blue);
    // The layer's own colour comes back unmixed: full blue with its alpha of 128, not the blend
    // with the red below.
    EXPECT_EQ(bytesOf(*image->sampleColorInActiveLayerAtPoint(CGPointMake(5, 5))), QList<int>({0, 0, 255, 128}));
    // A clear pixel inside the document is still a colour, four zeros, and not the missing value
    // returned for points outside.
    EXPECT_EQ(bytesOf(*image->sampleColorInActiveLayerAtPoint(CGPointMake(30, 5))), QList<int>({0, 0, 0, 0}));

    // A change reaches the sample before the canvas has shown it.
    fillWithColor(*red->contentBuffer()->bufferInLevel(1), Color::colorWithRed(0, 1, 0, 1), CGRectMake(0, 0, 40, 40));
    // The fill writes straight into the buffer, so the layer has to be marked dirty for the
    // composite to be made again. The point lies right of Blue, where the new green shows unmixed.
    red->dirtyAllMipmapNodes();
    EXPECT_EQ(bytesOf(*image->sampleColorAtPoint(CGPointMake(30, 30))), QList<int>({0, 255, 0, 255}));

    // Valid coordinates run from 0 up to but not including 40. -0.5 must not be cut off to pixel
    // 0, and NAN compares false with any bound, so a test for being outside would let it pass.
    const CGPoint outside[] = {CGPointMake(-0.5, 5), CGPointMake(40, 5), CGPointMake(5, 40.2), CGPointMake(NAN, 5)};
    for (const CGPoint point : outside) {
        EXPECT_FALSE(image->sampleColorAtPoint(point)) << point.x << "," << point.y;
        EXPECT_TRUE(image->sampleAreaAtPoint(point, 3).empty()) << point.x << "," << point.y;
        EXPECT_FALSE(image->sampleColorInMerger(blue, point)) << point.x << "," << point.y;
        EXPECT_FALSE(image->sampleColorInActiveLayerAtPoint(point)) << point.x << "," << point.y;
    }
    EXPECT_TRUE(image->sampleAreaAtPoint(CGPointMake(5, 5), 0).empty());
}

TEST_F(KivImage3PickingTest, ASnapshotOfHiddenSelectedLayersShowsThemAndLeavesFlagsAndUndoAsTheyWere) {
    const auto red = paintedLayer("Red", CGRectMake(0, 0, 40, 40), Color::colorWithRed(1, 0, 0, 1));
    const auto blue = paintedLayer("Blue", CGRectMake(0, 0, 20, 40), Color::colorWithRed(0, 0, 1, 1));
    addToRoot({red, blue});
    image->deselectLayers();
    red->properties()->setBool(false, QStringLiteral("enabled"));
    image->activateMerger(red);
    // Counted after the layer is hidden and activated, so that what follows is measured against
    // the snapshots alone.
    const std::size_t steps = image->undoManager()->undoCount();

    const auto pixelOf = [](KivStorage2& storage, CGPoint point) { return bytesOf(*storage.colorAtLocation(point)); };
    // With false the selected layers alone are rendered: Blue also covers (5, 5) but is not
    // selected and does not show.
    const auto selectedOnly = image->mergedRAMStorage(false);
    ASSERT_NE(selectedOnly, nullptr);
    EXPECT_EQ(pixelOf(*selectedOnly, CGPointMake(5, 5)), QList<int>({255, 0, 0, 255})) << "hidden, but shown alone";
    // The caller cleans up the storage it was given, after the last pixel has been read from it.
    selectedOnly->cleanup();
    // With true the document is rendered as it is seen: Red stays hidden, so (30, 5), where Blue
    // has no pixels, comes out clear.
    const auto whole = image->mergedRAMStorage(true);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pixelOf(*whole, CGPointMake(5, 5)), QList<int>({0, 0, 255, 255}));
    EXPECT_EQ(pixelOf(*whole, CGPointMake(30, 5)), QList<int>({0, 0, 0, 0}));
    whole->cleanup();

    EXPECT_FALSE(red->isEnabled());
    EXPECT_TRUE(blue->isEnabled());
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    // An empty list counts as all hidden, while one visible layer, here Blue, is enough to make
    // the answer false.
    EXPECT_TRUE(KivImage3::areAllMergersReallyHidden({}));
    EXPECT_FALSE(KivImage3::areAllMergersReallyHidden({red, blue}));
}

}  // namespace
