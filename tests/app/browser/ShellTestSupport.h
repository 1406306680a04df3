/*
 * Provides the fixture for tests of the application shell. SetUp puts the process-wide services
 * (notifications, main queue, timers, clock, settings, presets) into a known state before it
 * builds the window and the shell that use them. TearDown takes the objects down first and the
 * services after them, so nothing carries over into the next test. In between, a test acts on
 * app_, calls settle() to let queued work and animations finish, and looks at shown_.
 */
#pragma once

#include "app/documents/MVDocumentController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace shelltest {

// A shown window with its shell and the real document controller, on the
// manual media clock, over a fresh installation. Documents the shell is asked
// to show are recorded.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QDir(testsupport::makeTemporaryDirectory());
        NotificationCenter::resetDefaultCenter();
        MainQueue::shared().reset();
        MainTimer::reset();
        // Time stands still from here on and moves only when a test or settle() advances it.
        MediaClock::setManual(0);
        presetfixtures::useInstallationIn(root_);
        KivPresetManager::resetSharedInstance();
        MVSettings::registerDefaults();
        documents_ = MVDocumentController::sharedDocumentController();
        // The shell finds its documents through this interface, so the controller is registered
        // before the shell is made.
        MVDocumentControllerInterface::setShared(documents_);
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 700);
        window_->show();
        app_ = new MVAppController(window_.get());
        // The presenter captures this, so the shell must not outlive the fixture; destroying
        // window_ in TearDown sees to that.
        app_->setDocumentPresenter([this](const std::shared_ptr<MVDocumentInterface>& d) { shown_.push_back(d); });
    }
    void TearDown() override {
        window_.reset();  // the panels and the shell go with it
        // Work queued while the window closed runs here, with the document controller still
        // registered. The second drain does the same for what releasing the controller queued.
        MainQueue::shared().drain();
        MVDocumentControllerInterface::setShared(nullptr);
        documents_.reset();
        MVDocumentController::resetSharedDocumentController();
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        MainQueue::shared().reset();
        KivStorageManager::resetSharedInstance();
        MVSettings::resetSharedInstance();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
        NotificationCenter::resetDefaultCenter();
    }

    // Runs the main queue and the animations until nothing is left to do.
    static void settle() {
        // The number of turns is fixed: 30 steps of 0.1 move the clock by 3.0 in all. An animation
        // or a chain of queued calls that needs longer is not finished when this returns.
        for (int turn = 0; turn < 30; ++turn) {
            MainQueue::shared().drain();
            MediaClock::advance(0.1);
        }
        // The last advance may have queued work of its own, which this drain runs.
        MainQueue::shared().drain();
    }

    QString documentsPath() const { return root_.filePath(QStringLiteral("documents")); }

    QDir root_;
    std::shared_ptr<MVDocumentController> documents_;
    std::unique_ptr<QWidget> window_;
    // Owned by window_, its parent, and left dangling once that is reset.
    MVAppController* app_ = nullptr;
    std::vector<std::shared_ptr<MVDocumentInterface>> shown_;
};

}  // namespace shelltest
