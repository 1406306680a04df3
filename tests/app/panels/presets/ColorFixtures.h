#pragma once

// What the colour screens' tests share: the registered tools and the colours
// library in a fresh installation, the paint tool active, settings at their
// defaults, timers on a manual clock, and a shown window with the shell's
// controller over it.
#include "app/controls/MVTextField.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UserDefaults.h"
#include "tests/engine/properties/PresetFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace colorfixtures {

class ColorTest : public ::testing::Test {
protected:
    void SetUp() override {
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
        MainTimer::reset();
        MediaClock::setManual(100.0);
        MVSettings::registerDefaults();
        for (const QString& key : {MVSettingColorEditorViewKey, MVSettingColorEditorSlidersKey, MVSettingShowRedoKey})
            MVSettings::removeObjectForKey(key);
        KivTool::registerClasses();
        KivColorsPresetContainer::registerColorsLibrary();
        // Made by the manager, as in the program, so that groups know the active tool.
        tools = std::dynamic_pointer_cast<KivToolsPresetContainer>(KivPresetManager::sharedInstance()->toolsContainer());
        ASSERT_NE(tools, nullptr);
        paint = activate(QStringLiteral("KivPaintTool"));
        window.resize(420, 760);
        app = new MVAppController(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        delete app;
        if (tools) tools->setActiveToolQuiet(nullptr);
        tools.reset();
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }

    std::shared_ptr<KivTool> activate(const QString& className) {
        const auto tool = std::dynamic_pointer_cast<KivTool>(tools->toolByClassName(className));
        if (tool) tools->setActiveTool(tool);
        return tool;
    }
    static std::shared_ptr<KivColorPresetItem> colorOf(const KivTool& tool) {
        return std::dynamic_pointer_cast<KivColorPresetItem>(tool.color());
    }
    static std::shared_ptr<KivColorsPresetContainer> colors() {
        return std::dynamic_pointer_cast<KivColorsPresetContainer>(KivPresetManager::sharedInstance()->colorsContainer());
    }
    // A colour's channel as a 0..255 integer.
    static int byte(const KivColorPresetItem& color, const char* key) {
        return static_cast<int>(std::lround(color.properties()->floatForKey(QString::fromLatin1(key)) * 255.0f));
    }

    // Types into the editor's hex field and presses Return, as a user does.
    static void typeHex(MVColorEditorController* editor, const QString& text) {
        MVTextField* field = editor->hexTextField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    QTemporaryDir installation;
    std::shared_ptr<KivToolsPresetContainer> tools;
    std::shared_ptr<KivTool> paint;
    QWidget window;
    MVAppController* app = nullptr;
};

}  // namespace colorfixtures
