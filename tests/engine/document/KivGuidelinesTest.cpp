#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QVariantList>

#include <algorithm>

#include <vector>

namespace {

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
        resetUndoDetailsState();
        image = KivImage3::initWithSize(CGSizeMake(1000, 600));
        image->undoManager()->setGroupsByEvent(false);
        canvas = KivCanvas::init(image->notificationCenter());
        canvas->setCanvasView(std::make_shared<FixedView>(CGSizeMake(200, 100)));
        canvas->setOpenGLSize(CGSizeMake(200, 100));
        canvas->setScaleFactor(1);
        image->setCanvas(canvas);
    }
    void TearDown() override {
        image->notificationCenter()->removeObserver(this);
        image->cleanup();
        MainQueue::shared().drain();
        KivStorageManager::resetSharedInstance();
    }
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
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionVertical), 41);
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionHorizontal), 25);
    const auto vertical = guides.gridGuidelines(KivGuidelineDirectionVertical, 0, 1000);
    ASSERT_EQ(vertical.size(), 41u);
    for (std::size_t i = 0; i < vertical.size(); ++i) {
        EXPECT_DOUBLE_EQ(vertical[i].location(), 25.0 * static_cast<double>(i));
        EXPECT_EQ(vertical[i].subdivision(), i % 4 != 0);
        EXPECT_DOUBLE_EQ(vertical[i].lineEnd(), 600);
    }
    const auto horizontal = guides.gridGuidelines(KivGuidelineDirectionHorizontal, -1e9, 1e9);
    ASSERT_EQ(horizontal.size(), 25u);
    EXPECT_DOUBLE_EQ(horizontal.back().location(), 600);
    EXPECT_DOUBLE_EQ(horizontal.back().lineEnd(), 1000);
    EXPECT_EQ(locations(KivGuidelineDirectionVertical, 140, 210, false), (std::vector<double>{150, 175, 200}));

    image->properties()->setInteger(30, "gridSpacing");
    EXPECT_EQ(locations(KivGuidelineDirectionVertical, 0, 60, false),
              (std::vector<double>{0, 7.5, 15, 22.5, 30, 37.5, 45, 52.5, 60}));
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionVertical), 33 * 4 + 2);
}

TEST_F(KivGuidelinesTest, AFineGridOnAHugeImageMakesOnlyTheLinesAskedFor) {
    image->setSize(CGSizeMake(16384, 16384));
    image->properties()->setInteger(1, "gridSpacing");
    image->properties()->setInteger(100, "gridSubdivisions");
    auto& guides = *image->guidelines();
    EXPECT_EQ(guides.gridLineCount(KivGuidelineDirectionVertical), 16384 * 100 + 1);
    setScale(0.01);
    guides.updateGridVisibility();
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
    const Case cases[] = {
        {0.04, 4, 2, 4, {0, 200}},
        {0.2, 4, 1, 1, {0, 25, 50, 75, 100, 125, 150, 175, 200}},
        {0.18, 6, 1, 2, {0, 100.0 / 3, 200.0 / 3, 100, 100 + 100.0 / 3, 100 + 200.0 / 3, 200}},
        {0.05, 4, 1, 4, {0, 100, 200}},
    };
    for (const Case& c : cases) {
        image->properties()->setInteger(c.subdivisions, "gridSubdivisions");
        setScale(c.scale);
        image->guidelines()->updateGridVisibility();
        EXPECT_EQ(image->guidelines()->gridMainStep(), c.mainStep) << c.scale;
        EXPECT_EQ(image->guidelines()->gridSubdivisionStep(), c.subdivisionStep) << c.scale;
        const auto shown = locations(KivGuidelineDirectionVertical, 0, 200, true);
        ASSERT_EQ(shown.size(), c.shown.size()) << c.scale;
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], c.shown[i], 1e-9) << c.scale;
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
    ASSERT_EQ(lines.size(), 41u + 21u);
    EXPECT_NEAR(lines[1][0].x + lines[1][1].x, 2 * 5.0, 1e-6);  // the band is centred on x = 1
    EXPECT_NEAR(lines[1][1].x - lines[1][0].x, 1.0, 1e-6); // and one screen pixel wide
    EXPECT_EQ(&guides.pixelGridArrayOfPoints(), &lines);
    setScale(10);
    EXPECT_EQ(guides.pixelGridArrayOfPoints().size(), 21u + 11u);
    image->setCanvas({});
    EXPECT_FALSE(guides.shouldDisplayPixelGrid());
}

TEST_F(KivGuidelinesTest, OneDragIsOneUndoStepTitledByWhatChanged) {
    auto& guides = *image->guidelines();
    int fullRefreshes = 0;
    image->notificationCenter()->addObserver(this, KivCanvas::RefreshRequestNotification, nullptr,
                                             [&fullRefreshes](const Notification& n) {
                                                 if (n.object().toMap().value("full").toBool()) ++fullRefreshes;
                                             });
    auto& undo = *image->undoManager();
    guides.startEditing();
    const auto added = guides.addGuidelineAtLocation(10.6, KivGuidelineDirectionVertical, false);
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

    fullRefreshes = 0;
    undo.undo();
    ASSERT_EQ(guides.staticGuidelines().size(), 1u);
    EXPECT_DOUBLE_EQ(guides.staticGuidelines().front()->location(), 40);
    undo.undo();
    EXPECT_DOUBLE_EQ(guides.staticGuidelines().front()->location(), 11);
    undo.undo();
    EXPECT_TRUE(guides.staticGuidelines().empty());
    EXPECT_EQ(fullRefreshes, 3);
    undo.redo();
    ASSERT_EQ(guides.staticGuidelines().size(), 1u);
    EXPECT_DOUBLE_EQ(guides.staticGuidelines().front()->location(), 11);

    guides.startEditing();
    guides.addGuidelineAtLocation(5, KivGuidelineDirectionHorizontal, false);
    guides.deleteGuideline(guides.staticGuidelines().back());
    guides.cancelEditing();
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.redoCount(), 2u);
}

TEST_F(KivGuidelinesTest, TheDictionaryFormKeepsOnlyTheUsersGuidesAsStored) {
    const QVariantMap stored{
        {"guidelines", QVariantList{QVariantMap{{"direction", 2}, {"location", 10.6}},
                                    QVariantMap{{"direction", 1}, {"location", 300.0}}, QVariantMap{}}}};
    const auto guides = KivGuidelines::initWithDictionary(stored, image);
    ASSERT_EQ(guides->staticGuidelines().size(), 3u);
    EXPECT_DOUBLE_EQ(guides->staticGuidelines()[0]->location(), 10.6);
    EXPECT_EQ(guides->staticGuidelines()[2]->direction(), 0);
    EXPECT_TRUE(guides->staticGuidelines()[1]->visible());
    const QVariantList entries = stored.value("guidelines").toList();
    EXPECT_EQ(guides->dictionaryValue(),
              (QVariantMap{{"guidelines", QVariantList{entries[0], entries[1],
                                                       QVariantMap{{"direction", 0}, {"location", 0.0}}}}}));
    EXPECT_EQ(guides->copy()->dictionaryValue(), guides->dictionaryValue());
    EXPECT_NE(guides->copy()->staticGuidelines()[0], guides->staticGuidelines()[0]);
    EXPECT_TRUE(KivGuidelines::initWithDictionary({}, image)->staticGuidelines().empty());
    EXPECT_EQ(image->undoManager()->undoCount(), 0u);
}

TEST_F(KivGuidelinesTest, PickingAndPlacingGuidesNearTheScreenCentre) {
    setScale(2);
    auto& guides = *image->guidelines();
    // Screen centre (100, 50) is document (50, 25).
    EXPECT_DOUBLE_EQ(guides.addGuidelineAtLocation(0, KivGuidelineDirectionVertical, true)->location(), 50);
    // 30 points on is 15 pixels on, clear of the first guide.
    EXPECT_DOUBLE_EQ(guides.addGuidelineAtLocation(0, KivGuidelineDirectionVertical, true)->location(), 65);
    EXPECT_DOUBLE_EQ(guides.addGuidelineAtLocation(0, KivGuidelineDirectionHorizontal, true)->location(), 25);
    const auto vertical = guides.staticGuidelines()[0];
    const auto horizontal = guides.staticGuidelines()[2];
    // A radius of 10 points is 5 pixels.
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(54, 200), 10), vertical);
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(56, 200), 10), nullptr);
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(300, 28), 10), horizontal);
    EXPECT_EQ(guides.nearestStaticGuidelineAtLocation(CGPointMake(52, 27), 10), vertical) << "a tie goes vertical";
    guides.selectGuideline(horizontal);
    guides.selectGuideline(vertical);
    EXPECT_EQ(guides.selectedGuideline(), vertical);
    EXPECT_FALSE(horizontal->selected());
    guides.deselect();
    EXPECT_FALSE(guides.isAnyGuidelineSelected());
}

TEST_F(KivGuidelinesTest, GuidesOfTheImageShowWhileAMovingRectangleLinesUpWithThem) {
    auto& guides = *image->guidelines();
    guides.configureDynamicBeforeMovingMergers({}, {});
    const auto& lines = guides.dynamicGuidelines();
    ASSERT_EQ(lines.size(), 6u);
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
    EXPECT_DOUBLE_EQ(lines[4]->lineStart(), 125);
    EXPECT_DOUBLE_EQ(lines[4]->lineEnd(), 125);
    EXPECT_DOUBLE_EQ(lines[4]->lineEnd0(), 600);
    EXPECT_EQ(std::ranges::count_if(lines, [](const auto& line) { return line->visible(); }), 1);
    EXPECT_TRUE(guides.isOrWasAnyDynamicGuidelineVisible());

    // Against the left edge: the edge line spans the rectangle.
    guides.updateDynamicWithRect(CGRectMake(0, 10, 40, 50));
    EXPECT_TRUE(lines[0]->visible());
    EXPECT_DOUBLE_EQ(lines[0]->lineStart(), 10);
    EXPECT_DOUBLE_EQ(lines[0]->lineEnd(), 60);
    EXPECT_FALSE(lines[4]->visible());

    guides.updateDynamicWithRect(CGRectMake(7, 9, 40, 50));
    EXPECT_FALSE(guides.isAnyDynamicGuidelineVisible());
    EXPECT_TRUE(guides.isOrWasAnyDynamicGuidelineVisible()) << "once more after the last one went";
    EXPECT_FALSE(guides.isOrWasAnyDynamicGuidelineVisible());
    guides.resetDynamic();
    EXPECT_TRUE(guides.dynamicGuidelines().empty());
}

}  // namespace
