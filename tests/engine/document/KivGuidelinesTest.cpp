/*
 * Checks the guides and grids of an image: which lines exist, which are shown at a given zoom, how
 * guides are edited, stored and picked, and how points snap to them. Each test works on a real
 * image joined to a canvas whose view has a fixed size, so a single scale factor relates screen
 * points to document pixels. Limits such as grid spacing and catch radius are in screen points, so
 * most tests set the scale before asking anything. The snapping tests add an active tool, whose
 * switches combine with those of the image to decide which lines are targets.
 */
#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QVariantList>

#include <algorithm>
#include <limits>

#include <vector>

namespace {

// Reports a constant frame size, so that a canvas can work without a window.
class FixedView : public KivCanvasView {
public:
    explicit FixedView(CGSize size) : size_(size) {}
    CGSize frameSize() const override { return size_; }

private:
    CGSize size_;
};

class KivGuidelinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Undo details are kept outside the image, so what an earlier test left must be cleared
        // before the new image is made.
        resetUndoDetailsState();
        image = KivImage3::initWithSize(CGSizeMake(1000, 600));
        // No event loop runs here to close undo groups, so grouping is left to the edits
        // themselves.
        image->undoManager()->setGroupsByEvent(false);
        // The canvas posts through the notification centre of the image, so the image has to exist
        // first.
        canvas = KivCanvas::init(image->notificationCenter());
        canvas->setCanvasView(std::make_shared<FixedView>(CGSizeMake(200, 100)));
        // Drawing size and view size are equal at scale factor 1, so one point is one screen pixel
        // in these tests.
        canvas->setOpenGLSize(CGSizeMake(200, 100));
        canvas->setScaleFactor(1);
        image->setCanvas(canvas);
    }
    void TearDown() override {
        // One test registers an observer that refers to its own local counter. It is removed
        // before the cleanup, during which a late notification would reach a variable that is
        // gone.
        image->notificationCenter()->removeObserver(this);
        image->cleanup();
        // Work still queued runs now, before the shared storage manager is reset.
        MainQueue::shared().drain();
        KivStorageManager::resetSharedInstance();
    }
    // The transform has no offset, so document (0, 0) stays at the screen origin and a length in
    // points is the length in pixels times the scale.
    void setScale(double scale) { canvas->setCanvasTransform(CGAffineTransformMakeScale(scale, scale)); }
    std::vector<double> locations(int direction, double from, double to, bool visibleOnly) const {
        std::vector<double> result;
        for (const auto& line : image->guidelines()->gridGuidelines(direction, from, to, visibleOnly))
            result.push_back(line.location());
        return result;
    }

    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivCanvas> canvas;
};

TEST_F(KivGuidelinesTest, GridLinesFollowSpacingAndSubdivisions) {
    const auto& guides = *image->guidelines();
    // The defaults put a main line every 100 pixels, cut into 4, so lines are 25 apart: 1000 / 25
    // + 1 is 41, and 600 / 25 + 1 is 25 in the other direction.
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionVertical), 41);
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionHorizontal), 25);
    const auto vertical = guides.gridGuidelines(KivGuidelineDirectionVertical, 0, 1000);
    ASSERT_EQ(vertical.size(), 41u);
    for (std::size_t i = 0; i < vertical.size(); ++i) {
        EXPECT_DOUBLE_EQ(vertical[i].location(), 25.0 * static_cast<double>(i));
        // Index 0, 4, 8 and so on are main lines at 0, 100, 200; the three between them are
        // subdivisions.
        EXPECT_EQ(vertical[i].subdivision(), i % 4 != 0);
        // A vertical line runs over the image height, a horizontal one over its width.
        EXPECT_DOUBLE_EQ(vertical[i].lineEnd(), 600);
    }
    // A range far larger than the image is cut to it, so the lines end at 600.
    const auto horizontal = guides.gridGuidelines(KivGuidelineDirectionHorizontal, -1e9, 1e9);
    ASSERT_EQ(horizontal.size(), 25u);
    EXPECT_DOUBLE_EQ(horizontal.back().location(), 600);
    EXPECT_DOUBLE_EQ(horizontal.back().lineEnd(), 1000);
    EXPECT_EQ(locations(KivGuidelineDirectionVertical, 140, 210, false), (std::vector<double>{150, 175, 200}));

    image->properties()->setInteger(30, "gridSpacing");
    // 30 / 4 gives a step of 7.5, which is kept as a fraction and not rounded to whole pixels.
    EXPECT_EQ(locations(KivGuidelineDirectionVertical, 0, 60, false),
              (std::vector<double>{0, 7.5, 15, 22.5, 30, 37.5, 45, 52.5, 60}));
    // The width need not be a multiple of the spacing. 33 main cells reach 990 in 132 steps, one
    // more step reaches 997.5, and the line at 0 makes 134.
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionVertical), 33 * 4 + 2);
}

// The full grid would have more than 1.6 million lines in one direction, so the count is computed
// and the lines are made only for the range and visibility asked for.
TEST_F(KivGuidelinesTest, AFineGridOnAHugeImageMakesOnlyTheLinesAskedFor) {
    image->setSize(CGSizeMake(16384, 16384));
    image->properties()->setInteger(1, "gridSpacing");
    image->properties()->setInteger(100, "gridSubdivisions");
    auto& guides = *image->guidelines();
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionVertical), 16384 * 100 + 1);
    setScale(0.01);
    guides.updateGridVisibility();
    // At scale 0.01 a spacing of one pixel is 0.01 points. The step doubles until the lines are
    // far enough apart: 256 gives 2.56 points, 512 gives 5.12.
    EXPECT_EQ(guides.gridMainStep(), 512);
    EXPECT_EQ(locations(KivGuidelineDirectionVertical, 0, 16384, true),
              (std::vector<double>{0, 512, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120, 5632, 6144, 6656,
                                   7168, 7680, 8192, 8704, 9216, 9728, 10240, 10752, 11264, 11776, 12288, 12800,
                                   13312, 13824, 14336, 14848, 15360, 15872, 16384}));
}

TEST_F(KivGuidelinesTest, GridVisibilityFollowsTheZoom) {
    struct Case {
        double scale;
        int subdivisions;
        int mainStep;
        int subdivisionStep;
        std::vector<double> shown;  // between 0 and 200
    };
    // Shown lines are at least 5 points apart. At 0.04 main lines are 4 points apart, so every
    // second one stays. At 0.18 with 6 subdivisions these are 3 points apart, so a step of 2 gives
    // 6. A subdivision step equal to the number of subdivisions leaves main lines only, as at
    // 0.05.
    const Case cases[] = {
        {0.04, 4, 2, 4, {0, 200}},
        {0.2, 4, 1, 1, {0, 25, 50, 75, 100, 125, 150, 175, 200}},
        {0.18, 6, 1, 2, {0, 100.0 / 3, 200.0 / 3, 100, 100 + 100.0 / 3, 100 + 200.0 / 3, 200}},
        {0.05, 4, 1, 4, {0, 100, 200}},
    };
    for (const Case& c : cases) {
        image->properties()->setInteger(c.subdivisions, "gridSubdivisions");
        setScale(c.scale);
        // The steps are brought up to date here, after both the zoom and the subdivisions have
        // changed.
        image->guidelines()->updateGridVisibility();
        EXPECT_EQ(image->guidelines()->gridMainStep(), c.mainStep) << c.scale;
        EXPECT_EQ(image->guidelines()->gridSubdivisionStep(), c.subdivisionStep) << c.scale;
        const auto shown = locations(KivGuidelineDirectionVertical, 0, 200, true);
        ASSERT_EQ(shown.size(), c.shown.size()) << c.scale;
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], c.shown[i], 1e-9) << c.scale;
        // Asking for all lines and keeping those flagged visible must give the same list as asking
        // for visible lines only.
        std::vector<double> flagged;
        for (const auto& line : image->guidelines()->gridGuidelines(KivGuidelineDirectionVertical, 0, 200))
            if (line.visible()) flagged.push_back(line.location());
        EXPECT_EQ(flagged, shown) << c.scale;
    }
}

TEST_F(KivGuidelinesTest, ThePixelGridShowsFromFivePointsAPixel) {
    auto& guides = *image->guidelines();
    setScale(4.99);
    EXPECT_FALSE(guides.shouldDisplayPixelGrid());
    setScale(5);
    EXPECT_TRUE(guides.shouldDisplayPixelGrid());
    // 200 x 100 points at 5 points a pixel: x 0..40 and y 0..20.
    const auto& lines = guides.pixelGridArrayOfPoints();
    // 200 / 5 + 1 vertical lines come first, then 100 / 5 + 1 horizontal ones.
    ASSERT_EQ(lines.size(), 41u + 21u);
    // Each line is a band given by its corner points in screen coordinates. For x = 1 at scale 5
    // the edges are 4.5 and 5.5, which add up to 10.
    EXPECT_NEAR(lines[1][0].x + lines[1][1].x, 2 * 5.0, 1e-6);  // the band is centred on x = 1
    EXPECT_NEAR(lines[1][1].x - lines[1][0].x, 1.0, 1e-6); // and one screen pixel wide
    // The same array comes back while the view is unchanged, so it is not rebuilt for each
    // drawing.
    EXPECT_EQ(&guides.pixelGridArrayOfPoints(), &lines);
    setScale(10);
    // The new zoom makes the kept array stale: 200 / 10 + 1 and 100 / 10 + 1 lines remain.
    EXPECT_EQ(guides.pixelGridArrayOfPoints().size(), 21u + 11u);
    // Without a canvas there is no zoom to judge by, so the pixel grid is off.
    image->setCanvas({});
    EXPECT_FALSE(guides.shouldDisplayPixelGrid());
}

TEST_F(KivGuidelinesTest, OneDragIsOneUndoStepTitledByWhatChanged) {
    auto& guides = *image->guidelines();
    int fullRefreshes = 0;
    image->notificationCenter()->addObserver(this, KivCanvas::RefreshRequestNotification, nullptr,
                                             [&fullRefreshes](const Notification& n) {
                                                 // Partial refreshes also arrive here, so only those
                                                 // flagged as full are counted.
                                                 if (n.object().toMap().value("full").toBool()) ++fullRefreshes;
                                             });
    auto& undo = *image->undoManager();
    // Everything between the start and the end of editing becomes one undo step, and its title
    // comes from comparing the guides before and after.
    guides.startEditing();
    const auto added = guides.addGuidelineAtLocation(10.6, KivGuidelineDirectionVertical, false);
    // Guides placed by the user land on whole pixels: 10.6 becomes 11, and the later move to 40.4
    // gives 40.
    EXPECT_DOUBLE_EQ(added->location(), 11);
    EXPECT_TRUE(added->visible());
    guides.endEditing();
    EXPECT_FALSE(guides.editing());
    EXPECT_EQ(undoTitle(undo), "Add Guideline");
    ASSERT_EQ(guides.staticGuidelines().size(), 1u);

    guides.startEditing();
    guides.staticGuidelines().front()->setLocation(40.4);
    guides.endEditing();
    EXPECT_EQ(undoTitle(undo), "Move Guideline");
    guides.startEditing();
    guides.selectGuideline(guides.staticGuidelines().front());
    guides.deleteSelectedGuideline();
    guides.endEditing();
    EXPECT_EQ(undoTitle(undo), "Delete Guideline");
    EXPECT_EQ(undo.undoCount(), 3u);

    // The edits above may have refreshed too; from here the counter covers the three undo steps
    // alone.
    fullRefreshes = 0;
    undo.undo();
    // The guide is read from the list again after each step, as undoing may put another object in
    // its place.
    ASSERT_EQ(guides.staticGuidelines().size(), 1u);
    EXPECT_DOUBLE_EQ(guides.staticGuidelines().front()->location(), 40);
    undo.undo();
    EXPECT_DOUBLE_EQ(guides.staticGuidelines().front()->location(), 11);
    undo.undo();
    EXPECT_TRUE(guides.staticGuidelines().empty());
    // Each undo step asks for exactly one full refresh.
    EXPECT_EQ(fullRefreshes, 3);
    undo.redo();
    ASSERT_EQ(guides.staticGuidelines().size(), 1u);
    EXPECT_DOUBLE_EQ(guides.staticGuidelines().front()->location(), 11);

    // An addition and a deletion that are cancelled leave no step behind. Registering one would
    // also have emptied the redo stack, which still holds the move and the deletion.
    guides.startEditing();
    guides.addGuidelineAtLocation(5, KivGuidelineDirectionHorizontal, false);
    guides.deleteGuideline(guides.staticGuidelines().back());
    guides.cancelEditing();
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.redoCount(), 2u);
}

TEST_F(KivGuidelinesTest, TheDictionaryFormKeepsOnlyTheUsersGuidesAsStored) {
    // The third entry is empty on purpose, to show what missing values turn into.
    const QVariantMap stored{
        {"guidelines", QVariantList{QVariantMap{{"direction", 2}, {"location", 10.6}},
                                    QVariantMap{{"direction", 1}, {"location", 300.0}}, QVariantMap{}}}};
    const auto guides = KivGuidelines::initWithDictionary(stored, image);
    ASSERT_EQ(guides->staticGuidelines().size(), 3u);
    // Loading keeps the fraction, unlike placing a guide by hand, so a stored document comes back
    // unchanged.
    EXPECT_DOUBLE_EQ(guides->staticGuidelines()[0]->location(), 10.6);
    EXPECT_EQ(guides->staticGuidelines()[2]->direction(), 0);
    EXPECT_TRUE(guides->staticGuidelines()[1]->visible());
    const QVariantList entries = stored.value("guidelines").toList();
    // The first two entries are written back exactly as read. The empty one comes back with its
    // zero direction and location spelled out.
    EXPECT_EQ(guides->dictionaryValue(),
              (QVariantMap{{"guidelines", QVariantList{entries[0], entries[1],
                                                       QVariantMap{{"direction", 0}, {"location", 0.0}}}}}));
    EXPECT_EQ(guides->copy()->dictionaryValue(), guides->dictionaryValue());
    // A copy has guide objects of its own, so moving one of its guides leaves the source alone.
    EXPECT_NE(guides->copy()->staticGuidelines()[0], guides->staticGuidelines()[0]);
    EXPECT_TRUE(KivGuidelines::initWithDictionary({}, image)->staticGuidelines().empty());
    // Loading and copying are not edits and must not appear in the undo history.
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
}

TEST_F(KivGuidelinesTest, PickingAndPlacingGuidesNearTheScreenCentre) {
    // At scale 2 the view of 200 × 100 points shows 100 × 50 document pixels.
    setScale(2);
    auto& guides = *image->guidelines();
    // Screen centre (100, 50) is document (50, 25).
    EXPECT_DOUBLE_EQ(guides.addGuidelineAtLocation(0, KivGuidelineDirectionVertical, true)->location(), 50);
    // 30 points on is 15 pixels on, clear of the first guide.
    EXPECT_DOUBLE_EQ(guides.addGuidelineAtLocation(0, KivGuidelineDirectionVertical, true)->location(), 65);
    // The vertical guides at 50 and 65 do not push a horizontal one aside; only guides of the same
    // direction compete for a place.
    EXPECT_DOUBLE_EQ(guides.addGuidelineAtLocation(0, KivGuidelineDirectionHorizontal, true)->location(), 25);
    const auto vertical = guides.staticGuidelines()[0];
    const auto horizontal = guides.staticGuidelines()[2];
    // A radius of 10 points is 5 pixels.
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(54, 200), 10), vertical);
    // 56 is 6 pixels from the guide at 50 and 9 from the one at 65, both beyond the 5 allowed.
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(56, 200), 10), nullptr);
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(300, 28), 10), horizontal);
    // The point is 2 pixels from the vertical guide at 50 and 2 from the horizontal one at 25.
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(52, 27), 10), vertical) << "a tie goes vertical";
    // Selecting a second guide releases the first, so at most one is selected.
    guides.selectGuideline(horizontal);
    guides.selectGuideline(vertical);
    EXPECT_EQ(guides.selectedGuideline(), vertical);
    EXPECT_FALSE(horizontal->selected());
    guides.deselect();
    EXPECT_FALSE(guides.isAnyGuidelineSelected());
}

TEST_F(KivGuidelinesTest, GuidesOfTheImageShowWhileAMovingRectangleLinesUpWithThem) {
    auto& guides = *image->guidelines();
    // With nothing passed in, the guides come from the image alone: four edges and two centre
    // lines.
    guides.configureDynamicBeforeMovingMergers({}, {});
    const auto& lines = guides.dynamicGuidelines();
    ASSERT_EQ(lines.size(), 6u);
    // The columns are direction, location and type. Direction 2 is vertical and 1 horizontal; type
    // 1 marks the edges and 2 the centre lines. The checks below rely on this order, with index 0
    // the left edge and 4 the vertical centre line.
    const double expected[][3] = {{2, 0, 1}, {1, 0, 1}, {2, 1000, 1}, {1, 600, 1}, {2, 500, 2}, {1, 300, 2}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->direction(), expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(lines[i]->location(), expected[i][1]) << i;
        EXPECT_EQ(lines[i]->dynamicGuidelineType(), expected[i][2]) << i;
        EXPECT_FALSE(lines[i]->visible()) << i;
    }
    EXPECT_FALSE(guides.isOrWasAnyDynamicGuidelineVisible());

    // Centred on x = 500: the image's vertical centre line shows as a point at the rectangle's middle.
    guides.updateDynamicWithRect(CGRectMake(450, 100, 100, 51));
    EXPECT_TRUE(lines[4]->visible());
    // The middle of the rectangle is at 100 + 51 / 2 = 125.5, which is taken down to 125. Start
    // and end are equal, so the line is a point.
    EXPECT_DOUBLE_EQ(lines[4]->lineStart(), 125);
    EXPECT_DOUBLE_EQ(lines[4]->lineEnd(), 125);
    // The full extent of the line is kept apart from the short part shown, and still reaches the
    // image height.
    EXPECT_DOUBLE_EQ(lines[4]->lineEnd0(), 600);
    EXPECT_EQ(std::ranges::count_if(lines, [](const auto& line) { return line->visible(); }), 1);
    EXPECT_TRUE(guides.isOrWasAnyDynamicGuidelineVisible());

    // Against the left edge: the edge line spans the rectangle.
    guides.updateDynamicWithRect(CGRectMake(0, 10, 40, 50));
    EXPECT_TRUE(lines[0]->visible());
    EXPECT_DOUBLE_EQ(lines[0]->lineStart(), 10);
    EXPECT_DOUBLE_EQ(lines[0]->lineEnd(), 60);
    EXPECT_FALSE(lines[4]->visible());

    // The edges at 7, 47, 9 and 59 and the centre at (27, 34) meet none of the six lines.
    guides.updateDynamicWithRect(CGRectMake(7, 9, 40, 50));
    EXPECT_FALSE(guides.isAnyDynamicGuidelineVisible());
    // This query changes state. The first call after the last guide vanished still says yes, which
    // allows one more drawing to erase it; the next call says no.
    EXPECT_TRUE(guides.isOrWasAnyDynamicGuidelineVisible()) << "once more after the last one went";
    EXPECT_FALSE(guides.isOrWasAnyDynamicGuidelineVisible());
    guides.resetDynamic();
    EXPECT_TRUE(guides.dynamicGuidelines().empty());
}

}  // namespace

// --- Snapping ---------------------------------------------------------------------------------------------

namespace {

// The active tool as snapping sees it: the control key, dynamic guides, and
// optionally a "snap" property of its own.
class SnappingTool : public KivToolInterface {
public:
    qint64 type() const override { return 90; }
    bool isControlKeyDown() const override { return controlKeyDown; }
    bool snapToDynamicGuides() const override { return dynamicGuides; }
    // Until this is called the tool has no "snap" of its own and the setting of the document
    // applies. The property has to be added before a value can be set under its key.
    void addOwnSnap(bool value) {
        auto property = KivProperty::property();
        property->setMaximumValueQuiet(1);
        property->setConversionFactor(1);
        properties()->addProperty(property, "snap");
        properties()->setBool(value, "snap");
    }
    bool controlKeyDown = false;
    bool dynamicGuides = false;

protected:
    // The constructor is protected, and the factory of the preset item needs this to reach it.
    friend class KivPresetItem;
    SnappingTool() = default;
};

class KivGuidelinesSnappingTest : public KivGuidelinesTest {
protected:
    void SetUp() override {
        // The base set-up comes first, as the scale below needs its canvas.
        KivGuidelinesTest::SetUp();
        tool = KivPresetItem::make<SnappingTool>();
        // The provider is global and refers to this fixture, so the teardown clears it before
        // anything else is taken apart.
        KivPresetGroup::setActiveToolProvider([this] { return tool; });
        // Two screen points per document pixel: the 20-point radius is 10 pixels.
        setScale(2);
    }
    void TearDown() override {
        KivPresetGroup::setActiveToolProvider(nullptr);
        KivGuidelinesTest::TearDown();
    }
    KivGuidelines& guides() { return *image->guidelines(); }

    std::shared_ptr<SnappingTool> tool;
};

// The distance reported for an axis on which nothing was caught.
constexpr double kNone = std::numeric_limits<double>::max();

}  // namespace

TEST_F(KivGuidelinesSnappingTest, PointsSnapStrictlyWithinTwentyScreenPoints) {
    guides().addGuidelineAtLocation(100, KivGuidelineDirectionVertical, false);
    guides().addGuidelineAtLocation(300, KivGuidelineDirectionHorizontal, false);
    // Both axes are judged separately, so a point may snap in x, in y, in both or in neither. The
    // last case is 4.5 pixels, or 9 screen points, from the horizontal guide and far from the
    // vertical one.
    const struct {
        CGPoint point;
        CGPoint snapped;
        CGSize distance;
    } cases[] = {
        {{109.95, 250}, {100, 250}, {9.95, kNone}},  // 19.9 screen points: caught
        {{110, 250}, {110, 250}, {kNone, kNone}},    // exactly 20: not
        {{95, 305}, {100, 300}, {5, 5}},             // both axes
        {{500, 295.5}, {500, 300}, {kNone, 4.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        const CGPoint snapped = guides().snappedLocation(c.point);
        EXPECT_DOUBLE_EQ(snapped.x, c.snapped.x);
        EXPECT_DOUBLE_EQ(snapped.y, c.snapped.y);
        const CGSize distance = guides().snappingDistance(c.point);
        EXPECT_NEAR(distance.width, c.distance.width, 1e-9);
        EXPECT_NEAR(distance.height, c.distance.height, 1e-9);
    }
}

TEST_F(KivGuidelinesSnappingTest, TiesGoToDynamicThenUserGuidesThenGrid) {
    image->properties()->setBool(true, "showGrid");  // grid lines every 25 pixels
    guides().addGuidelineAtLocation(94, KivGuidelineDirectionVertical, false);
    guides().addDynGuideWithLocation(90, KivGuidelineDirectionVertical, 0, 600, KivDynamicGuidelineTypeLayerEdge);
    // Returns −1 when no line is caught, a place none of the lines here can have.
    const auto nearest = [&](double x, bool dynamic) {
        const auto line = guides().nearestVerticalGuidelineAtLocation(x, dynamic);
        return line ? line->location() : -1.0;
    };
    // Dynamic guides are targets only while the tool asks for them.
    EXPECT_DOUBLE_EQ(nearest(92, true), 94);
    // From here 90 is a target as well, next to the user guide at 94 and the grid line at 100.
    tool->dynamicGuides = true;
    const auto tie = guides().nearestVerticalGuidelineAtLocation(92, true);  // 2 from 90 and from 94
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->dynamicGuidelineType(), KivDynamicGuidelineTypeLayerEdge);
    EXPECT_DOUBLE_EQ(nearest(97, true), 94);   // 3 from the user guide and from the grid line at 100
    EXPECT_DOUBLE_EQ(nearest(99, true), 100);  // the grid line is nearer
    EXPECT_DOUBLE_EQ(nearest(99, false), 94);  // not dynamic: the user's guides alone
    // Switching the layer-edge kind off drops the dynamic guide.
    image->properties()->setBool(false, "snapToLayerBounds");
    // The dropped guide was only 1 pixel away; the user guide, 3 away, is caught in its place.
    EXPECT_DOUBLE_EQ(nearest(91, true), 94);
    // Editing the guides brings the dynamic ones in without the tool.
    image->properties()->setBool(true, "snapToLayerBounds");
    tool->dynamicGuides = false;
    // 90 wins again, with the tool's own switch off, because the guides are being edited.
    guides().startEditing();
    EXPECT_DOUBLE_EQ(nearest(91, true), 90);
    guides().cancelEditing();
}

TEST_F(KivGuidelinesSnappingTest, SwitchesDecideTheTargets) {
    // The nearest vertical grid lines, at 100 and 125, are 13 and 12 pixels from x 113 and out of
    // reach. So x shows the state of the user guides and y that of the grid.
    guides().addGuidelineAtLocation(110, KivGuidelineDirectionVertical, false);
    // 3 from the guide; 2 from the horizontal grid line at 25 when the grid is shown.
    const CGPoint point = CGPointMake(113, 27);
    const auto snapped = [&] { return guides().snappedLocation(point); };

    // The grid is never a target while it is not drawn.
    EXPECT_FALSE(image->snapToGrid());
    EXPECT_DOUBLE_EQ(snapped().y, 27);
    image->properties()->setBool(true, "showGrid");
    EXPECT_DOUBLE_EQ(snapped().y, 25);
    // Hiding all helpers hides the grid too, although "showGrid" is still on, and so it stops
    // being a target.
    image->properties()->setBool(false, "showHelpers");
    EXPECT_DOUBLE_EQ(snapped().y, 27);
    image->properties()->setBool(true, "showHelpers");

    // The document's "snap" is overruled by a tool that has its own.
    image->properties()->setBool(false, "snap");
    EXPECT_DOUBLE_EQ(snapped().x, 113);
    tool->addOwnSnap(true);
    EXPECT_DOUBLE_EQ(snapped().x, 110);
    // The tool wins in this direction too: its own "snap" is off while that of the document is on.
    tool->properties()->setBool(false, "snap");
    image->properties()->setBool(true, "snap");
    EXPECT_DOUBLE_EQ(snapped().x, 113);
    tool->properties()->setBool(true, "snap");

    // Dragging layers switches the user's guides off, not the grid.
    image->disableSnappingToGuidelines();
    EXPECT_DOUBLE_EQ(snapped().x, 113);
    EXPECT_DOUBLE_EQ(snapped().y, 25);
    image->enableSnappingToGuidelines();

    // The control key turns every target off.
    tool->controlKeyDown = true;
    // The list of targets itself is empty, so the point stays and both distances report that
    // nothing was caught.
    EXPECT_TRUE(guides().snappingGuidelines().empty());
    EXPECT_DOUBLE_EQ(snapped().x, 113);
    EXPECT_DOUBLE_EQ(snapped().y, 27);
    EXPECT_EQ(guides().snappingDistance(point).width, kNone);
    EXPECT_EQ(guides().snappingDistance(point).height, kNone);
}

TEST_F(KivGuidelinesSnappingTest, SnapsAlongALineWhereItCrossesACaughtGuide) {
    guides().addGuidelineAtLocation(200, KivGuidelineDirectionVertical, false);
    // A diagonal through (0, 0) and (400, 400); the guide crosses it at (200, 200).
    const CGPoint p1 = CGPointMake(0, 0);
    const CGPoint p2 = CGPointMake(400, 400);
    // The point does not just move sideways to (200, 199): it goes to where the guide meets the
    // line, so that it stays on the line.
    const CGPoint crossing = guides().snappedLocation(CGPointMake(195, 199), p1, p2);
    EXPECT_DOUBLE_EQ(crossing.x, 200);
    EXPECT_DOUBLE_EQ(crossing.y, 200);
    // The distance is measured to the crossing on both axes: 200 − 195 is 5 and 200 − 199 is 1,
    // although only a vertical guide was caught.
    const CGSize distance = guides().snappingDistance(CGPointMake(195, 199), p1, p2);
    EXPECT_DOUBLE_EQ(distance.width, 5);
    EXPECT_DOUBLE_EQ(distance.height, 1);
    // Far from the guide: unchanged.
    const CGPoint far = guides().snappedLocation(CGPointMake(150, 150), p1, p2);
    EXPECT_DOUBLE_EQ(far.x, 150);
    // A vertical line is parallel to the only caught guide: unchanged, no distance.
    const CGPoint parallel = guides().snappedLocation(CGPointMake(199, 50), CGPointMake(199, 0), CGPointMake(199, 100));
    EXPECT_DOUBLE_EQ(parallel.x, 199);
    EXPECT_EQ(guides().snappingDistance(CGPointMake(199, 50), CGPointMake(199, 0), CGPointMake(199, 100)).width, kNone);
    // The crossing may lie beyond the segment.
    const auto beyond = KivGuidelines::intersectionOfGuideline(*guides().staticGuidelines().front(), p1,
                                                               CGPointMake(10, 10));
    ASSERT_TRUE(beyond);
    EXPECT_DOUBLE_EQ(beyond->y, 200);
}

TEST_F(KivGuidelinesSnappingTest, NothingIsCaughtWithoutACanvas) {
    guides().addGuidelineAtLocation(100, KivGuidelineDirectionVertical, false);
    // The radius is in screen points, and without a canvas there is no scale to turn it into
    // pixels.
    image->setCanvas({});
    EXPECT_DOUBLE_EQ(guides().snappedLocation(CGPointMake(100.5, 0)).x, 100.5);
    const auto caught = guides().nearestGuidelinesAtLocation(CGPointMake(100.5, 0), 20);
    // Two outcomes are kept apart: an empty result means that guides were searched and none was
    // caught, and no result at all, as below, that snapping to them is switched off.
    ASSERT_TRUE(caught);
    EXPECT_TRUE(caught->empty());
    image->properties()->setBool(false, "snapToGuidelines");
    EXPECT_FALSE(guides().nearestGuidelinesAtLocation(CGPointMake(100.5, 0), 20));
}
