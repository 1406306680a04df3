#include "CanvasDocumentOptionsFixtures.h"

#include "app/controls/MVActionAuxButton.h"
#include "app/panels/options/MVRotateToolController.h"
#include "app/panels/options/MVZoomToolController.h"

namespace {

using optionsfixtures::CanvasDocumentOptionsTest;

class MVZoomToolControllerTest : public CanvasDocumentOptionsTest {};

// The zoom panel serves the zoom and the pan tool alike: each button gives the
// canvas its command, whichever of the two is active.
TEST_F(MVZoomToolControllerTest, BothNavigationToolsZoomFromTheirPanel) {
    for (const char* toolClass : {"KivZoomTool", "KivPanTool"}) {
        SCOPED_TRACE(toolClass);
        ASSERT_NE(activate(QLatin1String(toolClass)), nullptr);
        ASSERT_TRUE(std::dynamic_pointer_cast<MVZoomToolController>(host->toolController()));
        canvasController->log.clear();
        click<MVActionAuxButton>(QStringLiteral("zoomTo100Percent"));
        click<MVActionAuxButton>(QStringLiteral("zoomToFit"));
        EXPECT_EQ(canvasController->log, (QStringList{QStringLiteral("scaleTo 1"), QStringLiteral("scaleToFit")}));
        ASSERT_NE(control<MVActionAuxButton>(QStringLiteral("zoomToPrintSize")), nullptr);
    }
}

// The rotation tool's panel turns the canvas upright.
TEST_F(MVZoomToolControllerTest, TheRotatePanelResetsTheRotation) {
    ASSERT_NE(activate(QStringLiteral("KivRotateTool")), nullptr);
    ASSERT_TRUE(std::dynamic_pointer_cast<MVRotateToolController>(host->toolController()));
    click<MVActionAuxButton>(QStringLiteral("resetRotation"));
    EXPECT_EQ(canvasController->log, QStringList{QStringLiteral("resetRotation")});
}

}  // namespace
