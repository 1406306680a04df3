// Documents shown through the real canvas view and read back from the screen.
#include "CanvasPathFixture.h"

#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

namespace {

using MVCanvasDisplayTest = CanvasPathFixture;
INSTANTIATE_CANVAS_PATHS(MVCanvasDisplayTest);

TEST_P(MVCanvasDisplayTest, HalfRedOverALightCheckerCellShowsItsStraightColour) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(1, 0, 0, 0.5));
    runFrames();
    ASSERT_EQ(controller->refresh(), MVCanvasRefreshNone);
    // (4, 4) lies in the first checker cell, grey 0.9; (12, 4) in the next, 0.8.
    expectColour(shownAt(4, 4), 0.95, 0.45, 0.45, 2.0 / 255);
    expectColour(shownAt(12, 4), 0.9, 0.4, 0.4, 2.0 / 255);
    // Outside the document: the background.
    expectColour(shownAt(50, 10), 0.2, 0.2, 0.2);
}

TEST_P(MVCanvasDisplayTest, ADirtiedGraphIsShownAgainAfterItsRefresh) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(0, 0, 1, 1));
    runFrames();
    expectColour(shownAt(4, 4), 0, 0, 1);
    // The layer's opacity dirties the display and asks for a refresh.
    layer->properties()->setFloat(0.0f, QStringLiteral("opacity"));
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshDirty);
    runFrames();
    expectColour(shownAt(4, 4), 0.9, 0.9, 0.9);
}

TEST_P(MVCanvasDisplayTest, ADisabledControllerProcessesButDrawsNothingUntilEnabled) {
    showDocument(CGSizeMake(32, 32), Color::colorWithRed(0, 1, 0, 1));
    controller->setEnabled(false);
    controller->syncFullRefresh();
    // Processed at once: the display tiles are clean ...
    for (const auto& tile : image->getGLBuffer()->visibleStorages()) EXPECT_FALSE(tile->dirty());
    // ... but nothing was drawn and the refresh waits.
    expectColour(shownAt(4, 4), 0.2, 0.2, 0.2);
    EXPECT_EQ(controller->refresh(), MVCanvasRefreshFull);
    controller->setEnabled(true);
    runFrames();
    expectColour(shownAt(4, 4), 0, 1, 0);
}

}  // namespace
