#pragma once

// What the option-list tests share: a document of two painted layers on the
// GL context, a fresh installation for the option lists, and a shown main
// view with its controller, which presents the pickers as panels.
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetManager.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "tests/engine/document/CompositeTestFixtures.h"
#include "tests/engine/properties/PresetFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace optionlistfixtures {

class OptionListTest : public CompositeTest {
protected:
    OptionListTest() : CompositeTest(CGSizeMake(16, 16)) {}

    void SetUp() override {
        CompositeTest::SetUp();
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        MainTimer::reset();
        MediaClock::setManual(100.0);
        window.resize(600, 500);
        app = new MVAppController(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        delete app;
        MainTimer::reset();
        MediaClock::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
        CompositeTest::TearDown();
    }
    static void click(QWidget* widget, QPoint at = QPoint(5, 5)) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    }
    // The widget's centre, for clicks.
    static QPoint middle(const QWidget* widget) { return widget->rect().center(); }

    QTemporaryDir installation;
    QWidget window;
    MVAppController* app = nullptr;
};

}  // namespace optionlistfixtures
