#include "engine/tools/KivSelectMagicWandTool.h"

#include "tests/engine/tools/SelectToolDocumentTest.h"

namespace {

// The rectangle tool on a real document: its box reaches the mask, a drag
// from inside moves the mask once, and undo brings each state back.
using KivSelectRectToolDocumentTest = SelectToolDocumentTest;

TEST_F(KivSelectRectToolDocumentTest, ABoxIsSelectedMovedAndUndoneOnTheMask) {
    drag({5, 6}, {15, 12});
    ASSERT_TRUE(image->selectable());
    EXPECT_EQ(selectedRect(), "5 6 10 6");
    EXPECT_TRUE(image->select()->hasSelection());

    // From inside the box: the mask moves by the drag, held inside the document.
    drag({8, 8}, {38, 10});
    EXPECT_EQ(selectedRect(), "30 8 10 6");

    image->undoManager()->undo();
    EXPECT_EQ(selectedRect(), "5 6 10 6");

    // A tap outside deselects.
    drag({30, 25}, {30, 25});
    EXPECT_FALSE(image->select()->hasSelection());
}

// The handles sit on the last box; undoing a box that replaced another brings
// back the other's handles, and redoing brings the new ones.
TEST_F(KivSelectRectToolDocumentTest, UndoBringsBackTheHandlesOfTheEarlierBox) {
    drag({5, 6}, {15, 12});
    EXPECT_EQ(handles(), "5 6 15 12");
    drag({20, 10}, {30, 20});
    EXPECT_EQ(selectedRect(), "20 10 10 10");
    EXPECT_EQ(handles(), "20 10 30 20");

    image->undoManager()->undo();
    EXPECT_EQ(selectedRect(), "5 6 10 6");
    EXPECT_EQ(handles(), "5 6 15 12");
    image->undoManager()->redo();
    EXPECT_EQ(selectedRect(), "20 10 10 10");
    EXPECT_EQ(handles(), "20 10 30 20");
}

// Dragging the bottom-right handle reshapes the box against the top-left one,
// and the new box replaces the old; dragging the selection carries the handles.
TEST_F(KivSelectRectToolDocumentTest, AHandleReshapesTheBoxAndTheHandlesFollowTheSelection) {
    drag({5, 6}, {15, 12});
    ASSERT_EQ(tool->editingCornerHelpers().size(), 4u);
    const auto corner = tool->editingCornerHelpers()[3];
    tool->beginHelper(*corner);
    corner->setLocationInDocumentSpace({25, 20});
    tool->moveHelper(*corner);
    tool->endHelper(*corner);
    EXPECT_EQ(selectedRect(), "5 6 20 14");
    EXPECT_EQ(handles(), "5 6 25 20");

    drag({10, 10}, {13, 8});
    EXPECT_EQ(selectedRect(), "8 4 20 14");
    EXPECT_EQ(handles(), "8 4 28 18");
}

// Other combine modes have no handles, and choosing one drops them.
TEST_F(KivSelectRectToolDocumentTest, OnlyNewModeKeepsHandles) {
    drag({5, 6}, {15, 12});
    EXPECT_FALSE(handles().isEmpty());
    tool->properties()->setInteger(2, KivSelectTool::CombineModeKey);
    EXPECT_TRUE(handles().isEmpty());
    drag({20, 10}, {30, 20});
    EXPECT_TRUE(handles().isEmpty());
    EXPECT_TRUE(image->select()->hasSelection());
    image->select()->deselect();
    tool->properties()->setInteger(1, KivSelectTool::CombineModeKey);
    drag({5, 6}, {15, 12});
    image->select()->deselect();
    EXPECT_TRUE(handles().isEmpty());
}

// Tolerance 0 on two colours: the touched red block alone when contiguous,
// both red blocks when not; white never.
TEST_F(KivSelectRectToolDocumentTest, TheWandSelectsTheTouchedColourConnectedOrEverywhere) {
    paintRedBlocks({{0, 0}, {25, 15}});
    const auto wand =
        std::dynamic_pointer_cast<KivSelectMagicWandTool>(KivSelectMagicWandTool::itemClass().instantiate());
    ASSERT_TRUE(wand);
    wand->activate();
    wand->properties()->setInteger(1, "edge");
    for (const auto& [contiguous, expected] : std::vector<std::pair<int, QString>>{{1, "0 0 10 10"}, {0, "0 0 35 25"}}) {
        wand->properties()->setInteger(contiguous, "contiguous");
        tooltests::dragTool(*wand, {3.5, 4.5}, {3.5, 4.5});
        ASSERT_TRUE(image->selectable());
        EXPECT_EQ(selectedRect(), expected) << contiguous;
        image->select()->deselect();
    }
    wand->deactivate();
}

// "Current Layer" reads the active layer alone, "All Layers" the composite: the
// touched pixel is clear on the active layer but blue in the layer below.
TEST_F(KivSelectRectToolDocumentTest, TheWandReadsTheActiveLayerOrAllLayers) {
    paintBlocks(*layer, {{15, 5}}, {0, 0, 255, 255}, 255);
    const auto top = KivLayer3::initWithImage(image);
    image->rootLayers()->attachMerger(top, 1);
    paintBlocks(*top, {{0, 0}}, {255, 0, 0, 255}, 0);
    layer->properties()->setBool(false, "selected");
    top->properties()->setBool(true, "selected");
    image->updateActiveLayer();
    ASSERT_EQ(image->activeLayer(), top);
    const auto wand =
        std::dynamic_pointer_cast<KivSelectMagicWandTool>(KivSelectMagicWandTool::itemClass().instantiate());
    ASSERT_TRUE(wand);
    wand->activate();
    wand->properties()->setInteger(1, "edge");
    wand->properties()->setInteger(0, "contiguous");
    for (const auto& [sample, expected] : std::vector<std::pair<int, QString>>{{1, "0 0 40 30"}, {2, "15 5 10 10"}}) {
        wand->properties()->setInteger(sample, "sample");
        tooltests::dragTool(*wand, {20.5, 8.5}, {20.5, 8.5});
        ASSERT_TRUE(image->selectable());
        EXPECT_EQ(selectedRect(), expected) << sample;
        image->select()->deselect();
    }
    wand->deactivate();
}

// At tolerance 0 the touched pixel is always selected, also where its colour
// is half transparent and does not come back to the same bytes exactly.
TEST_F(KivSelectRectToolDocumentTest, TheWandAlwaysSelectsTheTouchedPixel) {
    std::vector<uint8_t> pixels(40 * 30 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 201, pixels[i + 1] = 99, pixels[i + 2] = 37, pixels[i + 3] = 127;
    layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(40, 30), 40 * 4, 4,
                                                           CGPointMake(0, 0));
    const auto wand =
        std::dynamic_pointer_cast<KivSelectMagicWandTool>(KivSelectMagicWandTool::itemClass().instantiate());
    ASSERT_TRUE(wand);
    wand->activate();
    wand->properties()->setInteger(1, "edge");
    tooltests::dragTool(*wand, {3.5, 4.5}, {3.5, 4.5});
    ASSERT_TRUE(image->selectable());
    EXPECT_EQ(selectedRect(), "0 0 40 30");
    wand->deactivate();
}

}  // namespace
