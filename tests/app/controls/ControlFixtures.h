#pragma once

// What the tests of the property-bound controls share: a clean process state
// (default centre, processing manager, timers on a manual media clock), an
// owner of a property set that records undo, and a shown window to put the
// controls in and press them through synthesised mouse events.
#include "engine/graph/KivProcessingManager.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "engine/properties/KivPresetManager.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/engine/properties/PropertiesFixtures.h"

#include <QTemporaryDir>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace controlfixtures {

// Counts one named notification on the default centre, and what posted it.
class NotificationLog {
public:
    explicit NotificationLog(const QString& name) {
        NotificationCenter::defaultCenter()->addObserver(this, name, nullptr, [this](const Notification& n) {
            ++count;
            lastSender = n.sender();
        });
    }
    ~NotificationLog() { NotificationCenter::defaultCenter()->removeObserver(this); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    int count = 0;
    const void* lastSender = nullptr;
};

class ControlsTest : public propertiesfixtures::PropertiesTest {
protected:
    void SetUp() override {
        PropertiesTest::SetUp();
        // Option lists come from the preset manager, kept in a fresh installation.
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
        MainTimer::reset();
        MediaClock::setManual(100.0);
        owner->properties->setImage(document);
        undo()->setGroupsByEvent(false);
        window.resize(400, 300);
    }
    void TearDown() override {
        MainTimer::reset();
        MediaClock::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
        PropertiesTest::TearDown();
    }
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Moves the media clock by `seconds` in steps of `tick`, firing the timers that fall due.
    static void advance(double seconds, double tick = 1.0 / 240.0) {
        for (double done = 0; done < seconds - 1e-9; done += tick) MediaClock::advance(std::min(tick, seconds - done));
    }
    std::shared_ptr<UndoManager> undo() const { return document->undoManager(); }

    QTemporaryDir installation;
    std::shared_ptr<propertiesfixtures::Owner> owner = propertiesfixtures::Owner::make();
    std::shared_ptr<propertiesfixtures::Document> document = std::make_shared<propertiesfixtures::Document>();
    QWidget window;
};

}  // namespace controlfixtures
