#include "OptionsFixtures.h"

#include "app/panels/options/MVPaintToolController.h"
#include "app/panels/options/MVToolOptionsController.h"
#include "platform/UndoManager.h"

#include <QLabel>

namespace {

using optionsfixtures::OptionsTest;

class MVOptionsControllerTest : public OptionsTest {};

// A panel of its own for the base's behaviour: it counts its refreshes.
class CountingPanel : public MVToolOptionsController {
public:
    void updateControls() override { ++updates; }
    int updates = 0;

protected:
    QWidget* loadView() override { return new QWidget(); }
};

TEST_F(MVOptionsControllerTest, EveryRegisteredToolGetsItsOwnPanelOrAnEmptyBarOfTheSameHeight) {
    ASSERT_FALSE(container->tools().empty());
    int panels = 0;
    for (const auto& item : container->tools()) {
        const auto tool = std::dynamic_pointer_cast<KivTool>(item);
        ASSERT_NE(tool, nullptr);
        container->setActiveTool(tool);
        if (container->activeTool() != tool) continue;
        const auto name = tool->controllerName();
        const bool expected =
            name && !tool->usesBigDock() && MVOptionsController::panelMakers().count(*name) == 1;
        const auto& panel = host->toolController();
        SCOPED_TRACE(tool->name().toStdString());
        ASSERT_EQ(panel != nullptr, expected);
        // Full or empty, the bar keeps its height.
        QApplication::processEvents();
        EXPECT_EQ(host->view()->height(), MVOptionsController::BarHeight);
        // The bar holds the panel's view alone, or nothing.
        const auto shown = host->optionsView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (!expected) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ++panels;
        EXPECT_EQ(panel->tool(), tool);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first(), panel->view());
        EXPECT_TRUE(panel->view()->isVisible());
        // The bar's root is the panel view's fourth ancestor (container, scroller viewport, scroller).
        EXPECT_EQ(panel->view()->parentWidget()->parentWidget()->parentWidget()->parentWidget(), host->view());
        // The brush panels bind the tip's size.
        const auto paint = std::dynamic_pointer_cast<MVPaintToolController>(panel);
        if (!paint) continue;
        EXPECT_TRUE(paint->sizeSlider()->isEnabled());
        EXPECT_EQ(paint->sizeSlider()->MVBoundControl::property(), sizeOf(*tool));
    }
    // The brush panels (paint, pencil, eraser, smudge), crop, transform, move,
    // rotate, zoom and pan, eyedropper, the five fills, the five selection tools,
    // the clone, heal, dodge, burn, sponge, blur, sharpen, wet paint and elastify
    // panels, and the guidelines panel.
    EXPECT_EQ(panels, 31);
}

TEST_F(MVOptionsControllerTest, GoingBackToAToolShowsItsCurrentValuesInAFreshPanel) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    ASSERT_NE(paint, nullptr);
    const std::weak_ptr<MVToolOptionsController> first = host->toolController();
    activate(QStringLiteral("KivEraserTool"));
    EXPECT_TRUE(first.expired());
    // Changed while another tool is active.
    paint->properties()->setFloat(0.3f, QStringLiteral("flow"));
    paint->properties()->setFloat(0.8f, QStringLiteral("opacity"));
    sizeOf(*paint)->setValue(33);

    activate(QStringLiteral("KivPaintTool"));
    const auto panel = std::dynamic_pointer_cast<MVPaintToolController>(host->toolController());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(panel->opacitySlider()->propertyKey(), QStringLiteral("flow"));
    const auto flow = paint->properties()->propertyForKey(QStringLiteral("flow"));
    EXPECT_FLOAT_EQ(panel->opacitySlider()->value(), float(flow->getValueForCurvatureValue(flow->value())));
    const auto size = sizeOf(*paint);
    EXPECT_FLOAT_EQ(panel->sizeSlider()->value(), float(size->getValueForCurvatureValue(33)));
}

TEST_F(MVOptionsControllerTest, APanelKeptPastItsToolsTurnBindsItsOwnToolsBrushNotTheActiveOnes) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    const auto kept = std::dynamic_pointer_cast<MVPaintToolController>(host->toolController());
    ASSERT_NE(kept, nullptr);
    const int bound = kept->configureCount();
    const auto pencil = activate(QStringLiteral("KivPencilTool"));
    ASSERT_NE(host->toolController(), kept);
    // Still observing, it bound again on the tool change: to the paint tool's tip.
    EXPECT_GT(kept->configureCount(), bound);
    EXPECT_EQ(kept->sizeSlider()->MVBoundControl::property(), sizeOf(*paint));
    EXPECT_NE(sizeOf(*paint), sizeOf(*pencil));
}

TEST_F(MVOptionsControllerTest, ARightAlignedAuxiliaryViewSitsOnTheBarsTopEdgeAndLeavesWithThePanel) {
    window->resize(768, 300);
    QApplication::processEvents();
    ASSERT_EQ(host->view()->width(), 768);
    activate(QStringLiteral("KivPaintTool"));
    const auto panel = host->toolController();
    ASSERT_NE(panel, nullptr);
    QPointer<QWidget> aux = new QWidget();
    aux->setGeometry(10, 5, 120, 40);
    panel->addAuxView(aux, MVToolOptionsController::AlignRight);
    EXPECT_EQ(host->view()->auxViewFrame(aux), QRect(648, -40, 120, 40));
    // Shown where the frame says, outside the bar.
    EXPECT_TRUE(aux->isVisible());
    EXPECT_EQ(aux->mapToGlobal(QPoint(0, 0)), host->view()->mapToGlobal(QPoint(648, -40)));
    // Added again: moved, listed twice, removed once.
    aux->resize(100, 40);
    panel->addAuxView(aux, MVToolOptionsController::AlignLeft);
    EXPECT_EQ(host->view()->auxViewFrame(aux), QRect(0, -40, 100, 40));
    EXPECT_EQ(panel->auxViews().size(), 2u);

    activate(QStringLiteral("KivEraserTool"));
    EXPECT_TRUE(aux.isNull());

    // A panel outside a bar gets none.
    auto loose = std::make_shared<CountingPanel>();
    (void)loose->view();
    QPointer<QWidget> other = new QWidget();
    loose->addAuxView(other, MVToolOptionsController::AlignCentre);
    EXPECT_TRUE(loose->auxViews().empty());
    delete other.data();
}

TEST_F(MVOptionsControllerTest, OnlyTheToolsOwnUndoStepsAndRequestsRefreshTheControls) {
    const auto paint = activate(QStringLiteral("KivPaintTool"));
    auto panel = std::make_shared<CountingPanel>();
    panel->setTool(paint);
    (void)panel->view();
    paint->startTempUndoManager();
    const auto own = paint->tempUndoManager();
    ASSERT_NE(own, nullptr);
    const auto document = std::make_shared<UndoManager>();

    NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidUndoChangeNotification, document.get());
    EXPECT_EQ(panel->updates, 0);
    for (const QString& name : {UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification,
                                UndoManager::DidCloseUndoGroupNotification})
        NotificationCenter::defaultCenter()->postNotificationName(name, own.get());
    EXPECT_EQ(panel->updates, 3);
    paint->updateControls();
    EXPECT_EQ(panel->updates, 4);
    paint->endTempUndoManager();
}

TEST_F(MVOptionsControllerTest, APressOnTheBarOutsideAControlClosesTheShownPanel) {
    auto* shown = new QWidget(window.get());
    shown->resize(100, 100);
    app->presentPanel(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    QTest::mouseClick(host->view(), Qt::LeftButton, {}, QPoint(host->view()->width() - 5, 5));
    EXPECT_FALSE(shown->isVisible());
}

}  // namespace
