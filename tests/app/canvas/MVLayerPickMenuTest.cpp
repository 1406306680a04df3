#include "app/canvas/MVLayerPickMenu.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivToolDocument.h"

#include "platform/Color.h"
#include "platform/MainQueue.h"

#include "tests/app/canvas/CanvasInputTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using canvasinput::RecordingTool;

// Two layers of a document made the active one, a view standing for the
// canvas, and the menu serving that view.
class MVLayerPickMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = KivImage3::initWithSize(CGSizeMake(40, 30));
        bottom = KivLayer3::initWithImage(image, CGSizeMake(40, 30), Color::whiteColor());
        top = KivLayer3::initWithImage(image, CGSizeMake(40, 30), Color::blackColor());
        bottom->setName(QStringLiteral("Bottom"));
        top->setName(QStringLiteral("Top"));
        image->rootLayers()->attachMerger(bottom, 0);
        image->rootLayers()->attachMerger(top, 1);
        image->activateMerger(top);
        const auto document = KivImageDocument::initWithImage(image);
        KivToolDocument::setSource([document] { return document; });
        view.resize(300, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        menu = std::make_unique<MVLayerPickMenu>([this] { return &view; });
    }
    void TearDown() override {
        menu.reset();
        KivToolDocument::reset();
        if (image) image->cleanup();
        MainQueue::shared().drain();
    }

    // The request a tool posts for a touch at the view point, with the layers listed top first.
    void request(CGPoint at, const QVariant& layers, QObject* eventView = nullptr) {
        auto event = KivEvent::testEventWithLocation(at, KivEventPhase::Ended);
        event->setScreenLocation(at);
        event->setCanvasView(eventView);
        tool->showContextMenuWithEvent(event, layers);
    }
    static QVariantMap entry(const KivLayer3& layer) {
        return {{QStringLiteral("identifier"), layer.identifier()}, {QStringLiteral("name"), layer.name()}};
    }
    QStringList titles() const {
        QStringList list;
        if (menu->menu())
            for (const QAction* action : menu->menu()->actions()) list << action->text();
        return list;
    }

    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivLayer3> bottom, top;
    QWidget view;
    std::shared_ptr<RecordingTool> tool = RecordingTool::make({});
    std::unique_ptr<MVLayerPickMenu> menu;
};

// The list opens at the touch, top layer first; picking an entry makes that
// layer the active one.
TEST_F(MVLayerPickMenuTest, TheListOpensAtTheTouchAndThePickedLayerBecomesActive) {
    request(CGPointMake(120, 80), QVariantList{entry(*top), entry(*bottom)});
    ASSERT_NE(menu->menu(), nullptr);
    EXPECT_TRUE(menu->menu()->isVisible());
    EXPECT_EQ(titles(), QStringList({"Top", "Bottom"}));
    EXPECT_LE((menu->menu()->pos() - view.mapToGlobal(QPoint(120, 80))).manhattanLength(), 2);

    menu->menu()->actions().at(1)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(image->activeLayer(), bottom);
}

// Requests that are not a list of layers, an empty list, or a touch on another
// canvas view show nothing.
TEST_F(MVLayerPickMenuTest, OnlyAListOfLayersFromThisViewOpensIt) {
    QObject otherView;
    request(CGPointMake(20, 20), QVariant());
    request(CGPointMake(20, 20), QVariantList());
    request(CGPointMake(20, 20), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("no identifier")}}});
    request(CGPointMake(20, 20), QVariantList{entry(*top)}, &otherView);
    EXPECT_EQ(menu->menu(), nullptr);
    request(CGPointMake(20, 20), QVariantList{entry(*top)}, &view);
    EXPECT_EQ(titles(), QStringList({"Top"}));
}

}  // namespace
