/*
 * Builds a working tool column for a test and takes it apart afterwards. SetUp fills a temporary
 * installation, registers the tools, makes Paint active and then creates the column in a shown
 * window. Tests act on the column's widgets and read the outcome from the container, the settings
 * or the panel being presented. Time moves only through advance(), so delays are checked without
 * waiting. The managers, timers and clock are shared by the whole process, which is why they are
 * reset between tests.
 */
#pragma once

// What the tool column's tests share: the registered tools of a fresh
// installation whose bundle holds the tool images, the column in a shown
// window with the shell's controller over it, timers on a manual clock, and
// clicks made of real mouse events.
#include "app/panels/tools/MVSubtoolsIpadTableViewController.h"
#include "app/panels/tools/MVToolIpadButton.h"
#include "app/panels/tools/MVToolsCollectionController.h"
#include "app/panels/tools/MVToolsIpadController.h"
#include "app/panels/tools/MVToolsIpadView.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolDocument.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace toolsfixtures {

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QDir root(installation.path());
        presetfixtures::useInstallationIn(root);
        // The tool images, where the program keeps them beside itself.
        const QDir images(QDir(testsupport::sourceDir()).filePath(QStringLiteral("resources/tools")));
        // QFile::copy() does not create directories, so the bundle must exist before the images
        // are copied.
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("bundle"))));
        for (const QString& name : images.entryList({QStringLiteral("*.png")}))
            ASSERT_TRUE(QFile::copy(images.filePath(name), root.filePath(QStringLiteral("bundle/") + name)));
        MVSettings::registerDefaults();
        KivPresetManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
        MainTimer::reset();
        // The clock stands at 100 seconds until a test moves it.
        MediaClock::setManual(100.0);
        KivTool::registerClasses();
        container = std::make_shared<KivToolsPresetContainer>();
        KivPresetManager::sharedInstance()->setToolsContainer(container);
        // Paint is active before the column is made, so the first layout already has a selected
        // button.
        activate(QStringLiteral("KivPaintTool"));
        window = std::make_unique<QWidget>();
        window->resize(800, 900);
        app = new MVAppController(window.get());
        makeColumn();
        window->show();
        // Mouse events and visibility checks need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        // The column goes before the window: its view is a child of the window by then and would
        // be deleted with it while the column still existed.
        column.reset();
        window.reset();  // the shell's controller goes with it
        KivToolDocument::reset();
        // TearDown also runs after a failed assertion in SetUp, when there may be no container
        // yet.
        if (container) container->setActiveToolQuiet(nullptr);
        container.reset();
        // Work still queued runs now, before the shared preset manager is reset, and cannot leak
        // into the next test.
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }

    // Needs the window and the shell's controller. The stretch after the view keeps the column at
    // the left edge.
    void makeColumn() {
        column = MVToolsIpadController::init(app);
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(column->view());
        layout->addStretch();
    }

    std::shared_ptr<KivToolInterface> tool(const QString& className) const {
        return container->toolByClassName(className);
    }
    // An unknown class name leaves the active tool as it was and returns null.
    std::shared_ptr<KivToolInterface> activate(const QString& className) {
        const auto found = tool(className);
        if (found) container->setActiveTool(found);
        return found;
    }
    QString activeName() const { return container->activeTool() ? container->activeTool()->name() : QString(); }

    // Finds a button by the tool it shows now, so a pack's other tools give null while grouping is
    // on.
    MVToolIpadButton* button(const QString& toolName) const {
        return column->toolsCollectionController()->buttonForToolNamed(toolName);
    }
    // Being visible is not enough: the list must also be the panel the shell's controller is
    // presenting.
    bool subtoolsShown() const {
        return column->subtoolsController() && column->subtoolsController()->isVisible() &&
               app->presentedPanel() == column->subtoolsController();
    }
    // The clock moves first, so that timers due by the new time fire in the same call. A first
    // advance(0.3) takes the clock from 100.0 to 100.3.
    static void advance(double seconds) {
        MediaClock::advance(seconds);
        MainTimer::fireDueTimers();
    }

    QTemporaryDir installation;
    std::shared_ptr<KivToolsPresetContainer> container;
    std::unique_ptr<QWidget> window;
    // Not owned here: the window deletes it.
    MVAppController* app = nullptr;
    std::shared_ptr<MVToolsIpadController> column;
};

}  // namespace toolsfixtures
