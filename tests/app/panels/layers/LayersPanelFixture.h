#pragma once

// The layers panel in a shown window over a real document on the GL
// context, whose layers a test builds from painted rectangles; timers on a
// manual media clock and the main queue run by the test.
#include "app/panels/layers/MVClippingMaskCell.h"
#include "app/panels/layers/MVLayerActionSheet.h"
#include "app/panels/layers/MVGroupLayersCell.h"
#include "app/panels/layers/MVLayerCell.h"
#include "app/panels/layers/MVLayerTreeItem.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/layers/treeview/MVTreeTableView.h"
#include "app/panels/layers/treeview/MVTreeView.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivPresetManager.h"
#include "foundation/UIColorAdditions.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/document/CompositeTestFixtures.h"
#include "tests/engine/graph/BlendReference.h"
#include "tests/engine/properties/PresetFixtures.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <optional>

class LayersPanelTest : public CompositeTest {
protected:
    static constexpr int Side = 16;
    LayersPanelTest() : CompositeTest(CGSizeMake(Side, Side)) {}

    void SetUp() override {
        CompositeTest::SetUp();
        // The blend modes come from the preset manager, kept in a fresh installation.
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        MainTimer::reset();
        MediaClock::setManual(20.0);
        KivActiveImage::setSource([this]() -> std::shared_ptr<KivPropertiesImage> { return image; });
        window.resize(PanelWidth, 480);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new MVLayersController([this] { return image; });
        navigation = new MVLayersNavController(panel, &window);
        layout->addWidget(navigation);
    }
    void TearDown() override {
        delete navigation;
        navigation = nullptr;
        panel = nullptr;
        KivActiveImage::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
        MainTimer::reset();
        MediaClock::reset();
        CompositeTest::TearDown();
    }
    static constexpr int PanelWidth = MVLayersController::PanelWidth;

    // A full-canvas opaque layer of one colour.
    std::shared_ptr<KivLayer3> solid(const QString& name, const Color& color) {
        auto layer = painted(name, CGRectMake(0, 0, Side, Side), color);
        // Painted behind the layer's back: its bounds are measured afresh.
        layer->invalidateContentBounds();
        return layer;
    }
    void show() {
        panel->initLayers();
        panel->layersChanged();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    // The main queue's turns: the rows are laid out and the reload reported.
    static void settle() { MainQueue::shared().drain(); }

    MVTreeView& tree() const { return *panel->layersTreeView(); }
    QStringList rows() const {
        QStringList names;
        for (std::int64_t row = 0; row < tree().numberOfRows(); ++row) {
            const auto layer = MVLayerTreeItem::mergerOf(tree().itemAtRow(row));
            names << (layer ? layer->name() : QStringLiteral("?"));
        }
        return names;
    }
    std::int64_t rowOf(const QString& name) const { return static_cast<std::int64_t>(rows().indexOf(name)); }
    QWidget* cellOf(const QString& name) const { return tree().cellForItem(tree().itemAtRow(rowOf(name))); }
    QRect rowRect(std::int64_t row) const {
        return tree().treeTableView()->visualRect(tree().treeTableView()->model()->index(static_cast<int>(row), 0));
    }
    QWidget* viewport() const { return tree().treeTableView()->viewport(); }
    QPoint inWindow(QPoint inViewport) const { return viewport()->mapTo(&window, inViewport); }
    // The pointer through the window, as the window system delivers it.
    void press(QPoint at) { QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, inWindow(at)); }
    void move(QPoint at) { QTest::mouseMove(window.windowHandle(), inWindow(at)); }
    void release(QPoint at) { QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, inWindow(at)); }
    // A row pressed and held until the drag begins, moved to `to` and let go there.
    void drag(const QString& name, QPoint to) {
        const QPoint from(150, rowRect(rowOf(name)).center().y());
        press(from);
        MediaClock::advance(MVTreeTableView::MinimumPressDuration);
        move(to);
        release(to);
        settle();
    }
    // The point of row `row` whose drop is onto the row's item.
    static QPoint ontoRow(std::int64_t row) { return {150, static_cast<int>(row * 47 + 15)}; }

    // The composite's pixel at (1, 1), as bytes.
    std::array<int, 4> composite() {
        image->updateGraphIfNecessary();
        const std::optional<Color> sampled = image->sampleColorAtPoint(CGPointMake(1, 1));
        EXPECT_TRUE(sampled);
        if (!sampled) return {};
        const auto byte = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
        return {byte(red(*sampled)), byte(green(*sampled)), byte(blue(*sampled)), byte(alpha(*sampled))};
    }
    static std::array<int, 4> bytesOf(const blendref::RGBA& colour) {
        const auto b = blendref::toBytes(colour);
        return {b[0], b[1], b[2], b[3]};
    }
    static void expectNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected, int tolerance = 2) {
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[c], expected[c], tolerance)
                << "channel " << c << " of (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
                << actual[3] << ")";
    }
    void undo() {
        image->undoManager()->undo();
        settle();
    }
    static void click(QWidget* button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // The sheet's entry chosen by a click on it.
    static void chooseOn(MVLayerActionSheet* shown, const QString& entry) {
        ASSERT_TRUE(shown) << "no sheet for " << entry.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        QAction* found = nullptr;
        for (QAction* action : shown->actions())
            if (!action->isSeparator() && action->text() == entry) found = action;
        ASSERT_TRUE(found) << entry.toStdString() << " not in " << shown->entryTitles().join('|').toStdString();
        QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(found).center());
        settle();
    }

    QTemporaryDir installation;
    QWidget window;
    MVLayersNavController* navigation = nullptr;
    MVLayersController* panel = nullptr;
};
