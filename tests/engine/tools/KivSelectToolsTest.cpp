#include "engine/tools/KivBestSnap.h"
#include "engine/tools/KivModifierKeys.h"
#include "engine/tools/KivSelectEllipseTool.h"
#include "engine/tools/KivSelectMagicWandTool.h"
#include "engine/tools/KivSelectRectTool.h"

#include "tests/engine/tools/ToolTestFixtures.h"

#include "engine/properties/KivProperties.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A document with a selection mask of one byte per pixel; it records the
// selection commands the tools give it.
class SelectionDocument : public tooltests::FakeDocument {
public:
    CGSize size{200, 150};
    std::vector<uint8_t> mask = std::vector<uint8_t>(200 * 150, 0);
    CGRect contentBounds = CGRectNull;
    QStringList commands;

    uint8_t& maskAt(int x, int y) { return mask[std::size_t(y * 200 + x)]; }
    CGSize documentSize() const override { return size; }
    bool isPixelSelectedAtLocation(CGPoint p) const override {
        const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
        if (x < 0 || y < 0 || x >= 200 || y >= 150) return false;
        return mask[std::size_t(y * 200 + x)] >= 128;
    }
    bool hasSelection() const override { return !CGRectIsNull(contentBounds); }
    CGRect selectionContentBounds() const override { return contentBounds; }
    void setSelectionCombineMode(int64_t mode) override { commands << QStringLiteral("mode %1").arg(mode); }
    void moveSelectionWithDelta(CGPoint d) override { commands << QStringLiteral("move %1 %2").arg(d.x).arg(d.y); }
    void selectRectangle(CGRect r) override {
        commands << QStringLiteral("rect %1 %2 %3 %4").arg(r.origin.x).arg(r.origin.y).arg(r.size.width).arg(r.size.height);
    }
    void selectEllipse(CGRect r, bool hard) override {
        commands << QStringLiteral("ellipse %1 %2 %3 %4 %5")
                        .arg(r.origin.x).arg(r.origin.y).arg(r.size.width).arg(r.size.height).arg(hard);
    }
    void selectMagicWandAtPoint(CGPoint p, float tolerance, bool contiguous, int64_t edge, int64_t sample) override {
        commands << QStringLiteral("wand %1 %2 %3 %4 %5 %6").arg(p.x).arg(p.y).arg(tolerance).arg(contiguous).arg(edge).arg(sample);
    }
    void deselect() override { commands << QStringLiteral("deselect"); }
};

class KivSelectToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto shown = document;
        KivToolDocument::setSource([shown] { return shown; });
        tool = std::dynamic_pointer_cast<KivSelectRectTool>(KivSelectRectTool::itemClass().instantiate());
        ASSERT_TRUE(tool);
        tool->activate();
    }
    void TearDown() override {
        tool->deactivate();
        KivModifierKeys::reset();
    }

    void drag(CGPoint from, CGPoint to) { tooltests::dragTool(*tool, from, to); }

    tooltests::ToolEnvironment environment;
    std::shared_ptr<SelectionDocument> document = std::make_shared<SelectionDocument>();
    std::shared_ptr<KivSelectRectTool> tool;
};

// Boxes dragged with the options the artist sets: free boxes snap to whole
// pixels, a centred box is mirrored around the start, a ratio keeps the
// finger's projection on the nearer diagonal.
TEST_F(KivSelectToolsTest, ADragSelectsTheBoxItsOptionsGive) {
    struct Case {
        CGPoint from, to;
        int aspectRatio;
        bool fromCenter;
        const char* selected;
    };
    const std::vector<Case> cases = {
        {{10.4, 20.6}, {50.2, 40.7}, 1, false, "rect 10 21 40 20"},
        {{100, 100}, {130, 120}, 1, true, "rect 70 80 60 40"},
        {{0, 0}, {100, 60}, 4, false, "rect 0 0 80 80"},
        // Past the document's edge the moving corner stops on it.
        {{150, 100}, {260, 170}, 1, false, "rect 150 100 50 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        document->commands.clear();
        tool->properties()->setInteger(c.aspectRatio, KivSelectShapeTool::AspectRatioKey);
        tool->properties()->setInteger(c.fromCenter ? 1 : 0, KivSelectShapeTool::FromCenterKey);
        drag(c.from, c.to);
        EXPECT_EQ(document->commands, QStringList({"mode 1", c.selected}));
    }
}

TEST_F(KivSelectToolsTest, OriginalTakesTheDocumentsSimplestRatio) {
    const std::vector<std::pair<CGSize, std::pair<double, double>>> cases = {
        {{1920, 1080}, {16, 9}}, {{1000, 777}, {1000, 777}}, {{200, 150}, {4, 3}}};
    for (const auto& [size, ratio] : cases) {
        EXPECT_EQ(KivSelectShapeTool::simpleAspectRatioForSize(size), ratio);
    }
    document->size = CGSize{1920, 1080};
    tool->properties()->setInteger(2, KivSelectShapeTool::AspectRatioKey);
    EXPECT_EQ(tool->properties()->integerForKey(KivSelectShapeTool::AspectXKey), 16);
    EXPECT_EQ(tool->properties()->integerForKey(KivSelectShapeTool::AspectYKey), 9);
    // Typing a ratio makes it Custom.
    tool->properties()->setInteger(5, KivSelectShapeTool::AspectXKey);
    EXPECT_EQ(tool->properties()->integerForKey(KivSelectShapeTool::AspectRatioKey), 3);
}

// A touch drags the selection only from a pixel the outline encloses: 128 and up.
TEST_F(KivSelectToolsTest, StartingOn127DrawsAndOn128Drags) {
    document->contentBounds = CGRectMake(20, 20, 40, 30);
    for (const auto& [value, expected] : std::vector<std::pair<int, QStringList>>{
             {127, {"mode 1", "rect 30 30 10 10"}}, {128, {"move 10 10", "mode 1"}}}) {
        document->commands.clear();
        document->maskAt(30, 30) = uint8_t(value);
        drag({30, 30}, {40, 40});
        EXPECT_EQ(document->commands, expected) << value;
    }
    // Other combine modes always draw.
    document->commands.clear();
    tool->properties()->setInteger(2, KivSelectTool::CombineModeKey);
    drag({30, 30}, {40, 40});
    EXPECT_EQ(document->commands, QStringList({"mode 2", "rect 30 30 10 10"}));
}

TEST_F(KivSelectToolsTest, TheDragOffsetIsHeldToAnAxisAndInsideTheDocument) {
    struct Case {
        CGPoint delta;
        bool shift;
        CGRect bounds;
        CGPoint expected;
    };
    const CGRect inside = CGRectMake(10, 10, 20, 20);
    const std::vector<Case> cases = {
        {{12.4, -3.0}, true, inside, {12, 0}},     {{3, -3}, true, inside, {0, -3}},
        {{12.5, -2.5}, false, inside, {13, -3}},   {{-25, 0}, false, inside, {-10, 0}},
        {{0, 150}, false, inside, {0, 70}},        {{0, 0}, false, CGRectMake(-5, 0, 300, 20), {5, 0}},
    };
    for (const Case& c : cases) {
        const CGPoint got = KivSelectTool::constrainedDelta(c.delta, c.shift, c.bounds, CGSize{100, 100});
        EXPECT_EQ(got.x, c.expected.x) << c.delta.x << "," << c.delta.y;
        EXPECT_EQ(got.y, c.expected.y) << c.delta.x << "," << c.delta.y;
    }
    // And with Shift held during a real drag.
    KivModifierKeys::setSource([] { return std::int64_t(KivModifierKeys::Shift); });
    document->contentBounds = CGRectMake(20, 20, 40, 30);
    document->maskAt(30, 30) = 255;
    drag({30, 30}, {42.4, 27});
    EXPECT_EQ(document->commands, QStringList({"move 12 0", "mode 1"}));
}

// The keys as the tools read them at each step of a drag: Shift holds the
// offset of a dragged selection to its longer axis from the step it is seen at
// (the offset is taken again from the whole drag at every step, so the last
// step's keys decide); drawn boxes keep the shape the options give them, and
// Option changes nothing. Shift held with another modifier counts as up.
TEST_F(KivSelectToolsTest, ShiftHoldsADraggedSelectionToAnAxisAndLeavesDrawnBoxesAlone) {
    using Keys = std::int64_t;
    constexpr Keys none = 0, shift = KivModifierKeys::Shift, option = KivModifierKeys::Option;
    constexpr Keys command = KivModifierKeys::Command;
    struct Step {
        CGPoint to;
        Keys keys;
    };
    struct Case {
        const char* what;
        CGPoint from;
        int combineMode;
        std::vector<Step> steps;
        QStringList commands;
    };
    const std::vector<Case> cases = {
        {"x longer", {30, 30}, 1, {{{42.4, 27}, shift}}, {"move 12 0", "mode 1"}},
        {"y longer", {30, 30}, 1, {{{33, 27}, shift}}, {"move 0 -3", "mode 1"}},
        {"a tie keeps y", {30, 30}, 1, {{{35, 35}, shift}}, {"move 0 5", "mode 1"}},
        {"let go before the end", {30, 30}, 1, {{{42.4, 27}, shift}, {{40, 36}, none}}, {"move 10 6", "mode 1"}},
        {"pressed at the end", {30, 30}, 1, {{{42.4, 27}, none}, {{40, 36}, shift}}, {"move 10 0", "mode 1"}},
        {"Option alone", {30, 30}, 1, {{{42.4, 27}, option}}, {"move 12 -3", "mode 1"}},
        {"Shift with Option", {30, 30}, 1, {{{42.4, 27}, shift | option}}, {"move 12 -3", "mode 1"}},
        {"Shift with Command", {30, 30}, 1, {{{33, 27}, shift | command}}, {"move 3 -3", "mode 1"}},
        {"a box drawn outside", {100, 100}, 1, {{{140, 110}, shift}}, {"mode 1", "rect 100 100 40 10"}},
        {"a box drawn with Option", {100, 100}, 1, {{{140, 110}, option}}, {"mode 1", "rect 100 100 40 10"}},
        {"Add draws inside", {30, 30}, 2, {{{42, 35}, shift}}, {"mode 2", "rect 30 30 12 5"}},
    };
    document->contentBounds = CGRectMake(20, 20, 40, 30);
    document->maskAt(30, 30) = 255;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document->commands.clear();
        tool->properties()->setInteger(c.combineMode, KivSelectTool::CombineModeKey);
        Keys held = none;
        KivModifierKeys::setSource([&held] { return held; });
        const auto begin = KivEvent::testEventWithLocation(c.from, KivEventPhase::Began);
        tool->setInitialEvent(begin);
        tool->beginWithEvent(begin);
        for (const Step& step : c.steps) {
            held = step.keys;
            tool->moveWithEvent(KivEvent::testEventWithLocation(step.to, KivEventPhase::Moved));
        }
        tool->endWithEvent(KivEvent::testEventWithLocation(c.steps.back().to, KivEventPhase::Ended));
        KivModifierKeys::reset();
        EXPECT_EQ(document->commands, c.commands);
    }
}

// Handles near guides on both axes win over single-axis handles unless their
// nearer axis is 0.51 or more farther; the first found wins a tie.
TEST(KivBestSnapTest, BothAxesWinByLessThanTheMargin) {
    constexpr double none = std::numeric_limits<double>::max();
    struct Case {
        std::vector<CGSize> distances;
        std::optional<std::size_t> best;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{{none, none}}, std::nullopt},
        {{{1.0, none}, {1.4, 1.4}}, 1},
        {{{1.0, none}, {1.6, 1.6}}, 0},
        {{{1.4, 1.4}, {0.2, none}}, 0},
        {{{none, 2.0}, {none, none}, {1.0, none}}, 2},
        {{{1.0, none}, {none, 1.0}}, 0},
        {{{0.5, 0.5}, {0.3, 0.4}}, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(KivBestSnap::bestIndex(cases[i].distances), cases[i].best) << i;
}

TEST_F(KivSelectToolsTest, ATapOrADoubleTapDeselects) {
    document->contentBounds = CGRectMake(20, 20, 40, 30);
    drag({100, 100}, {100, 100});
    EXPECT_EQ(document->commands, QStringList({"mode 1", "deselect"}));
    document->commands.clear();
    EXPECT_TRUE(tool->doubleTapAction());
    EXPECT_EQ(document->commands, QStringList({"deselect"}));
}

// The ellipse and the wand share the base's gesture: the combine mode first,
// then their own selection with the options as they stand.
TEST_F(KivSelectToolsTest, TheEllipseAndTheWandSelectWithTheirOptions) {
    const auto ellipse =
        std::dynamic_pointer_cast<KivSelectEllipseTool>(KivSelectEllipseTool::itemClass().instantiate());
    const auto wand =
        std::dynamic_pointer_cast<KivSelectMagicWandTool>(KivSelectMagicWandTool::itemClass().instantiate());
    ASSERT_TRUE(ellipse && wand);
    ellipse->properties()->setInteger(1, KivSelectEllipseTool::HardEdgesKey);
    tooltests::dragTool(*ellipse, {10.4, 20.6}, {50.2, 40.7});
    wand->properties()->setInteger(3, KivSelectTool::CombineModeKey);
    wand->properties()->setInteger(32, "tolerance");
    wand->properties()->setInteger(0, "contiguous");
    // The wand takes the point where the finger lifts, not snapped.
    document->snapStep = 10;
    tooltests::dragTool(*wand, {12.3, 4.6}, {12.3, 4.6});
    EXPECT_EQ(document->commands, QStringList({"mode 1", "ellipse 10 21 40 20 1", "mode 3", "wand 12.3 4.6 32 0 2 1"}));
}

}  // namespace
